/*
 * A one-shot deadline that one thread arms or cancels while another blocks in wait. Arming
 * replaces any earlier due time. wait returns true once the due time passes, clearing it, or false
 * when its own limit ends first.
 */
#include "one_shot_timer.h"

namespace addp {

void OneShotTimer::arm(Clock::duration delay) {
    {
        std::lock_guard guard(mutex_);
        due_ = Clock::now() + delay;
    }
    changed_.notify_all();
}

void OneShotTimer::cancel() {
    {
        std::lock_guard guard(mutex_);
        due_.reset();
    }
    changed_.notify_all();
}

bool OneShotTimer::wait(std::optional<Clock::duration> limit) {
    std::unique_lock lock(mutex_);
    const std::optional<Clock::time_point> end =
        limit ? std::optional(Clock::now() + *limit) : std::nullopt;
    // Conditions are rechecked after every wake, since arm or cancel may have moved the due time.
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (due_ && now >= *due_) {
            due_.reset();
            return true;
        }
        if (end && now >= *end) {
            return false;
        }
        if (due_ && (!end || *due_ < *end)) {
            changed_.wait_until(lock, *due_);
        } else if (end) {
            changed_.wait_until(lock, *end);
        } else {
            changed_.wait(lock);
        }
    }
}

} // namespace addp
