#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "manager/link/ModuleClient.h"
#include "manager/link/ModuleState.h"
#include "manager/model/ModuleRecord.h"
#include "tools/kavrel-bridge/RetainedPublisher.h"

namespace kavrel::bridge {

// Polls one module on a thread of its own, the way the console does: the
// inputs at every period, the outputs at the first reading, at least every
// tenth poll and after each switch; five failed polls in a row make the module
// "offline", the next good exchange "online" again. Switch requests reach the
// thread through a small queue, so a switch never overlaps a poll of the same
// module.
class ModulePoller {
public:
    static constexpr int kFailuresBeforeOffline = 5;
    static constexpr int kPollsPerOutputRead = 10;
    static constexpr std::size_t kMaxQueuedSwitches = 16;
    static constexpr int kShortestPeriodMs = 500;

    ModulePoller(std::string id, const ModuleRecord& record, std::string topicPrefix,
                 RetainedPublisher& publisher);
    ModulePoller(const ModulePoller&) = delete;
    ModulePoller& operator=(const ModulePoller&) = delete;
    ~ModulePoller();

    void start();
    // Ends the thread after the exchange under way.
    void stop();
    // Queues a switch of output `channel` (1..5); false when the queue is full.
    bool requestSwitch(int channel, bool on);

    const std::string& id() const { return moduleId; }
    const ModuleRecord& record() const { return module; }
    std::string topic(const std::string& leaf) const;

private:
    struct Switch {
        int channel = 0;
        bool on = false;
    };

    void run();
    void poll();
    void applySwitch(const Switch& request);
    bool readOutputs();
    void publishChannels(const char* kind, const std::array<int, 5>& values);
    void exchangeSucceeded();
    void pollFailed();

    const std::string moduleId;
    const ModuleRecord module;
    const std::string prefix;
    RetainedPublisher& out;
    const std::chrono::milliseconds period;

    // Used by the poller's thread only.
    ModuleClient client;
    ModuleState state;
    bool outputsKnown = false;
    int pollsSinceOutputs = 0;
    int failures = 0;
    bool online = false;

    std::mutex mutex; // guards the queue and the stop flag
    std::condition_variable wake;
    std::deque<Switch> queue;
    bool stopping = false;
    std::thread thread;
};

} // namespace kavrel::bridge
