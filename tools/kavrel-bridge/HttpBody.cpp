/*
 * Parses the small request bodies the HTTP side accepts, and the credentials of Basic
 * authorization. A Reader walks a string_view with one cursor and skips whitespace before each
 * token. parseFlatJson drives it over one object whose members are strings or true/false, and
 * parseSwitchBody narrows that to {"on":bool}. String values are unescaped, escapes become UTF-8,
 * and the result is checked as a whole, so invalid UTF-8 is refused. decodeBase64 stands apart and
 * uses no Reader.
 */
#include "tools/kavrel-bridge/HttpBody.h"

#include <cstdint>

namespace kavrel::bridge {

namespace {

// A body with more members than this is refused, which bounds the map it can build.
constexpr std::size_t kMaxMembers = 8;

class Reader {
public:
    explicit Reader(std::string_view t) : text(t) {}

    // Skips JSON whitespace; every token reader calls it first, so blanks between tokens never
    // matter.
    void blanks() {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
            ++at;
        }
    }
    bool take(char c) {
        blanks();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    // Matches the literal text only; the caller's next take checks what follows, so "truex" fails
    // there.
    bool takeWord(std::string_view word) {
        blanks();
        if (text.substr(at, word.size()) == word) {
            at += word.size();
            return true;
        }
        return false;
    }
    // True when only whitespace is left; this is how text after the closing brace is refused.
    bool done() {
        blanks();
        return at == text.size();
    }

    std::optional<std::string> string() {
        if (!take('"')) {
            return std::nullopt;
        }
        std::string out;
        while (at < text.size()) {
            const auto c = static_cast<unsigned char>(text[at++]);
            if (c == '"') {
                return validUtf8(out) ? std::optional(out) : std::nullopt;
            }
            if (c < 0x20) {
                return std::nullopt;
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at >= text.size()) {
                return std::nullopt;
            }
            const char e = text[at++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
                if (!escapedCodePoint(out)) {
                    return std::nullopt;
                }
                break;
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

private:
    // Reads exactly four hex digits of either case into a value from 0 to 0xFFFF; having fewer
    // than four characters left, or meeting any other character, fails.
    std::optional<std::uint32_t> hex4() {
        if (at + 4 > text.size()) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text[at++];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return value;
    }

    bool escapedCodePoint(std::string& out) {
        auto unit = hex4();
        if (!unit || *unit == 0) {
            return false;
        }
        std::uint32_t code = *unit;
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (!(at + 2 <= text.size() && text[at] == '\\' && text[at + 1] == 'u')) {
                return false;
            }
            at += 2;
            const auto low = hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                return false;
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        appendUtf8(out, code);
        return true;
    }

    // Encodes a code point up to 0x10FFFF in one to four bytes; escapedCodePoint never passes it a
    // surrogate.
    static void appendUtf8(std::string& out, std::uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    // Checks each lead byte, that its continuation bytes exist and start with bits 10, and that
    // the decoded value is not overlong, not above 0x10FFFF and not a surrogate. For example, C0
    // 80 decodes to 0, which is below kLeast[1] = 0x80, so it is refused.
    static bool validUtf8(std::string_view s) {
        std::size_t i = 0;
        while (i < s.size()) {
            const auto c = static_cast<unsigned char>(s[i]);
            std::size_t extra = 0;
            std::uint32_t code = 0;
            if (c < 0x80) {
                ++i;
                continue;
            } else if ((c & 0xE0) == 0xC0) {
                extra = 1;
                code = c & 0x1F;
            } else if ((c & 0xF0) == 0xE0) {
                extra = 2;
                code = c & 0x0F;
            } else if ((c & 0xF8) == 0xF0) {
                extra = 3;
                code = c & 0x07;
            } else {
                return false;
            }
            // The last continuation byte sits at i + extra, so that index must lie before the end.
            if (i + extra >= s.size()) {
                return false;
            }
            for (std::size_t k = 1; k <= extra; ++k) {
                const auto d = static_cast<unsigned char>(s[i + k]);
                if ((d & 0xC0) != 0x80) {
                    return false;
                }
                code = (code << 6) | (d & 0x3F);
            }
            static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
            if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                return false;
            }
            i += extra + 1;
        }
        return true;
    }

    std::string_view text;
    // Index of the next unread byte; it only moves forward and never passes text.size().
    std::size_t at = 0;
};

} // namespace

// Accepts "{}" and objects whose members are separated by commas, with no trailing comma. A
// repeated key, a ninth member or anything after the closing brace returns nullopt.
std::optional<FlatJson> parseFlatJson(std::string_view text) {
    Reader in(text);
    if (!in.take('{')) {
        return std::nullopt;
    }
    FlatJson members;
    if (in.take('}')) {
        return in.done() ? std::optional(members) : std::nullopt;
    }
    do {
        auto key = in.string();
        // The size is checked before each member is added, so at most kMaxMembers get in.
        if (!key || !in.take(':') || members.count(*key) != 0 || members.size() >= kMaxMembers) {
            return std::nullopt;
        }
        if (in.takeWord("true")) {
            members.emplace(std::move(*key), true);
        } else if (in.takeWord("false")) {
            members.emplace(std::move(*key), false);
        } else if (auto value = in.string()) {
            members.emplace(std::move(*key), std::move(*value));
        } else {
            return std::nullopt;
        }
    } while (in.take(','));
    if (!in.take('}') || !in.done()) {
        return std::nullopt;
    }
    return members;
}

// Any second member, even an unknown one, makes the body invalid; {"on":"true"} is refused because
// the value must be a JSON boolean.
std::optional<bool> parseSwitchBody(std::string_view text) {
    const auto members = parseFlatJson(text);
    if (!members || members->size() != 1) {
        return std::nullopt;
    }
    const auto on = members->find("on");
    if (on == members->end() || !std::holds_alternative<bool>(on->second)) {
        return std::nullopt;
    }
    return std::get<bool>(on->second);
}

// Decodes each group of four characters into up to three bytes. '=' is accepted only in the third
// or fourth place of the last group, and once one appears the rest of the group must be '='. For
// example, "YWI=" gives 24, 22 and 8 with one pad, so two bytes, "ab"; an empty text gives an
// empty string.
std::optional<std::string> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0 || (v[k] = value(c)) < 0) {
                return std::nullopt;
            }
        }
        // Four 6-bit values make 24 bits; the padding count says how many of the three bytes are
        // real.
        const std::uint32_t bits =
            (static_cast<std::uint32_t>(v[0]) << 18) | (static_cast<std::uint32_t>(v[1]) << 12) |
            (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
        out += static_cast<char>((bits >> 16) & 0xFF);
        if (padding < 2)
            out += static_cast<char>((bits >> 8) & 0xFF);
        if (padding < 1)
            out += static_cast<char>(bits & 0xFF);
    }
    return out;
}

} // namespace kavrel::bridge
