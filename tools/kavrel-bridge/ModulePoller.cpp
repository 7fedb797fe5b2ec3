#include "tools/kavrel-bridge/ModulePoller.h"

#include <algorithm>

#include "tools/kavrel-bridge/Log.h"

namespace kavrel::bridge {

namespace {

std::chrono::milliseconds periodOf(const ModuleRecord& record) {
    // The editor offers 500 to 5000 ms; a file edited by hand may hold less,
    // which would only hammer the module.
    const int value = decimalValue(record.getPollPeriod());
    return std::chrono::milliseconds(std::max(value, ModulePoller::kShortestPeriodMs));
}

const char* onOff(int value) {
    return value ? "ON" : "OFF";
}

} // namespace

ModulePoller::ModulePoller(std::string id, const ModuleRecord& record, std::string topicPrefix,
                           RetainedPublisher& publisher)
    : moduleId(std::move(id)), module(record), prefix(std::move(topicPrefix)), out(publisher),
      period(periodOf(record)) {
    client.setModule(module);
}

ModulePoller::~ModulePoller() {
    stop();
}

std::string ModulePoller::topic(const std::string& leaf) const {
    return prefix + "/" + moduleId + "/" + leaf;
}

void ModulePoller::start() {
    thread = std::thread(&ModulePoller::run, this);
}

void ModulePoller::stop() {
    {
        std::lock_guard guard(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

bool ModulePoller::requestSwitch(int channel, bool on) {
    {
        std::lock_guard guard(mutex);
        if (queue.size() >= kMaxQueuedSwitches) {
            return false;
        }
        queue.push_back(Switch{channel, on});
    }
    wake.notify_all();
    return true;
}

void ModulePoller::run() {
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    for (;;) {
        Switch request;
        {
            std::unique_lock lock(mutex);
            wake.wait_until(lock, next, [this] { return stopping || !queue.empty(); });
            if (stopping) {
                return;
            }
            // A due poll goes first, so a stream of switches cannot starve it.
            if (Clock::now() < next) {
                if (queue.empty()) {
                    continue;
                }
                request = queue.front();
                queue.pop_front();
            }
        }
        if (request.channel != 0) {
            applySwitch(request);
            continue;
        }
        const auto started = Clock::now();
        poll();
        // Periods run from the start of one poll to the start of the next; a
        // poll that overran its period is followed by a full period, so slow
        // or silent modules stretch the cycle instead of piling up polls.
        next = started + period;
        if (const auto now = Clock::now(); next < now) {
            next = now + period;
        }
    }
}

void ModulePoller::poll() {
    if (!client.readInputs(state)) {
        pollFailed();
        return;
    }
    publishChannels("input", state.inputs);
    if (!outputsKnown || ++pollsSinceOutputs >= kPollsPerOutputRead) {
        readOutputs();
    }
    exchangeSucceeded();
}

bool ModulePoller::readOutputs() {
    if (!client.readOutputs(state)) {
        return false;
    }
    outputsKnown = true;
    pollsSinceOutputs = 0;
    publishChannels("output", state.outputs);
    return true;
}

void ModulePoller::applySwitch(const Switch& request) {
    // The other four outputs go out as the module has them now, not as they
    // were last seen: someone else may have switched them since.
    if (!readOutputs()) {
        logLine(moduleId + ": output " + std::to_string(request.channel) + " not switched " +
                onOff(request.on) + ": the outputs could not be read");
        return;
    }
    exchangeSucceeded();
    ModuleState wanted = state;
    wanted.outputs[static_cast<std::size_t>(request.channel - 1)] = request.on ? 1 : 0;
    if (!client.setOutputs(wanted)) {
        logLine(moduleId + ": output " + std::to_string(request.channel) + " not switched " +
                onOff(request.on) +
                (client.lastSetConfirmed() ? ": the module reports other outputs"
                                           : ": the module did not confirm"));
    }
    // What the module has now, whatever the set's outcome.
    readOutputs();
}

void ModulePoller::publishChannels(const char* kind, const std::array<int, 5>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        out.publishRetained(topic(std::string(kind) + "/" + std::to_string(i + 1)),
                            onOff(values[i]));
    }
}

void ModulePoller::exchangeSucceeded() {
    failures = 0;
    if (!online) {
        online = true;
        logLine(moduleId + ": online");
        out.publishRetained(topic("availability"), "online");
    }
}

void ModulePoller::pollFailed() {
    if (++failures == kFailuresBeforeOffline) {
        online = false;
        logLine(moduleId + ": offline (" + std::to_string(kFailuresBeforeOffline) +
                " polls failed in a row)");
        out.publishRetained(topic("availability"), "offline");
    }
}

} // namespace kavrel::bridge
