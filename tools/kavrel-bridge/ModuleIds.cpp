#include "tools/kavrel-bridge/ModuleIds.h"

#include <array>
#include <set>

namespace kavrel::bridge {

namespace {

// The plain letters a Windows-1252 letter with a mark stands for ("" when the
// byte is no letter). Index: byte - 0xC0.
constexpr std::array<const char*, 64> kLatinLetters = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y",
};

// What one byte of a name contributes to a slug: lowercase letters and digits,
// or "" for a separator.
std::string slugPart(unsigned char byte) {
    if (byte >= 'a' && byte <= 'z') {
        return std::string(1, static_cast<char>(byte));
    }
    if (byte >= 'A' && byte <= 'Z') {
        return std::string(1, static_cast<char>(byte - 'A' + 'a'));
    }
    if (byte >= '0' && byte <= '9') {
        return std::string(1, static_cast<char>(byte));
    }
    switch (byte) {
    case 0x8A: // S caron
    case 0x9A:
        return "s";
    case 0x8C: // OE
    case 0x9C:
        return "oe";
    case 0x8E: // Z caron
    case 0x9E:
        return "z";
    case 0x9F: // Y diaeresis
        return "y";
    default:
        break;
    }
    if (byte >= 0xC0) {
        return kLatinLetters[byte - 0xC0];
    }
    return "";
}

} // namespace

std::string slugOf(std::string_view cp1252Name) {
    std::string slug;
    bool pendingDash = false;
    for (const char byte : cp1252Name) {
        const std::string part = slugPart(static_cast<unsigned char>(byte));
        if (part.empty()) {
            pendingDash = true;
            continue;
        }
        if (pendingDash && !slug.empty()) {
            slug += '-';
        }
        pendingDash = false;
        slug += part;
    }
    return slug;
}

std::vector<std::string> assignModuleIds(const std::vector<ModuleRecord>& modules) {
    // "bridge" is the level of the bridge's own status topic.
    std::set<std::string> taken{"bridge"};
    std::vector<std::string> ids;
    ids.reserve(modules.size());
    for (std::size_t i = 0; i < modules.size(); ++i) {
        std::string base = slugOf(modules[i].getName());
        if (base.empty()) {
            base = "module-" + std::to_string(i + 1);
        }
        std::string id = base;
        for (int suffix = 2; taken.count(id) != 0; ++suffix) {
            id = base + "-" + std::to_string(suffix);
        }
        taken.insert(id);
        ids.push_back(id);
    }
    return ids;
}

} // namespace kavrel::bridge
