#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "addp.h"
#include "common/FileDescriptor.h"
#include "common/Waker.h"

namespace addp::sim {

using Mac = std::array<std::uint8_t, 6>;
using Clock = std::chrono::steady_clock;

// Ways a simulated device can answer wrongly.
enum class Misbehaviour {
    None,
    Silent,         // never answers
    WrongMagic,     // answers with another magic
    WrongType,      // answers with the type of another message
    BadFieldLength, // the address field carries 5 bytes
    NoMac,          // leaves out its MAC
    OtherMac,       // names another device's MAC
    AnswerTwice,    // sends every answer twice
    Garbage,        // sends a datagram of random bytes before the answer
    Flood,          // sends many random datagrams before the answer
    Oversize,       // pads its answer beyond what a receiver keeps
    NoResult,       // answers commands without a result (field 10)
    CutResult,      // answers commands with a datagram that ends inside the result
};

std::optional<Misbehaviour> misbehaviourFromName(std::string_view name);
std::string_view nameOf(Misbehaviour misbehaviour);

// What a device answers when it refuses a command.
struct Refusal {
    std::uint8_t resultFlag = 1;
    std::uint8_t errorCode = 1;
    std::string message = "Invalid password";
};

// How long a device answers nothing after a restart: a fixed time, a time
// drawn at each restart from a range, or for good (it never comes back).
struct Silence {
    Silence() = default;
    // A fixed time; implicit, so that a plain time reads as one.
    template <typename Rep, typename Period>
    Silence(std::chrono::duration<Rep, Period> time) // NOLINT(google-explicit-constructor)
        : least(std::chrono::duration_cast<std::chrono::milliseconds>(time)), most(least) {}
    Silence(std::chrono::milliseconds from, std::chrono::milliseconds to) : least(from), most(to) {}
    static Silence never() {
        Silence silence;
        silence.endless = true;
        return silence;
    }

    std::chrono::milliseconds least{2000};
    std::chrono::milliseconds most{2000};
    bool endless = false;
};

// "MS", "LEAST-MOST" (milliseconds) or "never"; nothing when malformed.
std::optional<Silence> parseSilence(std::string_view text);

// The settings a device runs with.
struct NetworkSettings {
    std::uint32_t ip = 0; // network order
    std::uint32_t mask = 0;
    std::uint32_t gateway = 0;
    bool dhcp = false;
};

struct DeviceConfig {
    Mac mac{};
    std::uint32_t ip = 0; // addresses in network order
    std::uint32_t mask = 0;
    std::uint32_t gateway = 0;
    bool dhcp = false;
    std::string name;
    std::uint8_t hardwareType = 0;
    std::optional<std::string> productName;
    std::optional<std::uint8_t> portCount;
    std::string password = "vexo";
    Misbehaviour misbehaviour = Misbehaviour::None;
    std::chrono::milliseconds answerDelay{0};
    // When set, every command is refused this way whatever the password.
    std::optional<Refusal> refuseCommands;
    // When set, a restart is refused this way (other commands as usual).
    std::optional<Refusal> refuseReboot;
    // The device's own silence after a restart; none: the simulator's.
    std::optional<Silence> restartSilence;
    // ip, mask, gateway and dhcp above are the settings the device keeps.
    // A command changes them at once but the device runs with the settings
    // it had, and answers with them, until its next restart: these, while
    // a change waits for the restart.
    std::optional<NetworkSettings> running;
};

struct Options {
    std::uint32_t magic = ADDP_MAGIC;
    std::uint16_t port = 2362;
    // Discovery answers go out at a random moment within this span.
    std::chrono::milliseconds answerSpread{0};
    // After a reboot a device answers nothing for this long (each device may
    // have its own).
    Silence restartSilence{std::chrono::milliseconds(2000)};
    int floodCount = 200;
    std::uint32_t seed = 1;
    // Spoofing: after each discovery request for all devices, answer it with
    // this many valid answers a second, each from a device never seen before
    // (MAC 02:5F:xx:xx:xx:xx), for `spoofFor`. 0: no spoofing.
    int spoofRate = 0;
    std::chrono::milliseconds spoofFor{60000};
    // Values of field 231 each spoofed answer carries (0 to kMaxSpoofListValues).
    int spoofListValues = 0;
};

// As many 16-bit values as fit beside the other fields of a spoofed answer.
inline constexpr int kMaxSpoofListValues = 600;

// One request as the simulator saw it (the password is never kept).
struct Request {
    std::uint16_t type = 0;
    std::uint32_t source = 0; // network order
    std::uint16_t sourcePort = 0;
    Mac target{};
    Clock::time_point at{}; // when it arrived
};

// Device servers on the ADDP multicast group, all behind one socket and one
// thread. Used in-process by tests and by the addp-sim program.
class Simulator {
public:
    explicit Simulator(Options options = {});
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;
    ~Simulator();

    void addDevice(DeviceConfig device);
    // Refuses to start outside a private network namespace; `error` says why.
    bool start(std::string* error = nullptr);
    void stop();

    std::vector<Request> requests() const;
    void clearRequests();
    std::optional<DeviceConfig> device(const Mac& mac) const;
    void setMisbehaviour(const Mac& mac, Misbehaviour misbehaviour);
    std::size_t deviceCount() const;

    // Answers sent (datagrams that a correct client would accept or drop).
    std::uint64_t answersSent() const;
    Clock::time_point lastAnswerTime() const;
    // When the first answer after a second without answers went out.
    Clock::time_point firstAnswerTime() const;
    // Spoofed answers sent.
    std::uint64_t spoofedSent() const;

private:
    struct DeviceState {
        DeviceConfig config;
        Clock::time_point silentUntil{};
        bool gone = false; // restarted and never back
    };
    struct Pending {
        Clock::time_point due;
        std::uint64_t sequence;
        std::uint32_t address;
        std::uint16_t port;
        std::vector<std::uint8_t> datagram;
        bool isAnswer;
        bool operator>(const Pending& other) const {
            return due != other.due ? due > other.due : sequence > other.sequence;
        }
    };

    void run();
    void receiveAll();
    void handle(const std::uint8_t* data, std::size_t size, std::uint32_t address,
                std::uint16_t port);
    void handleDiscovery(const std::vector<std::uint8_t>& payload, std::uint32_t address,
                         std::uint16_t port);
    void handleCommand(std::uint16_t type, const std::vector<std::uint8_t>& payload,
                       std::uint32_t address, std::uint16_t port);
    std::vector<std::uint8_t> discoveryAnswer(const DeviceConfig& device) const;
    std::vector<std::uint8_t> commandAnswer(const DeviceConfig& device, std::uint16_t type,
                                            const std::optional<Refusal>& refusal) const;
    std::vector<std::uint8_t> commandAnswerWithout(const DeviceConfig& device, std::uint16_t type,
                                                   Misbehaviour misbehaviour) const;
    std::vector<std::uint8_t> misbehave(const DeviceConfig& device, std::uint16_t answerType,
                                        std::vector<std::uint8_t> answer) const;
    void schedule(const DeviceConfig& device, std::vector<std::uint8_t> answer,
                  Clock::time_point due, std::uint32_t address, std::uint16_t port);
    void sendDue();
    void sendBatch(const std::vector<Pending>& batch);
    void sendSpoofed();
    std::vector<std::uint8_t> spoofedAnswer(std::uint64_t n) const;
    void countAnswer();
    std::optional<int> spoofWaitMs() const;
    DeviceState* find(const Mac& mac);
    bool silent(const DeviceState& state, Clock::time_point now) const;
    Clock::time_point restartedUntil(DeviceState& state, Clock::time_point from);

    const Options options_;
    mutable std::mutex mutex_;
    std::vector<DeviceState> devices_;
    std::vector<Request> requests_;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending_;
    std::uint64_t sequence_ = 0;
    std::mt19937 random_;
    std::uint64_t answersSent_ = 0;
    Clock::time_point lastAnswer_{};
    Clock::time_point firstAnswer_{};
    // The request being spoofed: where to, since when, how many so far.
    struct Spoof {
        bool active = false;
        std::uint32_t address = 0;
        std::uint16_t port = 0;
        Clock::time_point start{};
        std::uint64_t sent = 0;
    };
    Spoof spoof_;
    std::uint64_t spoofedTotal_ = 0;

    FileDescriptor socket_;
    Waker wake_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace addp::sim
