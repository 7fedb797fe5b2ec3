#pragma once

#include <chrono>
#include <cstdint>

// Library internals that tests and tools built with the static library may
// use. Nothing here is exported from the shared library.
namespace addp::internal {

// The waits of the library. Handles copy them when they are opened; the
// defaults are the protocol's own.
struct Timings {
    std::chrono::milliseconds queryTimeout{5000};
    std::chrono::milliseconds commandTimeout{30000};
    std::uint32_t syncSearchQuietMs = 5000;
    std::uint32_t syncSearchTotalMs = 60000;
};

// Replaces the waits for handles opened from now on (tests shorten them).
void setTimings(const Timings& timings);
Timings timings();

} // namespace addp::internal
