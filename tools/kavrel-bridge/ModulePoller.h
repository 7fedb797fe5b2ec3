#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "manager/link/ModuleClient.h"
#include "manager/link/ModuleState.h"
#include "manager/link/PollCycle.h"
#include "manager/model/ModuleRecord.h"

namespace kavrel::bridge {

class ModulePoller;

// A module as its poller knows it after an exchange: what a face (the broker,
// a web page) shows of it.
struct PollResult {
    enum class Availability {
        Unknown, // no good exchange yet, nor lost
        Online,  // answered; the next good exchange after a loss says so again
        Offline, // lost under the polling policy (polling goes on)
    };
    Availability availability = Availability::Unknown;
    std::optional<ChannelValues> inputs;  // once read
    std::optional<ChannelValues> outputs; // once read
};

// A request to switch one output of a module.
struct SwitchRequest {
    int channel = 0; // 1..kChannelCount
    bool on = false;
};

// Where a poller hands its results: called on the poller's own thread after
// every poll and every switch.
class PollListener {
public:
    virtual ~PollListener() = default;
    virtual void pollResult(const ModulePoller& poller, const PollResult& result) = 0;
};

// Polls one module on a thread of its own under the one polling policy: the
// inputs at every period, the outputs at the first reading, every tenth poll
// and around each switch; a module lost after five failed polls in a row is
// "offline", the next good exchange "online" again. Switch requests reach the
// thread through a small queue, so a switch never overlaps a poll of the same
// module.
class ModulePoller {
public:
    static constexpr std::size_t kMaxQueuedSwitches = 16;
    static constexpr std::chrono::milliseconds kShortestPeriod{500};

    ModulePoller(std::string id, const ModuleRecord& record, PollListener& listener);
    ModulePoller(const ModulePoller&) = delete;
    ModulePoller& operator=(const ModulePoller&) = delete;
    ~ModulePoller();

    void start();
    // Ends the thread after the exchange under way.
    void stop();
    // Queues a switch; false when the queue is full or the channel is none.
    bool requestSwitch(const SwitchRequest& request);

    const std::string& id() const { return moduleId; }
    const ModuleRecord& record() const { return module; }

private:
    void run();
    void poll();
    void applySwitch(const SwitchRequest& request);
    bool readOutputs();
    void exchangeSucceeded();
    void report();

    const std::string moduleId;
    const ModuleRecord module;
    PollListener& listener;
    const std::chrono::milliseconds period;

    // Used by the poller's thread only.
    ModuleClient client;
    ModuleState state;
    PollCycle cycle;
    PollResult known;

    std::mutex mutex; // guards the queue and the stop flag
    std::condition_variable wake;
    std::deque<SwitchRequest> queue;
    bool stopping = false;
    std::thread thread;
};

} // namespace kavrel::bridge
