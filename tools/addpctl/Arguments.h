#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "addp.h"

namespace addpctl {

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
    // apply: send the commands to devices that already have the planned settings.
    bool force = false;
    // apply: devices worked on at once; absent: the default.
    std::optional<std::uint32_t> jobs;
    std::uint32_t quietMs = kDefaultQuietMs;
    // Absent: discover applies its own limits (see SearchRules).
    std::optional<std::uint32_t> totalMs;
    std::optional<std::string> passwordFile;
    std::uint32_t magic = kDefaultMagic;
    std::vector<std::string> words;
};

// The options and words after the program's name; false on a usage error,
// with why in `error`.
bool parseArguments(int argc, char** argv, Arguments* args, std::string* error);
// Six hexadecimal bytes separated by ':' or '-'.
std::optional<MacAddress> parseMac(const std::string& text, std::string* error);
// Dotted IPv4 text to network order; the error names `what`.
std::optional<std::uint32_t> parseAddress(const std::string& text, const char* what,
                                          std::string* error);
bool isEveryDevice(const MacAddress& mac);

} // namespace addpctl
