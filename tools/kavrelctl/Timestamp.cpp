/*
 * Formats a time point as local ISO 8601 text. It splits the time into whole seconds and leftover
 * milliseconds, formats the seconds with strftime on the fields from common::localTime, and
 * appends the UTC offset as ±HH:MM.
 */
#include "tools/kavrelctl/Timestamp.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/LocalTime.h"

namespace kavrelctl {

std::string isoTimestamp(std::chrono::system_clock::time_point when) {
    const auto sinceEpoch = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
    const std::time_t t = static_cast<std::time_t>(seconds.count());
    const common::LocalTime local = common::localTime(t);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local.fields);
    // The offset in whole minutes; for example -19800 seconds gives -330, printed through labs as
    // "-05:30".
    const long offset = local.offsetSeconds / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", date, static_cast<int>(millis),
                  offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
    return text;
}

} // namespace kavrelctl
