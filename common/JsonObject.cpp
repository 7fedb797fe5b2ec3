#include "common/JsonObject.h"

#include <cstdio>

namespace common {

namespace {

const char* separator(JsonStyle style) {
    return style == JsonStyle::Spaced ? ", " : ",";
}

} // namespace

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

JsonObject& JsonObject::member(std::string_view key, const std::string& json) {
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
