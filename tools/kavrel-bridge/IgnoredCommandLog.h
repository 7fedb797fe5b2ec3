#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace kavrel::bridge {

// Log lines about command messages the bridge did not carry out, held to at
// most one per topic per window and to a few topics per window in all, so
// that no flood of messages, on one topic or on thousands, floods the log.
// What it holds back is counted and told in the next line it writes.
class IgnoredCommandLog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kWindow{60};
    static constexpr std::size_t kTopicsPerWindow = 20;

    // Logs "ignored TEXT" about `topic` unless held back.
    void ignored(const std::string& topic, const std::string& text,
                 Clock::time_point now = Clock::now());

private:
    std::mutex mutex;
    std::map<std::string, Clock::time_point> lastLogged; // topics logged within the window
    unsigned long heldBack = 0;
};

} // namespace kavrel::bridge
