#pragma once

#include <chrono>
#include <thread>

namespace kavrel::test {

// Waits until `condition` holds, looking again every few milliseconds, for at
// most `limit`; whether it came to hold. The limit only bounds a failing test:
// a passing one goes on as soon as the condition holds.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Watches `condition` through the whole of `window`; false as soon as it
// fails. For what must not happen where nothing marks that it never will (a
// callback after a stop, a thread that should stay blocked): the window is
// how long the test gives the fault to show.
template <typename Condition>
bool staysTrue(Condition condition, std::chrono::milliseconds window) {
    const auto end = std::chrono::steady_clock::now() + window;
    while (std::chrono::steady_clock::now() < end) {
        if (!condition()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

} // namespace kavrel::test
