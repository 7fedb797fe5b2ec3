#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavrel {

// A module has this many inputs and as many outputs. Every loop, array,
// frame mask and message about channels is sized from here.
inline constexpr int kChannelCount = 5;

// One value per channel, channel 1 first: 1 on, 0 off. A value counts as on
// only when it is exactly 1.
using ChannelValues = std::array<int, kChannelCount>;

// The channels as the bits of one byte, bit 0 for channel 1: how the module's
// frames carry them and the simulator keeps them.
static_assert(kChannelCount <= 8, "one byte carries every channel");
inline constexpr std::uint8_t kChannelBits = static_cast<std::uint8_t>((1u << kChannelCount) - 1);

// Bit n-1 set where channel n is exactly 1.
std::uint8_t channelBits(const ChannelValues& values);
// Channel n := bit n-1; bits beyond the channels are ignored.
ChannelValues channelValues(std::uint8_t bits);

// "10010": '1' where a channel is on, channel 1 first.
std::string channelText(const ChannelValues& values);
// The values of a text of exactly kChannelCount characters '0' or '1'.
std::optional<ChannelValues> parseChannelText(std::string_view text);

} // namespace kavrel
