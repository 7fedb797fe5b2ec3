/*
 * Keeps the cycle's state: start refills the failure allowance, each failed tick uses one, and
 * reaching zero stops the cycle. A period of "3" gives 10 ms and "1500" gives 1500 ms.
 */
#include "manager/console/PollCycle.h"

#include <algorithm>

#include "manager/model/ModuleRecord.h"

namespace kavrel {

void PollCycle::start() {
    isRunning = true;
    countdown = kFailLimit;
}

bool PollCycle::toggle() {
    isRunning = !isRunning;
    return isRunning;
}

PollCycle::Next PollCycle::tick(bool readSucceeded) {
    if (readSucceeded) {
        countdown = kFailLimit;
        return Next::Rearm;
    }
    // With kFailLimit 5, the fifth failure in a row takes countdown from 1 to 0 and stops the
    // cycle.
    if (--countdown == 0) {
        isRunning = false;
        return Next::Stop;
    }
    return Next::Rearm;
}

int PollCycle::timerPeriod(const std::string& text) {
    const int value = decimalValue(text);
    if (value < 0) {
        return 0x7FFFFFFF;
    }
    return std::max(value, 10);
}

} // namespace kavrel
