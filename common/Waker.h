#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>

// Wakes a thread that waits on native() (with waitForAny, or in the
// platform's own wait beside a socket), so that a stop is seen at once. Once
// notified it stays ready until reset() forgets the notifications.
class Waker {
public:
    Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    ~Waker();

    bool valid() const;
    // What a wait watches: an eventfd's descriptor, or on Windows a
    // manual-reset event's HANDLE value.
    std::intptr_t native() const { return handle; }
#ifndef _WIN32
    // The eventfd, for a poll(2) of one's own.
    int descriptor() const {
        return static_cast<int>(handle);
    }
#endif
    void notify() const;
    void reset() const;

private:
    std::intptr_t handle;
};

namespace common {

// What waitForAny gives when none became ready in time, or the wait failed.
constexpr int kNoneReady = -1;

// Waits until one of `waitables` (Waker::native(), SignalPipe::native())
// is ready or `timeout` has passed (no timeout: as long as it takes).
// Returns the position of the first ready one, or kNoneReady; a wait cut
// short by a signal also gives kNoneReady, so callers look at the clock.
int waitForAny(std::initializer_list<std::intptr_t> waitables,
               std::optional<std::chrono::milliseconds> timeout);

} // namespace common
