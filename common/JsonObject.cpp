/*
 * Builds JSON text by appending strings. Members and elements are joined with "," or ", "
 * depending on the style. Nested objects and arrays are embedded through their text(), and every
 * key or string value goes through jsonString for quoting and escaping.
 */
#include "common/JsonObject.h"

#include "common/Utf8.h"

#include <cstdio>

namespace common {

namespace {

// U+FFFD, which stands for each byte that is not UTF-8.
constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";

const char* separator(JsonStyle style) {
    return style == JsonStyle::Spaced ? ", " : ",";
}

} // namespace

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    for (std::size_t at = 0; at < utf8.size();) {
        const Utf8Char c = utf8CharAt(utf8, at);
        if (c.length == 0) {
            out += kReplacementCharacter;
            ++at;
            continue;
        }
        if (c.code == '"' || c.code == '\\') {
            out += '\\';
            out += static_cast<char>(c.code);
        } else if (isControl(c.code)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c.code));
            out += escaped;
        } else {
            // Every other character is copied as its original bytes, so non-ASCII text stays UTF-8
            // rather than being escaped.
            out.append(utf8, at, c.length);
        }
        at += c.length;
    }
    return out + "\"";
}

JsonObject& JsonObject::member(std::string_view key, const std::string& json) {
    // The separator goes in only between members, so the first member has no leading comma.
    if (!members.empty()) {
        members += separator(style);
    }
    members += jsonString(key) + (style == JsonStyle::Spaced ? ": " : ":") + json;
    return *this;
}

JsonObject& JsonObject::add(std::string_view key, std::string_view text) {
    return member(key, jsonString(text));
}

JsonObject& JsonObject::add(std::string_view key, bool value) {
    return member(key, value ? "true" : "false");
}

JsonObject& JsonObject::add(std::string_view key, const JsonObject& object) {
    return member(key, object.text());
}

JsonObject& JsonObject::add(std::string_view key, const JsonArray& array) {
    return member(key, array.text());
}

JsonObject& JsonObject::addNull(std::string_view key) {
    return member(key, "null");
}

JsonArray& JsonArray::element(const std::string& json) {
    // As with members, the separator comes only before the second and later elements.
    if (!elements.empty()) {
        elements += separator(style);
    }
    elements += json;
    return *this;
}

JsonArray& JsonArray::add(std::string_view text) {
    return element(jsonString(text));
}

JsonArray& JsonArray::add(const JsonObject& object) {
    return element(object.text());
}

} // namespace common
