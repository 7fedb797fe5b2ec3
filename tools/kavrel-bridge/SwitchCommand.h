#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kavrel::bridge {

// One request from the broker to switch one output of one module.
struct SwitchCommand {
    std::string moduleId;
    int channel = 0; // 1..kChannelCount
    bool on = false;
};

// Payloads longer than this are refused unread: the broker's input is untrusted.
inline constexpr std::size_t kMaxSwitchPayload = 16;

// "ON"/"OFF" in any case, "1"/"0", "true"/"false" in any case; nothing else
// (no blanks, no line end).
std::optional<bool> parseSwitchPayload(std::string_view payload);

// The module id and channel of PREFIX/ID/output/N/set; nothing for any other
// topic, with what is wrong with it in `problem` when given.
std::optional<SwitchCommand> parseSwitchTopic(std::string_view prefix, std::string_view topic,
                                              std::string* problem = nullptr);

// A payload as it may go into a log line: at most 32 bytes, anything but
// printable ASCII as \xNN.
std::string printablePayload(std::string_view payload);

} // namespace kavrel::bridge
