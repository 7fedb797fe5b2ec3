#include "JsonObject.h"

#include <cstdio>

namespace {

// Windows-1252 0x80..0x9F as Unicode; 0 where the code page has no character.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string JsonObject::quoted(const std::string& windows1252) {
    std::string out = "\"";
    for (const char byte : windows1252) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else if (c >= 0x80 && c < 0xA0) {
            const char16_t mapped = kHighControls[c - 0x80];
            appendUtf8(out, mapped ? mapped : U'\uFFFD');
        } else {
            appendUtf8(out, c);
        }
    }
    return out + "\"";
}

JsonObject& JsonObject::member(const std::string& key, const std::string& json) {
    members += (members.empty() ? "" : ",") + quoted(key) + ":" + json;
    return *this;
}

JsonObject& JsonObject::add(const std::string& key, const std::string& text) {
    return member(key, quoted(text));
}

JsonObject& JsonObject::add(const std::string& key, const char* text) {
    return member(key, quoted(text));
}

JsonObject& JsonObject::add(const std::string& key, long long number) {
    return member(key, std::to_string(number));
}

JsonObject& JsonObject::add(const std::string& key, bool value) {
    return member(key, value ? "true" : "false");
}

JsonObject& JsonObject::add(const std::string& key, const std::array<int, 5>& channels) {
    std::string list;
    for (const int v : channels) {
        list += std::string(list.empty() ? "" : ",") + (v ? "1" : "0");
    }
    return member(key, "[" + list + "]");
}

JsonObject& JsonObject::add(const std::string& key, const std::vector<std::string>& texts) {
    std::string list;
    for (const std::string& t : texts) {
        list += (list.empty() ? "" : ",") + quoted(t);
    }
    return member(key, "[" + list + "]");
}

JsonObject& JsonObject::add(const std::string& key, const std::vector<JsonObject>& objects) {
    std::string list;
    for (const JsonObject& o : objects) {
        list += (list.empty() ? "" : ",") + o.text();
    }
    return member(key, "[" + list + "]");
}

JsonObject& JsonObject::addNull(const std::string& key) {
    return member(key, "null");
}
