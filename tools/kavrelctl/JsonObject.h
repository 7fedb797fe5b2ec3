#pragma once

#include <array>
#include <string>
#include <vector>

// One JSON object written on one line, its members in the order they are
// added. Texts are taken as the module list holds them (Windows-1252 bytes)
// and written as UTF-8.
class JsonObject {
public:
    JsonObject& add(const std::string& key, const std::string& text);
    JsonObject& add(const std::string& key, const char* text);
    JsonObject& add(const std::string& key, long long number);
    JsonObject& add(const std::string& key, bool value);
    JsonObject& add(const std::string& key, const std::array<int, 5>& channels);
    JsonObject& add(const std::string& key, const std::vector<std::string>& texts);
    JsonObject& add(const std::string& key, const std::vector<JsonObject>& objects);
    JsonObject& addNull(const std::string& key);

    std::string text() const { return "{" + members + "}"; }

    // The text as a JSON string literal, quotes included.
    static std::string quoted(const std::string& windows1252);

private:
    JsonObject& member(const std::string& key, const std::string& json);
    std::string members;
};
