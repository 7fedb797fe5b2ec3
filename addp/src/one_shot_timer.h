#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace addp {

// An auto-reset one-shot timer: arming replaces any earlier arming, and a
// wait that sees the timer fire also resets it.
class OneShotTimer {
public:
    using Clock = std::chrono::steady_clock;

    OneShotTimer() = default;
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;
    ~OneShotTimer() = default;

    void arm(Clock::duration delay);
    void cancel();
    // Makes the timer fire now: a waiter returns as if the delay had passed.
    void fire();
    // Waits until the timer fires, at most `limit` (no limit when empty).
    // Returns true when it fired.
    bool wait(std::optional<Clock::duration> limit);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> due_;
};

} // namespace addp
