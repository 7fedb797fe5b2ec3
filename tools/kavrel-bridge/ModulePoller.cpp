#include "tools/kavrel-bridge/ModulePoller.h"

#include <algorithm>

#include "tools/kavrel-bridge/Log.h"

namespace kavrel::bridge {

namespace {

std::chrono::milliseconds periodOf(const ModuleRecord& record) {
    // The editor offers 500 to 5000 ms; a file edited by hand may hold less,
    // which would only hammer the module.
    const std::chrono::milliseconds period(decimalValue(record.getPollPeriod()));
    return std::max(period, ModulePoller::kShortestPeriod);
}

const char* onOff(bool on) {
    return on ? "ON" : "OFF";
}

} // namespace

ModulePoller::ModulePoller(std::string id, const ModuleRecord& record, PollListener& whereTo)
    : moduleId(std::move(id)), module(record), listener(whereTo), period(periodOf(record)),
      cycle({.outputsEvery = PollCycle::kOutputsEvery, .stopWhenLost = false}) {
    client.setModule(module);
}

ModulePoller::~ModulePoller() {
    stop();
}

void ModulePoller::start() {
    cycle.start();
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

bool ModulePoller::requestSwitch(const SwitchRequest& request) {
    if (request.channel < 1 || request.channel > kChannelCount) {
        return false;
    }
    {
        std::lock_guard guard(mutex);
        if (queue.size() >= kMaxQueuedSwitches) {
            return false;
        }
        queue.push_back(request);
    }
    wake.notify_all();
    return true;
}

void ModulePoller::run() {
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    for (;;) {
        std::optional<SwitchRequest> request;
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
        if (request) {
            applySwitch(*request);
            report();
            continue;
        }
        const auto started = Clock::now();
        poll();
        report();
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
    const bool answered = client.readInputs(state);
    if (answered) {
        known.inputs = state.inputs;
        if (cycle.outputsDue()) {
            readOutputs();
        }
    }
    // Only the inputs decide a poll: outputs that could not be read are due
    // again at the next one.
    switch (cycle.pollEnded(answered)) {
    case PollCycle::Outcome::Answered:
        exchangeSucceeded();
        break;
    case PollCycle::Outcome::Lost:
        known.availability = PollResult::Availability::Offline;
        logLine(moduleId + ": offline (" + std::to_string(PollCycle::kFailLimit) +
                " polls failed in a row)");
        break;
    case PollCycle::Outcome::Failed:
        break;
    }
}

bool ModulePoller::readOutputs() {
    if (!client.readOutputs(state)) {
        return false;
    }
    cycle.outputsRead();
    known.outputs = state.outputs;
    return true;
}

void ModulePoller::applySwitch(const SwitchRequest& request) {
    const std::string what = moduleId + ": output " + std::to_string(request.channel) +
                             " not switched " + onOff(request.on);
    // The other outputs go out as the module has them now, not as they were
    // last seen: someone else may have switched them since.
    if (!readOutputs()) {
        logLine(what + ": the outputs could not be read");
        return;
    }
    cycle.answered();
    exchangeSucceeded();
    ModuleState wanted = state;
    wanted.outputs[static_cast<std::size_t>(request.channel - 1)] = request.on ? 1 : 0;
    if (!client.setOutputs(wanted)) {
        logLine(what + (client.lastSetConfirmed() ? ": the module reports other outputs"
                                                  : ": the module did not confirm"));
    }
    // What the module has now, whatever the set's outcome.
    readOutputs();
}

void ModulePoller::exchangeSucceeded() {
    if (known.availability != PollResult::Availability::Online) {
        known.availability = PollResult::Availability::Online;
        logLine(moduleId + ": online");
    }
}

void ModulePoller::report() {
    listener.pollResult(*this, known);
}

} // namespace kavrel::bridge
