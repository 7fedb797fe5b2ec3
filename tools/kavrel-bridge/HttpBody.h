#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kavrel::bridge {

// A JSON object whose members are strings or true/false, as the page and
// scripts send them: {"on":true}, {"name":"anna","password":"..."}. Nothing
// else is read: numbers, null, nesting, a repeated member, text after the
// object, invalid UTF-8 or a \u0000 escape are all refused.
using FlatJson = std::map<std::string, std::variant<std::string, bool>>;
std::optional<FlatJson> parseFlatJson(std::string_view text);

// {"on":true} or {"on":false} and nothing more.
std::optional<bool> parseSwitchBody(std::string_view text);

// Base64 as HTTP Basic credentials carry it (padding required).
std::optional<std::string> decodeBase64(std::string_view text);

} // namespace kavrel::bridge
