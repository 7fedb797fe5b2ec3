#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "addp.h"

// The protocol's magic, carried in every header.
inline constexpr std::uint32_t kDefaultMagic = ADDP_MAGIC;
// As a time in milliseconds: no limit.
inline constexpr std::uint32_t kNoLimitMs = 0xFFFFFFFF;
inline constexpr std::uint32_t kDefaultQuietMs = 5000;

using MacAddress = std::array<std::uint8_t, 6>;

// The command line, checked for form; what the words mean is the command's business.
struct Arguments {
    bool json = false;
    // discover: print the devices as a plan for apply.
    bool csv = false;
    // apply: discover and show what would be sent, sending nothing.
    bool dryRun = false;
    // apply: no restart after the setting.
    bool noReboot = false;
    std::uint32_t quietMs = kDefaultQuietMs;
    // Absent: discover applies its own limits (see SearchRules).
    std::optional<std::uint32_t> totalMs;
    std::optional<std::string> passwordFile;
    std::uint32_t magic = kDefaultMagic;
    std::vector<std::string> words;
};

// Throws UsageError.
Arguments parseArguments(int argc, char** argv);
// Six hexadecimal bytes separated by ':' or '-'; throws UsageError.
MacAddress parseMac(const std::string& text);
// Dotted IPv4 text to network order; throws UsageError naming `what`.
std::uint32_t parseAddress(const std::string& text, const char* what);
bool isEveryDevice(const MacAddress& mac);
