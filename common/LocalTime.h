#pragma once

#include <ctime>

namespace common {

// A moment in the local time zone: its calendar fields and how far the zone
// is from UTC then, in seconds east.
struct LocalTime {
    std::tm fields{};
    long offsetSeconds = 0;
};

LocalTime localTime(std::time_t when);

} // namespace common
