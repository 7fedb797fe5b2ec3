#pragma once

#include <string>
#include <string_view>

namespace kavrel::bridge {

// The list file holds Windows-1252 bytes; MQTT topics and JSON want UTF-8. The
// five bytes the code page leaves undefined become the C1 control of the same
// value, as the desktop programs read them.
std::string cp1252ToUtf8(std::string_view bytes);

// The id of a module in topics: its name with accents dropped, every other run
// of characters outside a-z and 0-9 turned into one '-', lowercase, no '-' at
// either end. Empty when nothing of the name is left.
std::string slugOf(std::string_view cp1252Name);

// JSON string literal (quotes included) of a UTF-8 text.
std::string jsonString(std::string_view utf8);

} // namespace kavrel::bridge
