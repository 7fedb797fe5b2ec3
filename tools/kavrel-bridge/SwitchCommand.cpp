#include "tools/kavrel-bridge/SwitchCommand.h"

#include <cstdio>

#include "manager/model/Channels.h"

namespace kavrel::bridge {

namespace {

bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

bool isIdCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

} // namespace

std::optional<bool> parseSwitchPayload(std::string_view payload) {
    if (payload.size() > kMaxSwitchPayload) {
        return std::nullopt;
    }
    if (equalsIgnoringCase(payload, "on") || payload == "1" ||
        equalsIgnoringCase(payload, "true")) {
        return true;
    }
    if (equalsIgnoringCase(payload, "off") || payload == "0" ||
        equalsIgnoringCase(payload, "false")) {
        return false;
    }
    return std::nullopt;
}

std::optional<SwitchCommand> parseSwitchTopic(std::string_view prefix, std::string_view topic) {
    if (topic.size() <= prefix.size() + 1 || topic.substr(0, prefix.size()) != prefix ||
        topic[prefix.size()] != '/') {
        return std::nullopt;
    }
    std::string_view rest = topic.substr(prefix.size() + 1);
    constexpr std::string_view kMiddle = "/output/";
    constexpr std::string_view kEnd = "/set";
    // ID "/output/" N "/set", N a single digit.
    const std::size_t tail = kMiddle.size() + 1 + kEnd.size();
    if (rest.size() <= tail) {
        return std::nullopt;
    }
    const std::string_view id = rest.substr(0, rest.size() - tail);
    const std::string_view after = rest.substr(id.size());
    if (after.substr(0, kMiddle.size()) != kMiddle || after.substr(kMiddle.size() + 1) != kEnd) {
        return std::nullopt;
    }
    const char digit = after[kMiddle.size()];
    static_assert(kChannelCount <= 9, "a channel is one digit");
    if (digit < '1' || digit > '0' + kChannelCount) {
        return std::nullopt;
    }
    for (const char c : id) {
        if (!isIdCharacter(c)) {
            return std::nullopt;
        }
    }
    return SwitchCommand{std::string(id), digit - '0', false};
}

std::string printablePayload(std::string_view payload) {
    constexpr std::size_t kShown = 32;
    std::string out;
    for (std::size_t i = 0; i < payload.size() && i < kShown; ++i) {
        const auto byte = static_cast<unsigned char>(payload[i]);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    if (payload.size() > kShown) {
        out += "...";
    }
    return out;
}

} // namespace kavrel::bridge
