#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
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

// How a switch request ended.
struct SwitchOutcome {
    enum class Result {
        Done,     // the module confirmed the switch
        NoAnswer, // the module did not answer in time
        Failed,   // the exchange failed otherwise, or the module confirmed other outputs
        Replaced, // a newer request for the same output took its place before it was sent
    };
    Result result = Result::Done;
    ChannelValues outputs{}; // Done: every output as the module confirmed it
    // NoAnswer and Failed: the error's stable name and its text, as
    // `kavrelctl --json` gives them ("timeout", "refused", ...; "stopped" when
    // the module stopped being polled before the request was sent).
    std::string error;
    std::string message;
};

// Told once how a switch request ended. Called on the poller's thread, or for
// Replaced on the thread that brought the newer request; never under a lock
// of the poller, so it may queue another request.
using SwitchCompletion = std::function<void(const SwitchOutcome&)>;

// A request to switch one output of a module.
struct SwitchRequest {
    int channel = 0; // 1..kChannelCount
    bool on = false;
    SwitchCompletion completion; // may be empty: nobody waits for the outcome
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
// thread through a queue that holds at most one request per output, so a
// switch never overlaps a poll of the same module and the newest request for
// an output is the one carried out.
class ModulePoller {
public:
    static constexpr std::chrono::milliseconds kShortestPeriod{500};

    ModulePoller(std::string id, const ModuleRecord& record, PollListener& listener);
    ModulePoller(const ModulePoller&) = delete;
    ModulePoller& operator=(const ModulePoller&) = delete;
    ~ModulePoller();

    void start();
    // Ends the thread after the exchange under way; requests still waiting
    // end as Failed ("stopped").
    void stop();
    // Queues a switch. A request still waiting for the same output is
    // replaced: it ends as Replaced, and the newer one keeps its place in the
    // queue. After stop() the request ends at once as Failed ("stopped").
    // False (the completion is not called) when the channel is none.
    bool requestSwitch(SwitchRequest request);

    const std::string& id() const { return moduleId; }
    const ModuleRecord& record() const { return module; }

private:
    void run();
    void poll();
    std::optional<SwitchRequest> nextSwitch();
    SwitchOutcome applySwitch(const SwitchRequest& request);
    SwitchOutcome failedSwitch(const std::string& what);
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

    // Guards the requests waiting and the stop flag.
    std::mutex mutex;
    std::condition_variable wake;
    // Index: channel - 1. `order` holds the channels waiting, oldest first.
    std::array<std::optional<SwitchRequest>, kChannelCount> waiting;
    std::array<unsigned long, kChannelCount> replacedInBurst{};
    std::deque<int> order;
    bool stopping = false;
    std::thread thread;
};

} // namespace kavrel::bridge
