// A message on the bridge's command subscription, as the broker hands it over:
// the topic and payload parsers and the texts a log line shows of them,
// checked against the command rules written out plainly below.
//
// Input: the topic prefix up to the first LF, the topic up to the next LF,
// then the payload (every remaining byte).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "manager/model/Channels.h"
#include "tools/kavrel-bridge/Log.h"
#include "tools/kavrel-bridge/SwitchCommand.h"

namespace {

using kavrel::bridge::kMaxSwitchPayload;

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// ON, 1, true (any case) switch on; OFF, 0, false switch off; nothing else.
std::optional<bool> expectedPayload(std::string_view payload) {
    const std::string word = lower(payload);
    if (word == "on" || word == "1" || word == "true") {
        return true;
    }
    if (word == "off" || word == "0" || word == "false") {
        return false;
    }
    return std::nullopt;
}

std::vector<std::string_view> levels(std::string_view topic) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = topic.find('/', start);
        out.push_back(topic.substr(start, slash - start));
        if (slash == std::string_view::npos) {
            return out;
        }
        start = slash + 1;
    }
}

// PREFIX "/" ID "/output/" N "/set": ID one or more of a-z 0-9 '-', N one
// digit from 1 to the channel count.
bool isCommandTopic(std::string_view prefix, std::string_view topic) {
    if (topic.size() <= prefix.size() || topic.substr(0, prefix.size()) != prefix ||
        topic[prefix.size()] != '/') {
        return false;
    }
    const std::vector<std::string_view> rest = levels(topic.substr(prefix.size() + 1));
    if (rest.size() != 4 || rest[0].empty() || rest[1] != "output" || rest[3] != "set" ||
        rest[2].size() != 1 || rest[2][0] < '1' || rest[2][0] > '0' + kavrel::kChannelCount) {
        return false;
    }
    for (const char c : rest[0]) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
            return false;
        }
    }
    return true;
}

bool hasControl(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        if (byte == 0xC2 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\n');
    if (first == std::string_view::npos) {
        return 0;
    }
    const std::size_t second = input.find('\n', first + 1);
    if (second == std::string_view::npos) {
        return 0;
    }
    const std::string_view prefix = input.substr(0, first);
    const std::string_view topic = input.substr(first + 1, second - first - 1);
    const std::string_view payload = input.substr(second + 1);

    const std::optional<bool> on = kavrel::bridge::parseSwitchPayload(payload);
    FUZZ_EXPECT(on ==
                (payload.size() <= kMaxSwitchPayload ? expectedPayload(payload) : std::nullopt));

    std::string problem;
    const auto command = kavrel::bridge::parseSwitchTopic(prefix, topic, &problem);
    FUZZ_EXPECT(command.has_value() == isCommandTopic(prefix, topic));
    if (command) {
        FUZZ_EXPECT(std::string(prefix) + "/" + command->moduleId + "/output/" +
                        std::to_string(command->channel) + "/set" ==
                    topic);
    } else {
        FUZZ_EXPECT(!problem.empty());
        FUZZ_EXPECT(!hasControl(problem));
    }

    // What a log line shows of outside bytes: bounded, printable ASCII.
    for (const std::string_view text : {topic, payload}) {
        const std::string shown = kavrel::bridge::printablePayload(text);
        FUZZ_EXPECT(shown.size() <= 32 * 4 + 3);
        for (const char c : shown) {
            FUZZ_EXPECT(c >= 0x20 && c < 0x7F);
        }
        const std::string clean = kavrel::bridge::printableText(text);
        FUZZ_EXPECT(!hasControl(clean));
        FUZZ_EXPECT(clean.size() <= text.size());
        FUZZ_EXPECT(hasControl(text) || clean == text);
    }
    return 0;
}
