/*
 * Simulates module sockets over TCP on loopback addresses for tests. start() binds, and port 0
 * lets the system choose a port, which is read back into boundPort; acceptLoop() gives each
 * accepted connection its own worker thread running serve(). serve() buffers bytes, cuts out STX
 * LEN CMD [DATA] LO HI CR frames, logs each one and answers it as the current Behaviour's read or
 * set mode says: a normal reply, or faults such as NAK, silence, closing, garbage or bad
 * checksums. One mutex guards the behaviour, counters, request log, worker list and input version.
 * stop() wakes the acceptor, joins it, then joins every worker.
 */
#include "tools/kavrel-sim/KavrelSimulator.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kavrel::sim {

namespace {

constexpr std::uint8_t STX = 0x02;
constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t ACK = 0x06;
constexpr std::uint8_t NAK = 0x15;

struct NamedMode {
    const char* name;
    Mode mode;
};
// The one table both modeFromName() and modeName() search, so a name and its mode map both ways.
constexpr NamedMode kModes[] = {
    {"normal", Mode::Normal}, {"nak", Mode::Nak},
    {"stuck", Mode::Stuck},   {"silent", Mode::Silent},
    {"close", Mode::Close},   {"bad-checksum", Mode::BadChecksum},
    {"flood", Mode::Flood},   {"close-mid-frame", Mode::CloseMidFrame},
};

std::vector<std::uint8_t> answerFrame(std::uint8_t code, std::optional<std::uint8_t> data,
                                      int checksumSkew) {
    // Example: answerFrame(ACK, 0x05, 0) gives 02 02 06 05 0D 00 0D, where 0x0D is the sum 2 + 6 +
    // 5 stored low byte first.
    std::vector<std::uint8_t> out{STX, static_cast<std::uint8_t>(data ? 2 : 1), code};
    unsigned sum = out[1] + code;
    if (data) {
        out.push_back(*data);
        sum += *data;
    }
    // A skew of 1 makes the checksum one too large, for the bad-checksum mode.
    sum += static_cast<unsigned>(checksumSkew);
    out.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    out.push_back(static_cast<std::uint8_t>((sum >> 8) & 0xFF));
    out.push_back(CR);
    return out;
}

// Sums LEN through the last data byte and compares the sum with the little-endian pair before CR;
// serve() passes only frames of at least 5 bytes. Example: 02 01 3F 40 00 0D sums 0x01 + 0x3F =
// 0x40 and matches.
bool checksumOk(const std::vector<std::uint8_t>& frame) {
    // STX LEN CMD [DATA] LO HI CR
    const std::size_t n = frame.size();
    unsigned sum = 0;
    for (std::size_t i = 1; i < n - 3; ++i) {
        sum += frame[i];
    }
    return (sum & 0xFFFF) == static_cast<unsigned>(frame[n - 3] | (frame[n - 2] << 8));
}

} // namespace

std::optional<Mode> modeFromName(std::string_view name) {
    for (const auto& m : kModes) {
        if (name == m.name) {
            return m.mode;
        }
    }
    return std::nullopt;
}

const char* modeName(Mode mode) {
    for (const auto& m : kModes) {
        if (m.mode == mode) {
            return m.name;
        }
    }
    // Returned for a mode that is not in the table.
    return "?";
}

KavrelSimulator::KavrelSimulator() = default;

KavrelSimulator::~KavrelSimulator() {
    stop();
}

bool KavrelSimulator::start(const std::string& address, std::uint16_t port, std::string* error) {
    // Every failure also closes the listening socket, so a failed start() leaves nothing open.
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = why;
        }
        listening.reset();
        return false;
    };
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        return fail("not an IPv4 address: " + address);
    }
    if ((ntohl(local.sin_addr.s_addr) >> 24) != 127) {
        return fail("the simulator listens on loopback (127.x) addresses only");
    }
    listening = FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listening.valid()) {
        return fail(std::strerror(errno));
    }
    const int on = 1;
    ::setsockopt(listening.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listening.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(listening.get(), 16) != 0) {
        return fail(std::string("cannot listen on ") + address + ":" + std::to_string(port) + ": " +
                    std::strerror(errno));
    }
    socklen_t len = sizeof local;
    ::getsockname(listening.get(), reinterpret_cast<sockaddr*>(&local), &len);
    boundPort = ntohs(local.sin_port);
    if (!wake.valid()) {
        return fail("no event descriptor to stop with");
    }
    // Reset so the simulator can start again after a stop().
    stopping = false;
    acceptor = std::thread(&KavrelSimulator::acceptLoop, this);
    return true;
}

void KavrelSimulator::stop() {
    if (!acceptor.joinable()) {
        return;
    }
    // The acceptor is joined first, so no worker is added after the list is taken.
    stopping = true;
    wake.notify();
    acceptor.join();
    std::list<std::thread> remaining;
    {
        std::lock_guard lock(mutex);
        // Swapped out under the lock and joined outside it, because each finishing worker takes
        // the mutex in connectionClosed().
        remaining.swap(workers);
    }
    for (auto& t : remaining) {
        t.join();
    }
    listening.reset();
    wake.reset(); // the next start waits afresh
}

void KavrelSimulator::setBehaviour(const Behaviour& b) {
    std::lock_guard lock(mutex);
    current = b;
}

Behaviour KavrelSimulator::behaviour() const {
    std::lock_guard lock(mutex);
    return current;
}

Stats KavrelSimulator::stats() const {
    std::lock_guard lock(mutex);
    return counters;
}

std::vector<std::vector<std::uint8_t>> KavrelSimulator::requests() const {
    std::lock_guard lock(mutex);
    return log;
}

void KavrelSimulator::clearRequests() {
    std::lock_guard lock(mutex);
    log.clear();
}

bool KavrelSimulator::waitUntilIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex);
    // True once every accepted connection has been closed, false if the timeout passes first.
    return idle.wait_for(lock, timeout, [this] { return counters.open == 0; });
}

void KavrelSimulator::connectionOpened(int fd) {
    std::lock_guard lock(mutex);
    ++counters.accepted;
    // `open` counts connections whose worker has not closed them yet; `maxOpen` counts only those
    // the client still holds.
    ++counters.open;
    // Count what the client holds open: a connection whose end the client has
    // already closed, but whose worker has not read that yet, does not count.
    int held = 1;
    for (const int other : liveConnections) {
        char byte;
        const ssize_t n = ::recv(other, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        // A peek that returns data or would block means the client still holds the connection; 0
        // (client closed) or a hard error does not count.
        held += n != 0 && !(n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    counters.maxOpen = std::max(counters.maxOpen, held);
    liveConnections.push_back(fd);
}

void KavrelSimulator::connectionClosed(int fd) {
    {
        std::lock_guard lock(mutex);
        liveConnections.erase(std::remove(liveConnections.begin(), liveConnections.end(), fd),
                              liveConnections.end());
        ::close(fd);
        --counters.open;
        // The worker records its own id, so the acceptor can join it.
        finished.push_back(std::this_thread::get_id());
    }
    idle.notify_all();
}

void KavrelSimulator::reapFinished() {
    std::list<std::thread> done;
    {
        std::lock_guard lock(mutex);
        for (auto it = workers.begin(); it != workers.end();) {
            auto f = std::find(finished.begin(), finished.end(), it->get_id());
            if (f != finished.end()) {
                finished.erase(f);
                // splice moves the node without copying the thread, and the post-increment keeps
                // `it` valid.
                done.splice(done.end(), workers, it++);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock, because a finished worker may still be leaving connectionClosed().
    for (auto& t : done) {
        t.join();
    }
}

void KavrelSimulator::acceptLoop() {
    while (!stopping) {
        pollfd fds[2] = {{listening.get(), POLLIN, 0}, {wake.descriptor(), POLLIN, 0}};
        // The 200 ms timeout makes the loop recheck `stopping` and reap finished workers even
        // without events.
        if (::poll(fds, 2, 200) < 0 && errno != EINTR) {
            break;
        }
        reapFinished();
        if (stopping || !(fds[0].revents & POLLIN)) {
            continue;
        }
        const int fd = ::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Counted before the worker starts, so `open` cannot drop below zero when a worker closes
        // at once.
        connectionOpened(fd);
        // The lock guards the worker list against reapFinished() and stop().
        std::lock_guard lock(mutex);
        workers.emplace_back(&KavrelSimulator::serve, this, fd);
    }
}

void KavrelSimulator::serve(int fd) {
    // With both modes set to Close, a connection is dropped before anything is read.
    if (behaviour().onRead == Mode::Close && behaviour().onSet == Mode::Close) {
        connectionClosed(fd);
        return;
    }
    std::vector<std::uint8_t> pending;
    while (!stopping) {
        pollfd p{fd, POLLIN, 0};
        // A 20 ms poll keeps each worker checking `stopping` while the client is quiet.
        const int ready = ::poll(&p, 1, 20);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready <= 0) {
            continue;
        }
        std::uint8_t chunk[256];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            break; // the client closed the connection (or it failed)
        }
        pending.insert(pending.end(), chunk, chunk + n);
        // Frames: STX LEN CMD [DATA] LO HI CR, LEN counting CMD and DATA.
        for (;;) {
            const auto stx = std::find(pending.begin(), pending.end(), STX);
            // Bytes before the first STX are discarded; without any STX, the whole buffer goes.
            pending.erase(pending.begin(), stx);
            if (pending.size() < 2) {
                break;
            }
            // LEN counts CMD and DATA, so a set with LEN 2 needs 2 + 2 + 3 = 7 bytes.
            const std::size_t size = 2 + pending[1] + 3;
            if (pending.size() < size) {
                break;
            }
            std::vector<std::uint8_t> request(pending.begin(),
                                              pending.begin() + static_cast<long>(size));
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(size));
            {
                std::lock_guard lock(mutex);
                log.push_back(request);
            }
            answer(fd, request);
        }
    }
    connectionClosed(fd);
}

void KavrelSimulator::sendBytes(int fd, const std::vector<std::uint8_t>& bytes,
                                std::chrono::milliseconds delay) {
    if (delay.count() == 0) {
        (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        return;
    }
    // With a delay, bytes go out one at a time, each after the pause, and sending ends early on
    // stop or on a failed send.
    for (const std::uint8_t b : bytes) {
        std::this_thread::sleep_for(delay);
        if (stopping || ::send(fd, &b, 1, MSG_NOSIGNAL) < 0) {
            return;
        }
    }
}

void KavrelSimulator::setInputs(std::uint8_t bits) {
    std::lock_guard lock(mutex);
    // Bits outside kChannelBits are dropped; the version bump and the reset let the next answered
    // read time the new value.
    inputBits = bits & kChannelBits;
    ++inputsVersion;
    firstRead.reset();
}

std::optional<std::chrono::steady_clock::time_point> KavrelSimulator::inputsFirstRead() const {
    std::lock_guard lock(mutex);
    return firstRead;
}

void KavrelSimulator::answer(int fd, const std::vector<std::uint8_t>& request) {
    const Behaviour b = behaviour();
    const bool wellFormed = request.back() == CR && checksumOk(request);
    const std::uint8_t command = request[2];
    // Only an 'I' with one data byte (LEN 2) is a set; any other frame uses the read mode.
    const bool isSet = command == 'I' && request[1] == 2;
    const Mode mode = isSet ? b.onSet : b.onRead;

    // Silent sends nothing; the client gets no reply.
    if (mode == Mode::Silent) {
        return;
    }
    if (mode == Mode::Close) {
        ::shutdown(fd, SHUT_RDWR);
        return;
    }
    // The request comes back before any reply, including the flood.
    if (b.echo) {
        sendBytes(fd, request, b.byteDelay);
    }
    if (mode == Mode::Flood) {
        // A fixed-seed xorshift, so each flood sends the same bytes for the same length, and
        // nothing else.
        std::vector<std::uint8_t> garbage(b.floodBytes);
        std::uint32_t x = 0x2545F491;
        for (auto& g : garbage) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            g = static_cast<std::uint8_t>(x);
        }
        sendBytes(fd, garbage, std::chrono::milliseconds(0));
        return;
    }
    const int skew = mode == Mode::BadChecksum ? 1 : 0;
    std::vector<std::uint8_t> reply;
    // A bad CR or checksum gets a NAK in every mode that reaches this line.
    if (mode == Mode::Nak || !wellFormed) {
        reply = answerFrame(NAK, std::nullopt, skew);
    } else if (command == '?') {
        std::uint64_t version = 0;
        {
            std::lock_guard lock(mutex);
            // Taken together with the bits under the lock, so the version matches the value in
            // this reply.
            version = inputsVersion;
            reply = answerFrame('I', inputBits.load(), skew);
        }
        if (mode == Mode::Normal) {
            sendBytes(fd, reply, b.byteDelay);
            std::lock_guard lock(mutex);
            // The time is recorded only when no setInputs() came in during the send, and only for
            // the first such reply.
            if (version == inputsVersion && !firstRead) {
                firstRead = std::chrono::steady_clock::now();
            }
            return;
        }
    } else if (command == ':') {
        reply = answerFrame('O', outputBits.load(), skew);
    } else if (isSet) {
        // Stuck leaves the outputs as they were but still ACKs with their current value.
        if (mode != Mode::Stuck) {
            outputBits = request[3] & kChannelBits;
        }
        reply = answerFrame(ACK, outputBits.load(), skew);
    } else {
        reply = answerFrame(NAK, std::nullopt, skew);
    }
    if (mode == Mode::CloseMidFrame) {
        // A module that resets or loses its link while answering.
        reply.resize(reply.size() / 2);
        sendBytes(fd, reply, b.byteDelay);
        ::shutdown(fd, SHUT_RDWR);
        return;
    }
    sendBytes(fd, reply, b.byteDelay);
}

} // namespace kavrel::sim
