// The bodies and credentials the bridge's web face reads from any client: a
// flat JSON object of strings and booleans, the switch body, and Basic
// credentials' base64.
//
// Input: one byte choosing the reader (its low two bits: flat object, switch
// body, base64), then the text.
#include <string>
#include <string_view>

#include "fuzz/FuzzTarget.h"
#include "tools/kavrel-bridge/HttpBody.h"

namespace {

using namespace kavrel::bridge;

// Only the byte pattern is checked: the lead byte sets the sequence length, and each following
// byte must have the form 10xxxxxx. An embedded NUL fails at once.
bool validUtf8WithoutNul(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == 0) {
            return false;
        }
        // For example, 0xE2 has top bits 1110, so it starts a three-byte sequence. A stray
        // continuation byte 0x80..0xBF, or 0xF8 and above, gets length 0 and fails.
        const std::size_t length = c < 0x80         ? 1
                                   : (c >> 5) == 6  ? 2
                                   : (c >> 4) == 14 ? 3
                                   : (c >> 3) == 30 ? 4
                                                    : 0;
        // A sequence cut off by the end of the string fails.
        if (length == 0 || i + length > s.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte only selects the reader; the text is the rest of the input and may be empty.
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    // Value 3 also goes to the flat-object reader, so every selector byte is used.
    switch (data[0] & 3) {
    case 0:
    case 3:
        if (const auto members = parseFlatJson(text)) {
            FUZZ_EXPECT(members->size() <= 8);
            for (const auto& [key, value] : *members) {
                FUZZ_EXPECT(validUtf8WithoutNul(key));
                if (const auto* s = std::get_if<std::string>(&value)) {
                    FUZZ_EXPECT(validUtf8WithoutNul(*s));
                    FUZZ_EXPECT(s->size() <= text.size());
                }
            }
        }
        break;
    case 1:
        // A switch body that parses must also read as a flat object with exactly one member, "on",
        // holding the same boolean.
        if (const auto on = parseSwitchBody(text)) {
            const auto members = parseFlatJson(text);
            FUZZ_EXPECT(members && members->size() == 1 && members->count("on") == 1);
            FUZZ_EXPECT(std::get<bool>(members->at("on")) == *on);
        }
        break;
    case 2:
        if (const auto decoded = decodeBase64(text)) {
            // Accepted base64 comes in groups of four characters of three bytes each, less the
            // padding. For example, "YWI=" has length 4 and padding 1, so it decodes to 4 / 4 * 3
            // - 1 = 2 bytes.
            FUZZ_EXPECT(text.size() % 4 == 0);
            // "==" is tested first so that two padding characters are not counted as one.
            const std::size_t padding = text.size() >= 2 && text.substr(text.size() - 2) == "=="
                                            ? 2
                                            : (!text.empty() && text.back() == '=' ? 1 : 0);
            FUZZ_EXPECT(decoded->size() == text.size() / 4 * 3 - padding);
        }
        break;
    }
    return 0;
}
