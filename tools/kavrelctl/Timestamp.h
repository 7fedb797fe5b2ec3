#pragma once

#include <chrono>
#include <string>

namespace kavrelctl {

// The time as ISO 8601 local time with milliseconds and the offset from UTC:
// "2026-12-13T22:40:01.123+01:00".
std::string isoTimestamp(std::chrono::system_clock::time_point when);

} // namespace kavrelctl
