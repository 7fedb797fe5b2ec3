#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Reading UTF-8 that comes from outside (file names, option values, texts
// converted from a code page) and showing it where a control character would
// act instead of being seen: a terminal, a log line, one column of a table.
namespace common {

// One character of UTF-8 text: its code point and how many bytes it takes.
// `length` 0: the byte at that place starts no valid sequence (a stray
// continuation byte, a cut, overlong or surrogate sequence, or a value past
// U+10FFFF).
struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 0;
};

constexpr Utf8Char utf8CharAt(std::string_view text, std::size_t at) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return {};
    }
    if (text.size() - at < length) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return {};
        }
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {};
    }
    return {code, length};
}

// C0 controls (tab and line ends included), DEL and the C1 controls.
constexpr bool isControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// `text` as it may be shown: every control character, of one byte or as a
// UTF-8 sequence, becomes '?', and so does a byte 0x80..0x9F outside a valid
// sequence (a terminal of 8-bit code would take it for a C1 control). Other
// bytes stay as given, so a name in another code page still reads right
// where that code page is shown.
inline std::string shownText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = utf8CharAt(text, at);
        if (c.length == 0) {
            const auto lone = static_cast<unsigned char>(text[at]);
            shown += isControl(lone) ? '?' : text[at];
            ++at;
            continue;
        }
        if (isControl(c.code)) {
            shown += '?';
        } else {
            shown.append(text, at, c.length);
        }
        at += c.length;
    }
    return shown;
}

} // namespace common
