/*
 * Rate-limits log lines about ignored commands: under one mutex it drops topics older than the
 * window and counts what it holds back, then writes the chosen line only after releasing the lock.
 */
#include "tools/kavrel-bridge/IgnoredCommandLog.h"

#include "tools/kavrel-bridge/Log.h"

namespace kavrel::bridge {

void IgnoredCommandLog::ignored(const std::string& topic, const std::string& text,
                                Clock::time_point now) {
    std::string line;
    {
        std::lock_guard guard(mutex);
        std::erase_if(lastLogged,
                      [now](const auto& entry) { return now - entry.second >= kWindow; });
        // With 20 topics logged in the last 60 s, a 21st new topic is only counted.
        if (lastLogged.count(topic) != 0 || lastLogged.size() >= kTopicsPerWindow) {
            ++heldBack;
            return;
        }
        lastLogged.emplace(topic, now);
        line = "ignored " + text;
        if (heldBack != 0) {
            line += " (and " + std::to_string(heldBack) + " more ignored " +
                    (heldBack == 1 ? "command" : "commands") + " not logged before it)";
            heldBack = 0;
        }
    }
    logLine(line);
}

} // namespace kavrel::bridge
