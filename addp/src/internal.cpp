/*
 * Holds process-wide library settings (waits, search buffer sizes and injected faults) in
 * function-local statics that are built on first use and guarded by one mutex. Setters replace a
 * whole struct and getters return a copy under that lock, so a reader never sees a half-written
 * struct. The faults namespace reads the same Faults value, and nextError counts down a fault's
 * `after` before it starts returning the error. searchFigures reads a handle's figures only when
 * HandleRef finds the handle open.
 */
#include "addp/src/internal.h"

#include "addp/src/faults.h"
#include "addp/src/handle.h"
#include "addp/src/registry.h"

#include <mutex>
#include <system_error>

namespace addp::internal {

namespace {

// A single mutex serves all three settings, so any setter and any getter exclude one another.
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

Faults& currentFaults() {
    static Faults current;
    return current;
}

// The error the next call under `fault` fails with, counting the calls let through.
int nextError(Fault Faults::*which) {
    // The decrement happens under the lock, so concurrent calls each use up exactly one pass. For
    // example, with after = 2, the first two calls return 0 and every later call returns the
    // error.
    std::lock_guard guard(settingsMutex());
    Fault& fault = currentFaults().*which;
    if (fault.error == 0) {
        return 0;
    }
    if (fault.after > 0) {
        --fault.after;
        return 0;
    }
    return fault.error;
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

void setFaults(const Faults& faults) {
    std::lock_guard guard(settingsMutex());
    currentFaults() = faults;
}

bool searchFigures(ADDPHandle* handle, SearchFigures& figures) {
    HandleRef ref(handle);
    if (!ref) {
        return false;
    }
    // `figures` is written only on this path, so a caller's struct is left untouched when the
    // handle is not open.
    figures = ref->figures.snapshot();
    return true;
}

} // namespace addp::internal

namespace addp::faults {

bool hideInterfaces() {
    std::lock_guard guard(internal::settingsMutex());
    return internal::currentFaults().no_interfaces;
}

int nextSocketError() {
    return internal::nextError(&internal::Faults::sockets);
}

void checkThreadStart() {
    if (const int error = internal::nextError(&internal::Faults::threads)) {
        // The errno value is turned into std::system_error in the generic category, the same
        // exception type std::thread throws when it fails to start.
        throw std::system_error(error, std::generic_category());
    }
}

int nextWaitError() {
    return internal::nextError(&internal::Faults::waits);
}

} // namespace addp::faults
