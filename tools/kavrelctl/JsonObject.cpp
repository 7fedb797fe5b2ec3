/*
 * Builds one JSON object as text by appending "key":value members, comma-separated, to a single
 * string; each add overload formats its value and hands it to member, and each returns the object
 * so calls chain. Every string goes through quoted, which turns the Windows-1252 bytes of the
 * module list into UTF-8 inside a JSON string literal.
 */
#include "tools/kavrelctl/JsonObject.h"

#include "common/windows1252.h"

#include <cstdio>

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
        } else {
            // Every other byte, 0x80 to 0xFF included, is mapped through the code page to a
            // Unicode code point and written as UTF-8.
            cp1252::appendUtf8(out, cp1252::toUnicode(c));
        }
    }
    return out + "\"";
}

JsonObject& JsonObject::member(const std::string& key, const std::string& json) {
    // The comma goes in only once a member exists, so the first member has none and text() yields
    // {} for an empty object.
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
        // Any nonzero channel value is written as 1 and zero as 0.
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
