/*
 * Writes whole lines to stderr under one shared lock and rewrites outside text byte by byte,
 * turning control bytes into '?'.
 */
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

std::string printableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            out += '?';
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // C2 followed by 80..9F is a C1 control written in UTF-8; both bytes become one '?'
            // and the index skips the second.
            out += '?'; // U+0080..U+009F
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

} // namespace kavrel::bridge
