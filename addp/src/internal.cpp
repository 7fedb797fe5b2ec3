#include "addp/src/internal.h"

#include "addp/src/handle.h"
#include "addp/src/registry.h"

#include <mutex>

namespace addp::internal {

namespace {

std::mutex& settingsMutex() {
    static std::mutex mutex;
    return mutex;
}

Timings& currentTimings() {
    static Timings current;
    return current;
}

Buffers& currentBuffers() {
    static Buffers current;
    return current;
}

} // namespace

void setTimings(const Timings& timings) {
    std::lock_guard guard(settingsMutex());
    currentTimings() = timings;
}

Timings timings() {
    std::lock_guard guard(settingsMutex());
    return currentTimings();
}

void setBuffers(const Buffers& buffers) {
    std::lock_guard guard(settingsMutex());
    currentBuffers() = buffers;
}

Buffers buffers() {
    std::lock_guard guard(settingsMutex());
    return currentBuffers();
}

bool searchFigures(ADDPHandle* handle, SearchFigures& figures) {
    HandleRef ref(handle);
    if (!ref) {
        return false;
    }
    figures = ref->figures.snapshot();
    return true;
}

} // namespace addp::internal
