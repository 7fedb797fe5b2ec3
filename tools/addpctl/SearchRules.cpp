/*
 * Turns the --quiet-ms and --timeout-ms values into SearchRules and works out when a discovery
 * ends. kNoLimitMs stands for no limit. Leaving out --timeout-ms brings in both the 60000 ms total
 * and the 5000 ms wait for a first answer. end() takes the earliest limit that applies, so the end
 * moves whenever a new answer comes in.
 */
#include "tools/addpctl/SearchRules.h"

#include "tools/addpctl/Arguments.h"

#include <algorithm>

namespace addpctl {

namespace {

// Without --timeout-ms: a network where nothing answers is known soon, while
// a search that keeps hearing devices runs on its quiet period up to the
// overall limit.
constexpr SearchRules::Duration kDefaultFirstAnswer{5000};
constexpr SearchRules::Duration kDefaultTotal{60000};

std::optional<SearchRules::Duration> limit(std::uint32_t ms) {
    if (ms == kNoLimitMs) {
        return std::nullopt;
    }
    return SearchRules::Duration(ms);
}

} // namespace

std::optional<SearchRules> SearchRules::fromOptions(std::uint32_t quietMs,
                                                    std::optional<std::uint32_t> totalMs,
                                                    std::string* error) {
    // totalMs == 0u holds only when a total was given and is 0; an absent total passes.
    if (quietMs == 0 || totalMs == 0u) {
        *error = "--quiet-ms and --timeout-ms must be above 0";
        return std::nullopt;
    }
    if (quietMs == kNoLimitMs && totalMs == kNoLimitMs) {
        *error = "--quiet-ms and --timeout-ms cannot both be without limit";
        return std::nullopt;
    }
    SearchRules rules;
    rules.quiet = limit(quietMs);
    if (totalMs) {
        rules.total = limit(*totalMs);
    } else {
        rules.total = kDefaultTotal;
        rules.firstAnswer = kDefaultFirstAnswer;
    }
    return rules;
}

std::optional<SearchRules::Clock::time_point>
SearchRules::end(Clock::time_point start, std::optional<Clock::time_point> lastAnswer) const {
    std::optional<Clock::time_point> end;
    auto atMost = [&end](Clock::time_point moment) { end = end ? std::min(*end, moment) : moment; };
    if (total) {
        atMost(start + *total);
    }
    if (!lastAnswer && firstAnswer) {
        atMost(start + *firstAnswer);
    }
    // Example: quiet 5000 and total 60000, last answer 12 s after the start: the end is the
    // earlier of 60 s and 17 s, so 17 s.
    if (lastAnswer && quiet) {
        atMost(*lastAnswer + *quiet);
    }
    return end;
}

} // namespace addpctl
