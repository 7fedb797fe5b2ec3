#include "tools/addpctl/Arguments.h"

#include "tools/addpctl/UsageError.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace {

std::uint32_t parseNumber(const std::string& text, int base, const char* what) {
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), &end, base);
    if (text.empty() || *end != '\0' || errno != 0 || value > 0xFFFFFFFFUL || text[0] == '-') {
        throw UsageError(std::string("bad ") + what + " '" + text + "'");
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

Arguments parseArguments(int argc, char** argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw UsageError(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--json") {
            args.json = true;
        } else if (arg == "--csv") {
            args.csv = true;
        } else if (arg == "--dry-run") {
            args.dryRun = true;
        } else if (arg == "--no-reboot") {
            args.noReboot = true;
        } else if (arg == "--quiet-ms") {
            args.quietMs = parseNumber(next(), 10, "--quiet-ms");
        } else if (arg == "--timeout-ms") {
            args.totalMs = parseNumber(next(), 10, "--timeout-ms");
        } else if (arg == "--password-file") {
            args.passwordFile = next();
        } else if (arg == "--magic") {
            args.magic = parseNumber(next(), 16, "--magic");
            if (args.magic == 0) {
                throw UsageError("--magic must not be 0");
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option '" + arg + "'");
        } else {
            args.words.push_back(arg);
        }
    }
    return args;
}

MacAddress parseMac(const std::string& text) {
    MacAddress mac{};
    const char separator = text.find('-') != std::string::npos ? '-' : ':';
    std::size_t position = 0;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        const std::size_t end = text.find(separator, position);
        const std::string part =
            text.substr(position, end == std::string::npos ? std::string::npos : end - position);
        char* stop = nullptr;
        const unsigned long value = std::strtoul(part.c_str(), &stop, 16);
        const bool last = i + 1 == mac.size();
        if (part.empty() || part.size() > 2 || *stop != '\0' || !std::isxdigit(part[0]) ||
            (last != (end == std::string::npos))) {
            throw UsageError("bad MAC address '" + text + "'");
        }
        mac[i] = static_cast<std::uint8_t>(value);
        position = end + 1;
    }
    return mac;
}

std::uint32_t parseAddress(const std::string& text, const char* what) {
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) {
        throw UsageError(std::string("bad ") + what + " '" + text + "'");
    }
    return address.s_addr;
}

bool isEveryDevice(const MacAddress& mac) {
    return std::all_of(mac.begin(), mac.end(), [](std::uint8_t byte) { return byte == 0xFF; });
}
