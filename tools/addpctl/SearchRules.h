#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace addpctl {

// When a discovery ends: after a quiet period without answers, at a total
// limit in any case, and, unless the caller set the total, soon when nobody
// answers at all.
struct SearchRules {
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    // Measured from the last answer; none: answers never end the search.
    std::optional<Duration> quiet;
    // Measured from the start; none: no overall limit.
    std::optional<Duration> total;
    // Measured from the start, while no answer has come; none: only `total` applies.
    std::optional<Duration> firstAnswer;

    // From --quiet-ms and --timeout-ms (absent: the defaults); nothing, and
    // why in `error`, when they cannot go together.
    static std::optional<SearchRules>
    fromOptions(std::uint32_t quietMs, std::optional<std::uint32_t> totalMs, std::string* error);

    // The moment the search ends, or none while nothing limits it.
    std::optional<Clock::time_point> end(Clock::time_point start,
                                         std::optional<Clock::time_point> lastAnswer) const;
};

} // namespace addpctl
