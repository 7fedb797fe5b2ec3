/*
 * Reads the descriptor limit and raises the soft one toward what is needed, never past the hard
 * one.
 */
#include "common/OpenFileLimit.h"

#include <sys/resource.h>

#include <algorithm>

namespace common {

std::optional<std::size_t> openFileLimit(std::size_t needed) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return std::nullopt;
    }
    const auto wanted = static_cast<rlim_t>(needed);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        rlimit raised = limit;
        // With a soft limit of 1024, a hard limit of 4096 and 10000 needed, the soft limit becomes
        // 4096.
        raised.rlim_cur =
            limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        // If the raise is refused, the old limit is what is reported.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    if (limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

} // namespace common
