#include "tools/kavrel-bridge/ModulePoller.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

namespace {

void tellStopped(const SwitchRequest& request) {
    if (request.completion) {
        SwitchOutcome outcome;
        outcome.result = SwitchOutcome::Result::Failed;
        outcome.error = "stopped";
        outcome.message = "the module is no longer polled";
        request.completion(outcome);
    }
}

} // namespace

void ModulePoller::stop() {
    std::vector<SwitchRequest> dropped;
    {
        std::lock_guard guard(mutex);
        stopping = true;
        for (const int channel : order) {
            dropped.push_back(std::move(*waiting[static_cast<std::size_t>(channel - 1)]));
            waiting[static_cast<std::size_t>(channel - 1)].reset();
        }
        order.clear();
    }
    wake.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
    for (const SwitchRequest& request : dropped) {
        tellStopped(request);
    }
}

bool ModulePoller::requestSwitch(SwitchRequest request) {
    if (request.channel < 1 || request.channel > kChannelCount) {
        return false;
    }
    const auto slot = static_cast<std::size_t>(request.channel - 1);
    std::optional<SwitchRequest> replaced;
    {
        std::unique_lock lock(mutex);
        if (stopping) {
            // Stopped while the request was on its way: it ends at once.
            lock.unlock();
            tellStopped(request);
            return true;
        }
        if (waiting[slot]) {
            replaced = std::move(waiting[slot]);
            ++replacedInBurst[slot];
        } else {
            order.push_back(request.channel);
        }
        waiting[slot] = std::move(request);
    }
    wake.notify_all();
    if (replaced && replaced->completion) {
        SwitchOutcome outcome;
        outcome.result = SwitchOutcome::Result::Replaced;
        replaced->completion(outcome);
    }
    return true;
}

// The oldest request waiting; a burst of requests that replaced one another
// is logged once, as the last of them is taken.
std::optional<SwitchRequest> ModulePoller::nextSwitch() {
    if (order.empty()) {
        return std::nullopt;
    }
    const int channel = order.front();
    order.pop_front();
    const auto slot = static_cast<std::size_t>(channel - 1);
    std::optional<SwitchRequest> request = std::move(waiting[slot]);
    waiting[slot].reset();
    if (const unsigned long replaced = replacedInBurst[slot]; replaced != 0) {
        replacedInBurst[slot] = 0;
        logLine(moduleId + ": output " + std::to_string(channel) + ": " + std::to_string(replaced) +
                (replaced == 1 ? " command" : " commands") +
                " replaced by a newer one before being sent, now switching " + onOff(request->on));
    }
    return request;
}

void ModulePoller::run() {
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    for (;;) {
        std::optional<SwitchRequest> request;
        {
            std::unique_lock lock(mutex);
            wake.wait_until(lock, next, [this] { return stopping || !order.empty(); });
            if (stopping) {
                return;
            }
            // A due poll goes first, so a stream of switches cannot starve it.
            if (Clock::now() < next) {
                request = nextSwitch();
                if (!request) {
                    continue;
                }
            }
        }
        if (request) {
            const SwitchOutcome outcome = applySwitch(*request);
            report();
            if (request->completion) {
                request->completion(outcome);
            }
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

SwitchOutcome ModulePoller::failedSwitch(const std::string& what) {
    const ModuleClient::Failure failure = client.lastFailure();
    SwitchOutcome outcome;
    outcome.result = failure == ModuleClient::Failure::NoAnswer ||
                             failure == ModuleClient::Failure::ConnectTimedOut
                         ? SwitchOutcome::Result::NoAnswer
                         : SwitchOutcome::Result::Failed;
    outcome.error = ModuleClient::name(failure);
    outcome.message = ModuleClient::describe(failure);
    if (failure == ModuleClient::Failure::Unreachable && client.lastError() != 0) {
        outcome.message += std::string(" (") + std::strerror(client.lastError()) + ")";
    }
    logLine(what + ": " + outcome.message);
    return outcome;
}

SwitchOutcome ModulePoller::applySwitch(const SwitchRequest& request) {
    const std::string what = moduleId + ": output " + std::to_string(request.channel) +
                             " not switched " + onOff(request.on);
    // The other outputs go out as the module has them now, not as they were
    // last seen: someone else may have switched them since.
    if (!readOutputs()) {
        return failedSwitch(what + ": the outputs could not be read");
    }
    cycle.answered();
    exchangeSucceeded();
    ModuleState wanted = state;
    wanted.outputs[static_cast<std::size_t>(request.channel - 1)] = request.on ? 1 : 0;
    SwitchOutcome outcome;
    if (client.setOutputs(wanted)) {
        outcome.outputs = wanted.outputs; // as the module confirmed them
    } else {
        outcome = failedSwitch(what);
    }
    // What the module has now, whatever the set's outcome.
    readOutputs();
    return outcome;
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
