#pragma once

#include <cstddef>
#include <optional>

namespace common {

// How many descriptors the process may hold at once, first raised toward
// `needed` when it is short of it and the hard limit allows; nothing when
// no such limit applies (it is unlimited, or cannot be learnt, or, on
// Windows, sockets and handles count against none a program meets).
std::optional<std::size_t> openFileLimit(std::size_t needed);

} // namespace common
