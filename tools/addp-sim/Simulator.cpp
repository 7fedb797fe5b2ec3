/*
 * Stands in for a fleet of devices on one UDP socket inside a loopback-only network namespace.
 * start() binds the port, joins the multicast group and starts run(), which polls the socket and a
 * wake descriptor. Each datagram goes through handle(): it is logged as a Request and, for the
 * four request types answered, becomes an answer built with AnswerWriter, rewritten by misbehave()
 * and queued in pending_ with a due time. sendDue() sends what is due in sendmmsg batches, and a
 * broadcast discovery can also start a stream of spoofed answers. mutex_ guards the devices,
 * requests, queue, counters and spoof state that run() shares with the public accessors.
 */
#include "tools/addp-sim/Simulator.h"

#include "tools/addp-sim/AnswerWriter.h"
#include "tools/addp-sim/NamespaceGuard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace addp::sim {

namespace {

// Message types and field codes as devices speak them.
constexpr std::uint16_t kDiscoveryRequest = 1;
constexpr std::uint16_t kSetNetworkRequest = 3;
constexpr std::uint16_t kRebootRequest = 5;
constexpr std::uint16_t kSetDhcpRequest = 7;
constexpr std::uint8_t kFieldMac = 1;
constexpr std::uint8_t kFieldIp = 2;
constexpr std::uint8_t kFieldMask = 3;
constexpr std::uint8_t kFieldName = 4;
constexpr std::uint8_t kFieldHardwareType = 6;
constexpr std::uint8_t kFieldResultMessage = 9;
constexpr std::uint8_t kFieldResultFlag = 10;
constexpr std::uint8_t kFieldGateway = 11;
constexpr std::uint8_t kFieldProductName = 13;
constexpr std::uint8_t kFieldDhcp = 16;
constexpr std::uint8_t kFieldErrorCode = 17;
constexpr std::uint8_t kFieldPortCount = 18;
// Used only by spoofed answers, for their list of two-byte values.
constexpr std::uint8_t kFieldList = 231;
// Values of field 231 that fit in one field (255 bytes of value).
constexpr int kListValuesPerField = 127;

// Kept byte by byte in wire order and copied unchanged into imr_multiaddr.
constexpr std::uint8_t kGroup[4] = {224, 0, 5, 128};
// Magic (4 bytes), type (2) and payload length (2).
constexpr std::size_t kHeaderSize = 8;
// Large enough for any UDP datagram, so nothing received is cut short.
constexpr std::size_t kMaxDatagram = 65536;
// Answers padded under Oversize reach at least this many bytes.
constexpr std::size_t kOversize = 1600;
// A discovery aimed at this MAC addresses every device.
constexpr Mac kAllDevices{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The names misbehave= accepts in a device description; nameOf() reads the table the other way.
constexpr std::pair<Misbehaviour, std::string_view> kNames[] = {
    {Misbehaviour::None, "none"},
    {Misbehaviour::Silent, "silent"},
    {Misbehaviour::WrongMagic, "wrong-magic"},
    {Misbehaviour::WrongType, "wrong-type"},
    {Misbehaviour::BadFieldLength, "bad-length"},
    {Misbehaviour::NoMac, "no-mac"},
    {Misbehaviour::OtherMac, "other-mac"},
    {Misbehaviour::AnswerTwice, "twice"},
    {Misbehaviour::Garbage, "garbage"},
    {Misbehaviour::Flood, "flood"},
    {Misbehaviour::Oversize, "oversize"},
    {Misbehaviour::NoResult, "no-result"},
    {Misbehaviour::CutResult, "cut-result"},
};

// Big-endian: bytes 01 02 03 04 read as 0x01020304.
std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

std::uint16_t readU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// No byte swap, so the result keeps network order like s_addr.
std::uint32_t networkOrder(const std::uint8_t* p) {
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Copies six bytes; the caller has checked that they exist.
Mac macAt(const std::uint8_t* p) {
    Mac mac;
    std::memcpy(mac.data(), p, mac.size());
    return mac;
}

// Reads "MAC, password length, password" at `offset`; false when the payload
// is too short for what it declares.
bool readTarget(const std::vector<std::uint8_t>& payload, std::size_t offset, Mac& mac,
                std::string& password) {
    // Six MAC bytes and the length byte come first; at offset 12 the payload needs 19 bytes, then
    // 19 plus the password length.
    if (payload.size() < offset + 7) {
        return false;
    }
    mac = macAt(&payload[offset]);
    const std::size_t length = payload[offset + 6];
    if (payload.size() < offset + 7 + length) {
        return false;
    }
    password.assign(reinterpret_cast<const char*>(&payload[offset + 7]), length);
    return true;
}

} // namespace

// Exact, case-sensitive match against kNames.
std::optional<Misbehaviour> misbehaviourFromName(std::string_view name) {
    for (const auto& [value, text] : kNames) {
        if (text == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::string_view nameOf(Misbehaviour misbehaviour) {
    for (const auto& [value, text] : kNames) {
        if (value == misbehaviour) {
            return text;
        }
    }
    // Reached only for a value missing from kNames.
    return "?";
}

std::optional<Silence> parseSilence(std::string_view text) {
    if (text == "never") {
        return Silence::never();
    }
    auto number = [](std::string_view part) -> std::optional<long> {
        // Nine digits at most keep std::stol within a long, and the digit check rejects signs and
        // spaces.
        if (part.empty() || part.size() > 9 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        return std::stol(std::string(part));
    };
    // Without a dash, substr(0, npos) is the whole text and most equals least; "-5", "5-" and
    // "200-50" all fail.
    const std::size_t dash = text.find('-');
    const auto least = number(text.substr(0, dash));
    const auto most = dash == std::string_view::npos ? least : number(text.substr(dash + 1));
    if (!least || !most || *most < *least) {
        return std::nullopt;
    }
    return Silence(std::chrono::milliseconds(*least), std::chrono::milliseconds(*most));
}

// Every random draw (answer spread, restart silence, garbage) comes from this one generator,
// seeded from the options.
Simulator::Simulator(Options options) : options_(options), random_(options.seed) {}

Simulator::~Simulator() {
    // Joins the thread before members it uses are destroyed.
    stop();
}

void Simulator::addDevice(DeviceConfig device) {
    std::lock_guard guard(mutex_);
    // Appended under the lock because run() walks devices_; with duplicate MACs, lookups find the
    // first one.
    devices_.push_back(DeviceState{std::move(device), {}});
}

bool Simulator::start(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) {
            *error = why;
        }
        socket_.reset();
        return false;
    };
    // A second start while the thread runs is refused and, through fail, closes the socket.
    if (thread_.joinable()) {
        return fail("already running");
    }
    std::string why;
    if (!inPrivateNamespace(&why)) {
        return fail(why);
    }
    // Non-blocking, because receiveAll() reads until recvfrom fails; a blocking socket would stall
    // run() and stop().
    socket_ = FileDescriptor(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // wake_ is checked too, since run() polls its descriptor.
    if (!socket_.valid() || !wake_.valid()) {
        return fail(std::string("socket: ") + std::strerror(errno));
    }
    const int on = 1;
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const int bufferSize = 4 * 1024 * 1024;
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
    // One socket takes what a whole fleet of devices would each take on its
    // own: a thousand commands sent at once must not overflow it.
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    // Any address, so both group and unicast datagrams to the port arrive.
    bound.sin_addr.s_addr = htonl(INADDR_ANY);
    bound.sin_port = htons(options_.port);
    if (::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) {
        return fail(std::string("bind: ") + std::strerror(errno));
    }
    ip_mreq membership{};
    std::memcpy(&membership.imr_multiaddr.s_addr, kGroup, sizeof kGroup);
    // Joined on loopback, the only interface the namespace check allows.
    membership.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    if (::setsockopt(socket_.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership,
                     sizeof membership) != 0) {
        return fail(std::string("joining the group: ") + std::strerror(errno));
    }
    // Cleared before the thread starts, so a start after stop() runs again.
    stopping_ = false;
    thread_ = std::thread(&Simulator::run, this);
    return true;
}

void Simulator::stop() {
    if (thread_.joinable()) {
        stopping_ = true;
        wake_.notify();
        thread_.join();
        wake_.reset(); // the next start waits afresh
    }
    // Runs even when no thread was started.
    socket_.reset();
}

std::vector<Request> Simulator::requests() const {
    std::lock_guard guard(mutex_);
    // Returns a copy, so callers read it without holding the lock.
    return requests_;
}

void Simulator::clearRequests() {
    std::lock_guard guard(mutex_);
    requests_.clear();
}

std::optional<DeviceConfig> Simulator::device(const Mac& mac) const {
    std::lock_guard guard(mutex_);
    for (const DeviceState& state : devices_) {
        if (state.config.mac == mac) {
            return state.config;
        }
    }
    return std::nullopt;
}

void Simulator::setMisbehaviour(const Mac& mac, Misbehaviour misbehaviour) {
    std::lock_guard guard(mutex_);
    if (DeviceState* state = find(mac)) {
        // An unknown MAC is ignored; answers already queued keep the misbehaviour they were built
        // with.
        state->config.misbehaviour = misbehaviour;
    }
}

std::size_t Simulator::deviceCount() const {
    std::lock_guard guard(mutex_);
    return devices_.size();
}

std::uint64_t Simulator::answersSent() const {
    std::lock_guard guard(mutex_);
    return answersSent_;
}

Clock::time_point Simulator::lastAnswerTime() const {
    std::lock_guard guard(mutex_);
    return lastAnswer_;
}

Clock::time_point Simulator::firstAnswerTime() const {
    std::lock_guard guard(mutex_);
    return firstAnswer_;
}

std::uint64_t Simulator::spoofedSent() const {
    std::lock_guard guard(mutex_);
    // Counts spoofed answers built, numbered through spoofedAnswer().
    return spoofedTotal_;
}

// Caller holds mutex_; the pointer is only good until devices_ grows.
Simulator::DeviceState* Simulator::find(const Mac& mac) {
    for (DeviceState& state : devices_) {
        if (state.config.mac == mac) {
            return &state;
        }
    }
    return nullptr;
}

void Simulator::run() {
    while (!stopping_) {
        // -1 lets poll() wait until a datagram or a wake arrives.
        int timeoutMs = -1;
        {
            std::lock_guard guard(mutex_);
            if (!pending_.empty()) {
                const auto wait =
                    std::chrono::ceil<std::chrono::milliseconds>(pending_.top().due - Clock::now());
                timeoutMs = static_cast<int>(std::max<long long>(wait.count(), 0));
            }
            if (const auto spoofWait = spoofWaitMs()) {
                timeoutMs = timeoutMs < 0 ? *spoofWait : std::min(timeoutMs, *spoofWait);
            }
        }
        pollfd fds[] = {{socket_.get(), POLLIN, 0}, {wake_.descriptor(), POLLIN, 0}};
        // Any poll() failure other than an interrupted call ends the thread.
        if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) {
            break;
        }
        if (fds[0].revents & POLLIN) {
            receiveAll();
        }
        // Runs on every wake, since each checks its own times.
        sendDue();
        sendSpoofed();
    }
}

void Simulator::receiveAll() {
    // One 64 KiB buffer serves the whole drain.
    std::vector<std::uint8_t> buffer(kMaxDatagram);
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received = ::recvfrom(socket_.get(), buffer.data(), buffer.size(), 0,
                                            reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Includes EAGAIN once the queue is empty.
        if (received < 0) {
            return;
        }
        handle(buffer.data(), static_cast<std::size_t>(received), from.sin_addr.s_addr,
               ntohs(from.sin_port));
    }
}

void Simulator::handle(const std::uint8_t* data, std::size_t size, std::uint32_t address,
                       std::uint16_t port) {
    if (size < kHeaderSize || readU32(data) != options_.magic) {
        return;
    }
    const std::uint16_t type = readU16(data + 4);
    const std::size_t declared = readU16(data + 6);
    // size is at least 8 here, so the subtraction cannot wrap. A declared length beyond what
    // arrived drops the datagram; a shorter one ignores the rest, e.g. 20 bytes received with
    // length 10 keep datagram bytes 8 to 17.
    if (declared > size - kHeaderSize) {
        return;
    }
    const std::vector<std::uint8_t> payload(data + kHeaderSize, data + kHeaderSize + declared);
    std::lock_guard guard(mutex_);
    Request request;
    request.type = type;
    request.source = address;
    request.sourcePort = port;
    request.at = Clock::now();
    // The MAC follows the 12 address bytes of a set-network request and the flag byte of a
    // set-DHCP request; other types start with it. A too-short payload leaves target
    // default-constructed.
    const std::size_t macOffset = type == kSetNetworkRequest ? 12 : type == kSetDhcpRequest ? 1 : 0;
    if (payload.size() >= macOffset + 6) {
        request.target = macAt(&payload[macOffset]);
    }
    // Every datagram with the right magic is logged, even one of an unanswered type or too short
    // to act on.
    requests_.push_back(request);
    if (type == kDiscoveryRequest) {
        handleDiscovery(payload, address, port);
    } else if (type == kSetNetworkRequest || type == kRebootRequest || type == kSetDhcpRequest) {
        handleCommand(type, payload, address, port);
    }
}

void Simulator::handleDiscovery(const std::vector<std::uint8_t>& payload, std::uint32_t address,
                                std::uint16_t port) {
    // Too short to hold a MAC; the request is logged but not answered.
    if (payload.size() < 6) {
        return;
    }
    const Mac target = macAt(payload.data());
    const Clock::time_point now = Clock::now();
    // Only a broadcast discovery starts spoofing, and each new one restarts the window from now
    // with nothing yet sent.
    if (options_.spoofRate > 0 && target == kAllDevices) {
        spoof_ = Spoof{true, address, port, now, 0};
    }
    // Each device draws its own offset: with a delay of 100 ms and a spread of 50 ms an answer is
    // due 100 to 150 ms from now.
    std::uniform_int_distribution<long long> spread(
        0, std::chrono::duration_cast<std::chrono::microseconds>(options_.answerSpread).count());
    for (DeviceState& state : devices_) {
        // Each device with a matching MAC answers, duplicates included; restarting or gone devices
        // stay quiet.
        if ((target != kAllDevices && target != state.config.mac) || silent(state, now)) {
            continue;
        }
        const auto due =
            now + state.config.answerDelay + std::chrono::microseconds(spread(random_));
        schedule(state.config, discoveryAnswer(state.config), due, address, port);
    }
}

void Simulator::handleCommand(std::uint16_t type, const std::vector<std::uint8_t>& payload,
                              std::uint32_t address, std::uint16_t port) {
    Mac mac;
    std::string password;
    const std::size_t targetOffset = type == kSetNetworkRequest ? 12
                                     : type == kSetDhcpRequest  ? 1
                                                                : 0;
    if (!readTarget(payload, targetOffset, mac, password)) {
        return;
    }
    // An unknown MAC or a silent device gets no answer at all, unlike a refusal.
    DeviceState* state = find(mac);
    const Clock::time_point now = Clock::now();
    if (state == nullptr || silent(*state, now)) {
        return;
    }
    DeviceConfig& device = state->config;
    // Refusals take precedence in order: refuse= for any command, refuse-reboot= for a reboot,
    // then a password mismatch answered with a default-constructed Refusal.
    std::optional<Refusal> refusal = device.refuseCommands;
    if (!refusal && type == kRebootRequest) {
        refusal = device.refuseReboot;
    }
    if (!refusal && password != device.password) {
        refusal = Refusal{};
    }
    // The first accepted change saves the settings still in use, and later changes before a reboot
    // keep that snapshot, so discovery reports the old settings until the restart.
    if (!refusal && type != kRebootRequest && !device.running) {
        device.running = NetworkSettings{device.ip, device.mask, device.gateway, device.dhcp};
    }
    if (!refusal) {
        if (type == kSetNetworkRequest) {
            // readTarget proved at least 12 + 7 bytes, so all three addresses are present; a
            // static address turns DHCP off.
            device.ip = networkOrder(&payload[0]);
            device.mask = networkOrder(&payload[4]);
            device.gateway = networkOrder(&payload[8]);
            device.dhcp = false;
        } else if (type == kSetDhcpRequest) {
            device.dhcp = payload[0] != 0;
        }
    }
    // The answer type is the request type plus one, e.g. 6 for a reboot. Silence only blocks
    // incoming requests, so this answer still leaves.
    schedule(device, commandAnswer(device, static_cast<std::uint16_t>(type + 1), refusal),
             now + device.answerDelay, address, port);
    if (!refusal && type == kRebootRequest) {
        // The kept settings take effect with the restart.
        device.running.reset();
        // Silence counts from when the answer is due, not from the request.
        state->silentUntil = restartedUntil(*state, now + device.answerDelay);
    }
}

bool Simulator::silent(const DeviceState& state, Clock::time_point now) const {
    return state.gone || now < state.silentUntil;
}

// The end of the silence of a device restarting at `from`; marks a device
// that never comes back.
Clock::time_point Simulator::restartedUntil(DeviceState& state, Clock::time_point from) {
    // A device's own silence= overrides the simulator's default.
    const Silence& silence = state.config.restartSilence.value_or(options_.restartSilence);
    if (silence.endless) {
        state.gone = true;
        return Clock::time_point::max();
    }
    // Whole milliseconds with both ends included: 500-1500 draws any value from 500 to 1500.
    std::uniform_int_distribution<long long> drawn(silence.least.count(), silence.most.count());
    return from + std::chrono::milliseconds(drawn(random_));
}

std::vector<std::uint8_t> Simulator::discoveryAnswer(const DeviceConfig& device) const {
    // While a change waits for a reboot, running holds the settings reported.
    const NetworkSettings settings = device.running.value_or(
        NetworkSettings{device.ip, device.mask, device.gateway, device.dhcp});
    AnswerWriter writer(options_.magic, kDiscoveryRequest + 1);
    // The MAC must stay first: NoMac and OtherMac in misbehave() rely on its 8 bytes right after
    // the header.
    writer.bytes(kFieldMac, device.mac)
        .address(kFieldIp, settings.ip)
        .address(kFieldMask, settings.mask)
        .address(kFieldGateway, settings.gateway)
        .u8(kFieldDhcp, settings.dhcp ? 1 : 0)
        .text(kFieldName, device.name)
        .u8(kFieldHardwareType, device.hardwareType);
    // Optional fields appear only when the description set them.
    if (device.productName) {
        writer.text(kFieldProductName, *device.productName);
    }
    if (device.portCount) {
        writer.u8(kFieldPortCount, *device.portCount);
    }
    return misbehave(device, kDiscoveryRequest + 1, writer.finish());
}

// A command answer that leaves out its result, or whose datagram ends right
// after the result's code and length.
std::vector<std::uint8_t> Simulator::commandAnswerWithout(const DeviceConfig& device,
                                                          std::uint16_t type,
                                                          Misbehaviour misbehaviour) const {
    AnswerWriter writer(options_.magic, type);
    writer.bytes(kFieldMac, device.mac);
    if (misbehaviour == Misbehaviour::NoResult) {
        // NoResult: a result message but no result flag.
        return writer.text(kFieldResultMessage, "no verdict").finish();
    }
    // CutResult: the MAC field's 8 bytes plus the flag field's 3 make the header say 11, but only
    // 10 follow.
    std::vector<std::uint8_t> answer = writer.u8(kFieldResultFlag, 0).finish();
    answer.pop_back(); // the value; the header still counts it
    return answer;
}

std::vector<std::uint8_t> Simulator::commandAnswer(const DeviceConfig& device, std::uint16_t type,
                                                   const std::optional<Refusal>& refusal) const {
    AnswerWriter writer(options_.magic, type);
    writer.bytes(kFieldMac, device.mac);
    if (refusal) {
        writer.u8(kFieldResultFlag, refusal->resultFlag)
            .u8(kFieldErrorCode, refusal->errorCode)
            .text(kFieldResultMessage, refusal->message);
    } else {
        writer.u8(kFieldResultFlag, 0);
    }
    return misbehave(device, type, writer.finish());
}

// Rewrites a correct answer the way the device's misbehaviour asks.
std::vector<std::uint8_t> Simulator::misbehave(const DeviceConfig& device, std::uint16_t answerType,
                                               std::vector<std::uint8_t> answer) const {
    switch (device.misbehaviour) {
    case Misbehaviour::WrongMagic:
        // Changes the magic's last byte by one bit.
        answer[3] ^= 0x01;
        break;
    case Misbehaviour::WrongType: {
        // Discovery answers (type 2) become 4; command answers become 2.
        const std::uint16_t other = answerType == 2 ? 4 : 2;
        answer[4] = static_cast<std::uint8_t>(other >> 8);
        answer[5] = static_cast<std::uint8_t>(other);
        break;
    }
    case Misbehaviour::BadFieldLength: {
        // A five-byte IP field placed ahead of the correct fields.
        const std::uint8_t bad[] = {192, 168, 1, 1, 0};
        std::vector<std::uint8_t> rest(answer.begin() + kHeaderSize, answer.end());
        answer = AnswerWriter(options_.magic, answerType).bytes(kFieldIp, bad).raw(rest).finish();
        break;
    }
    case Misbehaviour::NoMac: {
        // The MAC is the first field; drop it.
        std::vector<std::uint8_t> rest(answer.begin() + kHeaderSize + 8, answer.end());
        answer = AnswerWriter(options_.magic, answerType).raw(rest).finish();
        break;
    }
    case Misbehaviour::OtherMac:
        // Byte 15 is the MAC's last: 8 header bytes, code and length, then the MAC at bytes 10 to
        // 15.
        answer[kHeaderSize + 2 + 5] ^= 0xFF;
        break;
    case Misbehaviour::NoResult:
    case Misbehaviour::CutResult:
        // Discovery answers carry no result and pass unchanged.
        if (answerType != kDiscoveryRequest + 1) {
            answer = commandAnswerWithout(device, answerType, device.misbehaviour);
        }
        break;
    case Misbehaviour::Oversize: {
        std::vector<std::uint8_t> rest(answer.begin() + kHeaderSize, answer.end());
        AnswerWriter writer(options_.magic, answerType);
        writer.raw(rest);
        const std::vector<std::uint8_t> filler(250, 'x');
        // Each filler adds 252 bytes: a 60-byte answer needs seven of them to pass 1600, ending at
        // 1824.
        while (writer.finish().size() < kOversize) {
            writer.bytes(200, filler); // a code this system skips
        }
        answer = writer.finish();
        break;
    }
    // Silent, Garbage, Flood and AnswerTwice leave the bytes alone; schedule() applies them.
    default:
        break;
    }
    return answer;
}

void Simulator::schedule(const DeviceConfig& device, std::vector<std::uint8_t> answer,
                         Clock::time_point due, std::uint32_t address, std::uint16_t port) {
    // The request was already logged; only the answer is dropped.
    if (device.misbehaviour == Misbehaviour::Silent) {
        return;
    }
    // Garbage is queued ahead of the answer with the same due time and is not counted as an
    // answer.
    const int garbageCount = device.misbehaviour == Misbehaviour::Garbage ? 1
                             : device.misbehaviour == Misbehaviour::Flood ? options_.floodCount
                                                                          : 0;
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 300);
    for (int i = 0; i < garbageCount; ++i) {
        // 0 to 300 random bytes, so an empty datagram can go out.
        std::vector<std::uint8_t> garbage(static_cast<std::size_t>(length(random_)));
        for (std::uint8_t& b : garbage) {
            b = static_cast<std::uint8_t>(byte(random_));
        }
        pending_.push(Pending{due, sequence_++, address, port, std::move(garbage), false});
    }
    // AnswerTwice queues two identical copies, each counted once sent.
    const int copies = device.misbehaviour == Misbehaviour::AnswerTwice ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
        pending_.push(Pending{due, sequence_++, address, port, answer, true});
    }
}

// Sends what is due in batches (one system call per batch), so that a crowd
// of devices answering at once leaves as fast as the host can carry it.
void Simulator::sendDue() {
    constexpr std::size_t kBatch = 64;
    std::vector<Pending> due;
    due.reserve(kBatch);
    for (;;) {
        due.clear();
        {
            std::lock_guard guard(mutex_);
            const Clock::time_point now = Clock::now();
            // At most 64 per batch, taken under the lock; the send below runs without it, so
            // handle() and the accessors are not held up by the system call.
            while (due.size() < kBatch && !pending_.empty() && pending_.top().due <= now) {
                // The queue's top is const only to protect the order, which
                // the pop right after no longer needs.
                due.push_back(std::move(const_cast<Pending&>(pending_.top())));
                pending_.pop();
            }
        }
        if (due.empty()) {
            return;
        }
        sendBatch(due);
        std::lock_guard guard(mutex_);
        // Only isAnswer entries count, so garbage never adds to answersSent_.
        for (const Pending& sent : due) {
            if (sent.isAnswer) {
                countAnswer();
            }
        }
    }
}

void Simulator::sendBatch(const std::vector<Pending>& batch) {
    // All three arrays are sized before any pointer into them is stored, so the header addresses
    // stay valid.
    std::vector<sockaddr_in> to(batch.size());
    std::vector<iovec> data(batch.size());
    std::vector<mmsghdr> messages(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        to[i].sin_family = AF_INET;
        to[i].sin_addr.s_addr = batch[i].address;
        to[i].sin_port = htons(batch[i].port);
        data[i] =
            iovec{const_cast<std::uint8_t*>(batch[i].datagram.data()), batch[i].datagram.size()};
        messages[i].msg_hdr.msg_name = &to[i];
        messages[i].msg_hdr.msg_namelen = sizeof to[i];
        messages[i].msg_hdr.msg_iov = &data[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    std::size_t done = 0;
    // sendmmsg may take only part of the batch; done advances by what went out and the rest is
    // retried, also after EINTR. Stopping abandons what remains.
    while (done < batch.size() && !stopping_) {
        const int sent = ::sendmmsg(socket_.get(), messages.data() + done,
                                    static_cast<unsigned>(batch.size() - done), 0);
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A full send buffer waits up to 10 ms for room before the retry.
            pollfd out{socket_.get(), POLLOUT, 0};
            ::poll(&out, 1, 10);
        } else if (errno != EINTR) {
            ++done; // this one cannot go; the rest still may
        }
    }
}

// Caller holds mutex_. A gap of a second or more starts a new burst: answers at 0 s, 0.5 s and 2 s
// leave firstAnswer_ at 2 s, so first to last spans the latest burst.
void Simulator::countAnswer() {
    const Clock::time_point now = Clock::now();
    if (answersSent_ == 0 || now - lastAnswer_ >= std::chrono::seconds(1)) {
        firstAnswer_ = now;
    }
    ++answersSent_;
    lastAnswer_ = now;
}

// Keeps poll() waking every millisecond while spoofing, so sendSpoofed() runs without any traffic.
std::optional<int> Simulator::spoofWaitMs() const {
    if (!spoof_.active) {
        return std::nullopt;
    }
    // Due answers go out in bursts of whatever one millisecond asks for.
    return 1;
}

void Simulator::sendSpoofed() {
    constexpr std::size_t kBatch = 64;
    std::vector<Pending> due;
    {
        std::lock_guard guard(mutex_);
        if (!spoof_.active) {
            return;
        }
        const auto elapsed = Clock::now() - spoof_.start;
        // The stream ends once spoofFor has passed since the broadcast that started it.
        if (elapsed >= options_.spoofFor) {
            spoof_.active = false;
            return;
        }
        const auto microseconds =
            std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
        // Answers owed so far: at 10000 per second, 2.5 ms in owes 2500 * 10000 / 1000000 = 25.
        const auto owed = static_cast<std::uint64_t>(microseconds) *
                          static_cast<std::uint64_t>(options_.spoofRate) / 1000000U;
        // Answers the simulator had no time to make are skipped, as a link
        // that is full drops them, rather than piled up.
        constexpr std::uint64_t kMostAtOnce = 1024;
        // Far behind, e.g. 5000 owed with 100 sent, the count jumps to 3976, so this call builds
        // exactly 1024.
        if (owed > spoof_.sent + kMostAtOnce) {
            spoof_.sent = owed - kMostAtOnce;
        }
        for (; spoof_.sent < owed; ++spoof_.sent) {
            // spoofedTotal_ numbers answers across all streams, giving each its own MAC and name;
            // the sequence number is unused since nothing is queued.
            due.push_back(Pending{Clock::now(), 0, spoof_.address, spoof_.port,
                                  spoofedAnswer(spoofedTotal_++), false});
        }
    }
    // A full send buffer holds the rest back, as a busy network would.
    for (std::size_t first = 0; first < due.size() && !stopping_; first += kBatch) {
        const auto last =
            due.begin() + static_cast<std::ptrdiff_t>(std::min(due.size(), first + kBatch));
        // Each slice of up to 64 moves into its own batch; stop() ends the loop between batches.
        sendBatch(std::vector<Pending>(
            std::make_move_iterator(due.begin() + static_cast<std::ptrdiff_t>(first)),
            std::make_move_iterator(last)));
    }
}

// The n-th device that never was: its own MAC and an address of the
// documentation ranges, and as many values of field 231 as asked.
std::vector<std::uint8_t> Simulator::spoofedAnswer(std::uint64_t n) const {
    // Bytes 2 to 5 hold the low 32 bits of n, so MACs repeat only after 2^32 answers.
    const Mac mac{0x02,
                  0x5F,
                  static_cast<std::uint8_t>(n >> 24),
                  static_cast<std::uint8_t>(n >> 16),
                  static_cast<std::uint8_t>(n >> 8),
                  static_cast<std::uint8_t>(n)};
    // The bytes are already in wire order, so bytes() sends them as they are; hosts run from .2 to
    // .254.
    const std::uint8_t ip[4] = {203, 0, 113, static_cast<std::uint8_t>(2 + n % 253)};
    AnswerWriter writer(options_.magic, kDiscoveryRequest + 1);
    writer.bytes(kFieldMac, mac)
        .bytes(kFieldIp, ip)
        .u8(kFieldDhcp, 0)
        .text(kFieldName, "Spoof " + std::to_string(n))
        .u8(kFieldHardwareType, 14);
    // A field holds up to 127 two-byte values (254 bytes): 300 values give fields of 127, 127 and
    // 46.
    const int values = std::clamp(options_.spoofListValues, 0, kMaxSpoofListValues);
    for (int first = 0; first < values; first += kListValuesPerField) {
        std::vector<std::uint8_t> list;
        for (int k = first; k < std::min(values, first + kListValuesPerField); ++k) {
            // Values count up from n, cut to 16 bits and written high byte first.
            const auto value = static_cast<std::uint16_t>(n + static_cast<std::uint64_t>(k));
            list.push_back(static_cast<std::uint8_t>(value >> 8));
            list.push_back(static_cast<std::uint8_t>(value));
        }
        writer.bytes(kFieldList, list);
    }
    return writer.finish();
}

} // namespace addp::sim
