#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace common {

// A TCP or UDP port as a command line gives it: decimal digits only (no sign,
// no blank), 1 to 65535.
inline std::optional<std::uint16_t> parsePort(std::string_view text) {
    if (text.empty() || text.size() > 5) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace common
