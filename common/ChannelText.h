/*
 * Converts between a 5-bit channel mask and its five-character text form, where bit i maps to
 * character i. Bits above the fifth are dropped when writing the text.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavrel::tools {

// Five channels as text: '0' or '1' each, channel 1 first ("10010": 1 and 4 on).
inline std::string channelText(std::uint8_t bits) {
    std::string text(5, '0');
    for (int i = 0; i < 5; ++i) {
        if (bits & (1u << i)) {
            text[static_cast<std::size_t>(i)] = '1';
        }
    }
    return text;
}

// The inverse of channelText: it takes exactly five '0'/'1' characters, so "10010" gives 0x09. Any
// other length or character gives nullopt.
inline std::optional<std::uint8_t> parseChannelText(std::string_view text) {
    if (text.size() != 5) {
        return std::nullopt;
    }
    std::uint8_t bits = 0;
    for (int i = 0; i < 5; ++i) {
        const char c = text[static_cast<std::size_t>(i)];
        if (c == '1') {
            bits = static_cast<std::uint8_t>(bits | (1u << i));
        } else if (c != '0') {
            return std::nullopt;
        }
    }
    return bits;
}

} // namespace kavrel::tools
