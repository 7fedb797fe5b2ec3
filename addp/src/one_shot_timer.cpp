/*
 * Keeps one optional due time under a mutex. arm, cancel and fire each replace it and then notify
 * the condition variable, outside the lock. wait loops under the lock until the due time passes,
 * clearing it and returning true, or until its own limit ends.
 */
#include "addp/src/one_shot_timer.h"

#include <algorithm>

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

void OneShotTimer::fire() {
    {
        std::lock_guard guard(mutex_);
        due_ = Clock::now();
    }
    changed_.notify_all();
}

bool OneShotTimer::wait(std::optional<Clock::duration> limit) {
    std::unique_lock lock(mutex_);
    // No limit becomes time_point::max, which the loop below turns into an undated wait.
    const Clock::time_point end = limit ? Clock::now() + *limit : Clock::time_point::max();
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (due_ && now >= *due_) {
            due_.reset();
            return true;
        }
        if (now >= end) {
            return false;
        }
        // Each wakeup rechecks both times; for example, arm(5s) during a 2-second wait wakes at
        // the limit and returns false.
        const Clock::time_point wake = due_ ? std::min(*due_, end) : end;
        if (wake == Clock::time_point::max()) {
            changed_.wait(lock);
        } else {
            changed_.wait_until(lock, wake);
        }
    }
}

} // namespace addp
