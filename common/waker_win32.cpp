/*
 * Wraps a Windows manual-reset event as a Waker whose handle is kept as an integer, and lets a
 * caller block on several such handles at once. notify() sets the event and it stays set until
 * reset() clears it, so a waitForAny() that sees it does not consume it. waitForAny() returns the
 * index of the signalled handle, or kNoneReady on timeout or failure.
 */
#include "common/Waker.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

HANDLE eventOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

// Manual reset: like the eventfd elsewhere, a notification stays until
// reset() takes it, however many waits look at it meanwhile.
Waker::Waker()
    : handle(reinterpret_cast<std::intptr_t>(::CreateEventW(nullptr, TRUE, FALSE, nullptr))) {}

// A handle of 0 means CreateEventW failed; valid() reports that case, and it is never closed.
Waker::~Waker() {
    if (handle != 0) {
        ::CloseHandle(eventOf(handle));
    }
}

bool Waker::valid() const {
    return handle != 0;
}

void Waker::notify() const {
    ::SetEvent(eventOf(handle));
}

void Waker::reset() const {
    ::ResetEvent(eventOf(handle));
}

namespace common {

int waitForAny(std::initializer_list<std::intptr_t> waitables,
               std::optional<std::chrono::milliseconds> timeout) {
    std::vector<HANDLE> handles;
    for (const std::intptr_t waitable : waitables) {
        handles.push_back(eventOf(waitable));
    }
    // A negative timeout is clamped to 0, giving a single poll, and a large one is capped at
    // INFINITE - 1 so a finite timeout never becomes an endless wait; no timeout at all waits
    // forever.
    const DWORD milliseconds =
        timeout ? static_cast<DWORD>(std::clamp<long long>(timeout->count(), 0, INFINITE - 1))
                : INFINITE;
    const DWORD result = ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()),
                                                  handles.data(), FALSE, milliseconds);
    // Timeout, failure and abandoned results all fall outside this range and become kNoneReady.
    if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + handles.size()) {
        return static_cast<int>(result - WAIT_OBJECT_0);
    }
    return kNoneReady;
}

} // namespace common
