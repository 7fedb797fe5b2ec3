#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace common {

// A JSON string literal, quotes included, of UTF-8 text: the quote, the
// backslash and every control character (C0, DEL and C1) escaped, each byte
// that is not UTF-8 replaced by U+FFFD, everything else as it is. JSON is
// UTF-8, and a reader that prints a value should not meet a control.
std::string jsonString(std::string_view utf8);

class JsonArray;

// How members and elements are separated: {"a":1,"b":[1,2]} for machines
// and one-line output, {"a": 1, "b": [1, 2]} where people read it too.
enum class JsonStyle { Compact, Spaced };

// One JSON object, written on one line with its members in the order they
// are added. Texts are UTF-8: convert a code page's bytes first.
class JsonObject {
public:
    explicit JsonObject(JsonStyle chosen = JsonStyle::Compact) : style(chosen) {}

    JsonObject& add(std::string_view key, std::string_view text);
    JsonObject& add(std::string_view key, const char* text) {
        return add(key, std::string_view(text));
    }
    JsonObject& add(std::string_view key, const std::string& text) {
        return add(key, std::string_view(text));
    }
    template <std::integral Number>
    requires(!std::same_as<Number, bool>) JsonObject& add(std::string_view key, Number number) {
        return member(key, std::to_string(number));
    }
    JsonObject& add(std::string_view key, bool value);
    JsonObject& add(std::string_view key, const JsonObject& object);
    JsonObject& add(std::string_view key, const JsonArray& array);
    JsonObject& addNull(std::string_view key);

    std::string text() const { return "{" + members + "}"; }

private:
    JsonObject& member(std::string_view key, const std::string& json);

    JsonStyle style;
    std::string members;
};

// One JSON array, in the same style.
class JsonArray {
public:
    explicit JsonArray(JsonStyle chosen = JsonStyle::Compact) : style(chosen) {}

    JsonArray& add(std::string_view text);
    JsonArray& add(const char* text) { return add(std::string_view(text)); }
    JsonArray& add(const std::string& text) { return add(std::string_view(text)); }
    template <std::integral Number>
    requires(!std::same_as<Number, bool>) JsonArray& add(Number number) {
        return element(std::to_string(number));
    }
    JsonArray& add(const JsonObject& object);

    std::string text() const { return "[" + elements + "]"; }

private:
    JsonArray& element(const std::string& json);

    JsonStyle style;
    std::string elements;
};

} // namespace common
