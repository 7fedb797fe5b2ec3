#pragma once

#include <string>

namespace kavrelctl {

// Whether `text` can name a module: a dotted IPv4 address (four decimal parts
// 0..255, not 0.0.0.0) or a host name (letters, digits and hyphens in dot-
// separated labels, not all digits). Anything else is a usage error.
bool isModuleAddress(const std::string& text);

} // namespace kavrelctl
