#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

// One entry of a tool's --help list: `left` (a command or an option with its
// words, indented as it is to stand), then `help` (lines separated by '\n')
// from `column` on: on the same line when `left` leaves at least one blank
// before it, else from the next line. Ends with a line end.
std::string helpEntry(std::string_view left, std::string_view help, std::size_t column);

} // namespace common
