/*
 * Turns broker commands into switch requests: parseSwitchTopic() checks a PREFIX/ID/output/N/set
 * topic and takes the module id and output number from it, and parseSwitchPayload() reads the
 * on/off value. printablePayload() makes untrusted bytes fit for a log line.
 */
#include "tools/kavrel-bridge/SwitchCommand.h"

#include <cstdio>

#include "manager/model/Channels.h"

namespace kavrel::bridge {

namespace {

// Folds only ASCII A–Z in `text`; `lower` must already be lower case, so "On" matches "on" but
// "ON" does not match "On".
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
    // The length is checked before any comparison, so a payload over 16 bytes is never scanned.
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

std::optional<SwitchCommand> parseSwitchTopic(std::string_view prefix, std::string_view topic,
                                              std::string* problem) {
    auto refuse = [problem](const std::string& why) {
        if (problem) {
            *problem = why;
        }
        return std::nullopt;
    };
    const std::string shape = "not PREFIX/ID/output/N/set";
    // Example: prefix "kavrel" takes "kavrel/pump-2/output/3/set"; it refuses "kavrel", "kavrel/"
    // and "kavrelx/…".
    if (topic.size() <= prefix.size() + 1 || topic.substr(0, prefix.size()) != prefix ||
        topic[prefix.size()] != '/') {
        return refuse(shape);
    }
    const std::string_view rest = topic.substr(prefix.size() + 1);
    constexpr std::string_view kMiddle = "/output/";
    constexpr std::string_view kEnd = "/set";
    // The first "/output/" marks where the id ends.
    const std::size_t middle = rest.find(kMiddle);
    if (middle == std::string_view::npos || rest.size() < kEnd.size() ||
        rest.substr(rest.size() - kEnd.size()) != kEnd ||
        middle + kMiddle.size() > rest.size() - kEnd.size()) {
        return refuse(shape);
    }
    const std::string_view id = rest.substr(0, middle);
    // Example: rest "pump-2/output/3/set" (19 bytes) has middle 6, so the channel starts at 14 and
    // is 19 − 4 − 6 − 8 = 1 byte long: "3".
    const std::string_view channel =
        rest.substr(middle + kMiddle.size(), rest.size() - kEnd.size() - middle - kMiddle.size());
    if (id.empty() || id.find('/') != std::string_view::npos ||
        channel.find('/') != std::string_view::npos) {
        return refuse(shape);
    }
    static_assert(kChannelCount <= 9, "a channel is one digit");
    // Only a single digit from '1' up to the channel count passes; "0", "10" and "" are refused.
    if (channel.size() != 1 || channel[0] < '1' || channel[0] > '0' + kChannelCount) {
        return refuse("there is no output '" + printablePayload(channel) + "' (outputs are 1 to " +
                      std::to_string(kChannelCount) + ")");
    }
    for (const char c : id) {
        if (!isIdCharacter(c)) {
            return refuse("a module id holds only a-z, 0-9 and '-'");
        }
    }
    // The topic carries no on/off state, so `on` stays false here.
    return SwitchCommand{std::string(id), channel[0] - '0', false};
}

std::string printablePayload(std::string_view payload) {
    constexpr std::size_t kShown = 32;
    std::string out;
    for (std::size_t i = 0; i < payload.size() && i < kShown; ++i) {
        const auto byte = static_cast<unsigned char>(payload[i]);
        // A backslash is escaped too, so a payload holding the text "\x41" cannot pass for an
        // escape; byte 0x0A becomes "\x0A".
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += static_cast<char>(byte);
        } else {
            char escaped[8];
            // Four characters plus the NUL fit in the 8-byte buffer.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    // Payloads over 32 bytes show their first 32 followed by "...".
    if (payload.size() > kShown) {
        out += "...";
    }
    return out;
}

} // namespace kavrel::bridge
