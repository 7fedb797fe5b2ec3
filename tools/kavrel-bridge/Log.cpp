#include "tools/kavrel-bridge/Log.h"

#include <cstdio>
#include <mutex>

namespace kavrel::bridge {

void logLine(const std::string& text) {
    static std::mutex mutex;
    std::lock_guard guard(mutex);
    std::fprintf(stderr, "kavrel-bridge: %s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace kavrel::bridge
