/*
 * Keeps the counters that a poll loop consults. start resets them, pollEnded counts failures in a
 * row and answers Lost on the kFailLimit-th, and outputsDue asks for an outputs read until one
 * succeeds and then every outputsEvery polls.
 */
#include "manager/link/PollCycle.h"

#include <algorithm>
#include <climits>

#include "manager/model/ModuleRecord.h"

namespace kavrel {

void PollCycle::start() {
    runs = true;
    failures = 0;
    outputsKnown = false;
    pollsSinceOutputs = 0;
}

bool PollCycle::toggle() {
    runs = !runs;
    return runs;
}

bool PollCycle::outputsDue() const {
    return rules.outputsEvery > 0 && (!outputsKnown || pollsSinceOutputs >= rules.outputsEvery);
}

PollCycle::Outcome PollCycle::pollEnded(bool succeeded) {
    ++pollsSinceOutputs;
    if (succeeded) {
        failures = 0;
        return Outcome::Answered;
    }
    // Because the test is != and not <, the sixth and later failures return Failed, so Lost is
    // reported once per run of failures.
    if (++failures != kFailLimit) {
        return Outcome::Failed;
    }
    if (rules.stopWhenLost) {
        runs = false;
    }
    return Outcome::Lost;
}

int PollCycle::timerPeriod(const std::string& text) {
    const int value = decimalValue(text);
    if (value < 0) {
        // Any other value is clamped to at least 10 ms, so a text of 5 gives 10.
        return INT_MAX;
    }
    return std::max(value, 10);
}

} // namespace kavrel
