#include "tools/kavrelctl/ModuleAddress.h"

#include "common/InetText.h"

#include <cctype>

namespace kavrelctl {

namespace {

bool isDottedIPv4(const std::string& text) {
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool isLabel(const std::string& label) {
    // A label is 1 to 63 letters, digits or hyphens and may not start or end with a hyphen; "a..b"
    // yields an empty middle label and is refused.
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
        return false;
    }
    for (const char c : label) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') {
            return false;
        }
    }
    return true;
}

bool isHostName(const std::string& text) {
    std::string name = text;
    if (!name.empty() && name.back() == '.') {
        name.pop_back(); // the root's dot
    }
    if (name.empty() || name.size() > 253) {
        return false;
    }
    // All digits and dots is an IPv4 address gone wrong, not a name.
    if (name.find_first_not_of("0123456789.") == std::string::npos) {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = name.find('.', start);
        // For the last label dot is npos, so dot - start wraps around, but substr clamps the
        // length to the end of the name and returns the rest.
        if (!isLabel(name.substr(start, dot - start))) {
            return false;
        }
        if (dot == std::string::npos) {
            return true;
        }
        start = dot + 1;
    }
}

} // namespace

bool isModuleAddress(const std::string& text) {
    if (isDottedIPv4(text)) {
        return text != "0.0.0.0";
    }
    return isHostName(text);
}

} // namespace kavrelctl
