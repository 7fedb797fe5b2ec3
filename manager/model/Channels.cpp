/*
 * Converts a module's channel states between three forms: the per-channel value array, one byte
 * with a bit per channel, and a text of '0' and '1'. Only the value 1 counts as on.
 */
#include "manager/model/Channels.h"

namespace kavrel {

std::uint8_t channelBits(const ChannelValues& values) {
    std::uint8_t bits = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // {1,0,0,1,0} sets bits 0 and 3, giving 9; a 2 or -1 stays off.
        if (values[i] == 1) {
            bits = static_cast<std::uint8_t>(bits | (1u << i));
        }
    }
    return bits;
}

ChannelValues channelValues(std::uint8_t bits) {
    ChannelValues values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Only the low kChannelCount bits are read, so 0xE9 yields {1,0,0,1,0}.
        values[i] = (bits >> i) & 1;
    }
    return values;
}

std::string channelText(const ChannelValues& values) {
    std::string text;
    for (const int value : values) {
        text += value == 1 ? '1' : '0';
    }
    return text;
}

std::optional<ChannelValues> parseChannelText(std::string_view text) {
    ChannelValues values{};
    if (text.size() != values.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Any other character rejects the whole text rather than reading as off.
        if (text[i] != '0' && text[i] != '1') {
            return std::nullopt;
        }
        values[i] = text[i] == '1' ? 1 : 0;
    }
    return values;
}

} // namespace kavrel
