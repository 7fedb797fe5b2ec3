/*
 * Holds the library's process-wide Timings in function-local statics made on first use; setTimings
 * replaces them and timings returns a copy, both under one mutex.
 */
#include "internal.h"

#include <mutex>

namespace addp::internal {

namespace {

std::mutex& timingsMutex() {
    static std::mutex mutex;
    return mutex;
}

Timings& currentTimings() {
    static Timings current;
    return current;
}

} // namespace

void setTimings(const Timings& timings) {
    std::lock_guard guard(timingsMutex());
    currentTimings() = timings;
}

Timings timings() {
    std::lock_guard guard(timingsMutex());
    return currentTimings();
}

} // namespace addp::internal
