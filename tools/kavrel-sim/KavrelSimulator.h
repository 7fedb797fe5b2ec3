#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/FileDescriptor.h"
#include "common/Waker.h"
#include "manager/model/Channels.h"

namespace kavrel::sim {

// How the simulated module answers. The modes stand for the faults a real
// module or its network can show.
enum class Mode {
    Normal,        // answers as a healthy module
    Nak,           // refuses with NAK
    Stuck,         // set: confirms with ACK but keeps (and reports) its old outputs
    Silent,        // reads the request and never answers
    Close,         // closes the connection as soon as it is accepted
    BadChecksum,   // answers with a checksum one too high
    Flood,         // answers with a stream of garbage bytes
    CloseMidFrame, // sends the first half of its answer, then closes
};

std::optional<Mode> modeFromName(std::string_view name);
const char* modeName(Mode mode);

struct Behaviour {
    Mode onRead = Mode::Normal;             // read-inputs and read-outputs requests
    Mode onSet = Mode::Normal;              // set-outputs requests
    bool echo = false;                      // send the request back before the answer
    std::chrono::milliseconds byteDelay{0}; // pause before each answer byte
    std::size_t floodBytes = 64 * 1024;
};

struct Stats {
    int accepted = 0; // connections accepted so far
    int open = 0;     // connections open now
    int maxOpen = 0;  // most connections open at one time
};

// A module on a TCP port of a loopback address, for tests, benchmarks and demos.
class KavrelSimulator {
public:
    KavrelSimulator();
    KavrelSimulator(const KavrelSimulator&) = delete;
    KavrelSimulator& operator=(const KavrelSimulator&) = delete;
    ~KavrelSimulator();

    // Listens on address:port (port 0: any free port). Only 127.x addresses.
    bool start(const std::string& address, std::uint16_t port, std::string* error = nullptr);
    void stop();
    std::uint16_t port() const { return boundPort; }

    // The channels as bits, bit 0 for channel 1.
    void setInputs(std::uint8_t bits);
    std::uint8_t inputs() const { return inputBits; }
    // When the inputs as last set were first sent in answer to a read (the
    // end of that answer), on the steady clock; nullopt until then. Lets a
    // benchmark time a change from the moment its reader could have seen it.
    std::optional<std::chrono::steady_clock::time_point> inputsFirstRead() const;
    void setOutputs(std::uint8_t bits) { outputBits = bits & kChannelBits; }
    std::uint8_t outputs() const { return outputBits; }

    void setBehaviour(const Behaviour& b);
    Behaviour behaviour() const;

    Stats stats() const;
    // Every complete request frame received, in order, byte for byte.
    std::vector<std::vector<std::uint8_t>> requests() const;
    void clearRequests();
    // Waits until no connection is open; false on time-out.
    bool waitUntilIdle(std::chrono::milliseconds timeout) const;

private:
    void acceptLoop();
    void serve(int fd);
    void answer(int fd, const std::vector<std::uint8_t>& request);
    void sendBytes(int fd, const std::vector<std::uint8_t>& bytes, std::chrono::milliseconds delay);
    void connectionOpened(int fd);
    void connectionClosed(int fd);
    void reapFinished();

    FileDescriptor listening;
    Waker wake;
    std::uint16_t boundPort = 0;
    std::atomic<bool> stopping{false};
    std::atomic<std::uint8_t> inputBits{0};
    std::atomic<std::uint8_t> outputBits{0};

    mutable std::mutex mutex; // guards everything below
    mutable std::condition_variable idle;
    Behaviour current;
    Stats counters;
    std::uint64_t inputsVersion = 0; // one more at every setInputs
    std::optional<std::chrono::steady_clock::time_point> firstRead;
    std::vector<std::vector<std::uint8_t>> log;
    std::list<std::thread> workers;
    std::vector<int> liveConnections;
    std::vector<std::thread::id> finished;
    std::thread acceptor;
};

} // namespace kavrel::sim
