#include "common/OpenFileLimit.h"

namespace common {

// Sockets and kernel handles are not counted against a per-process limit
// the way descriptors are elsewhere.
std::optional<std::size_t> openFileLimit(std::size_t) {
    return std::nullopt;
}

} // namespace common
