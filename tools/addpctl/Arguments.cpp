/*
 * Turns the command line into an Arguments value and converts MAC and IPv4 text to bytes.
 * parseArguments walks argv once: flags set booleans, valued options read their value through
 * valueOf and, when numeric, through parseNumber, and any other text is kept as a word. It stops
 * at the first usage error, and every failure leaves its message in `error`.
 */
#include "tools/addpctl/Arguments.h"

#include "common/InetText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace addpctl {

namespace {

// Accepts only unsigned decimal or hexadecimal text that fits in 32 bits. A leading '-' is refused
// outright because strtoul would negate it and wrap it into a large value instead of failing.
std::optional<std::uint32_t> parseNumber(const std::string& text, int base, const char* what,
                                         std::string* error) {
    char* end = nullptr;
    // strtoul sets errno only when it fails, so errno must be cleared first for an ERANGE to mean
    // this call overflowed.
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), &end, base);
    // `*end` must be the terminator, so trailing text is refused: "12ms" fails and "12" gives 12.
    if (text.empty() || *end != '\0' || errno != 0 || value > 0xFFFFFFFFUL || text[0] == '-') {
        *error = std::string("bad ") + what + " '" + text + "'";
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// The value of an option, "--name VALUE"; moves `i` past it.
std::optional<std::string> valueOf(int argc, char** argv, int& i, std::string* error) {
    // The option was the last argument, so there is no value to read.
    if (i + 1 >= argc) {
        *error = std::string(argv[i]) + " needs a value";
        return std::nullopt;
    }
    // Advancing `i` here makes the caller's loop skip the value instead of reading it as a word.
    return argv[++i];
}

} // namespace

bool parseArguments(int argc, char** argv, Arguments* args, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            args->json = true;
        } else if (arg == "--csv") {
            args->csv = true;
        } else if (arg == "--dry-run") {
            args->dryRun = true;
        } else if (arg == "--no-reboot") {
            args->noReboot = true;
        } else if (arg == "--force") {
            args->force = true;
        } else if (arg == "--quiet-ms" || arg == "--timeout-ms" || arg == "--magic" ||
                   arg == "--jobs") {
            const std::optional<std::string> text = valueOf(argc, argv, i, error);
            // When valueOf fails, `error` already holds its message and no number is parsed.
            // --magic is read in base 16, so "--magic 1a2b" gives 0x1A2B.
            const auto number =
                text ? parseNumber(*text, arg == "--magic" ? 16 : 10, arg.c_str(), error)
                     : std::nullopt;
            if (!number) {
                return false;
            }
            // --jobs and --magic refuse 0, while --quiet-ms and --timeout-ms accept it.
            if (arg == "--jobs") {
                if (*number == 0) {
                    *error = "--jobs must be at least 1";
                    return false;
                }
                args->jobs = *number;
            } else if (arg == "--quiet-ms") {
                args->quietMs = *number;
            } else if (arg == "--timeout-ms") {
                args->totalMs = *number;
            } else if (*number == 0) {
                *error = "--magic must not be 0";
                return false;
            } else {
                args->magic = *number;
            }
        } else if (arg == "--password-file") {
            args->passwordFile = valueOf(argc, argv, i, error);
            if (!args->passwordFile) {
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            *error = "unknown option '" + arg + "'";
            return false;
        } else {
            args->words.push_back(arg);
        }
    }
    return true;
}

std::optional<MacAddress> parseMac(const std::string& text, std::string* error) {
    MacAddress mac{};
    // One separator serves the whole text, chosen by whether any '-' appears, so mixed separators
    // such as "02-00:..." fail.
    const char separator = text.find('-') != std::string::npos ? '-' : ':';
    std::size_t position = 0;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        const std::size_t end = text.find(separator, position);
        const std::string part =
            text.substr(position, end == std::string::npos ? std::string::npos : end - position);
        char* stop = nullptr;
        const unsigned long value = std::strtoul(part.c_str(), &stop, 16);
        const bool last = i + 1 == mac.size();
        // Each part holds one or two hex digits and may start with no sign or space that strtoul
        // would skip. Only the sixth part may run to the end of the text, so "2:0:0:0:0:1" gives
        // 02:00:00:00:00:01, while a seventh part or a missing sixth fails.
        if (part.empty() || part.size() > 2 || *stop != '\0' || !std::isxdigit(part[0]) ||
            (last != (end == std::string::npos))) {
            *error = "bad MAC address '" + text + "'";
            return std::nullopt;
        }
        mac[i] = static_cast<std::uint8_t>(value);
        // `end` is npos only on the last part, after which the loop ends.
        position = end + 1;
    }
    return mac;
}

std::optional<std::uint32_t> parseAddress(const std::string& text, const char* what,
                                          std::string* error) {
    in_addr address{};
    // inet_pton returns 1 only for a full dotted IPv4 address.
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) {
        *error = std::string("bad ") + what + " '" + text + "'";
        return std::nullopt;
    }
    return address.s_addr;
}

// True only for the all-0xFF address, the one that names every device.
bool isEveryDevice(const MacAddress& mac) {
    return std::all_of(mac.begin(), mac.end(), [](std::uint8_t byte) { return byte == 0xFF; });
}

} // namespace addpctl
