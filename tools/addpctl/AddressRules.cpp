/*
 * Checks a fixed IPv4 setting (mask, device address, gateway) and gives back a readable problem,
 * or nothing when the values hold. The values arrive in network order and are turned to host order
 * with ntohl wherever ranges or bit counts are compared. reservedAs rules out special ranges, and
 * hostProblem adds the subnet's own address and its broadcast address. fixedSettingsProblem runs
 * the mask check first, because the host checks rely on a contiguous mask.
 */
#include "tools/addpctl/AddressRules.h"

#include "common/InetText.h"

namespace addpctl {

namespace {

constexpr std::uint32_t kBroadcast = 0xFFFFFFFF;
// A /30 leaves two host addresses, one for the device and one for its gateway.
constexpr int kLongestPrefix = 30;

bool inBlock(std::uint32_t host, std::uint32_t block, int prefix) {
    const std::uint32_t mask = kBroadcast << (32 - prefix);
    return (host & mask) == block;
}

// Addresses no device can be given, whatever its subnet (host order).
std::optional<std::string> reservedAs(std::uint32_t host) {
    if (host == 0) {
        return "not a device address";
    }
    if (host == kBroadcast) {
        return "the broadcast address";
    }
    if (inBlock(host, 0x00000000, 8)) {
        return "in 0.0.0.0/8, not a device address";
    }
    if (inBlock(host, 0x7F000000, 8)) {
        return "a loopback address";
    }
    if (inBlock(host, 0xE0000000, 4)) {
        return "a multicast address";
    }
    if (inBlock(host, 0xF0000000, 4)) {
        return "a reserved address";
    }
    return std::nullopt;
}

std::string subnetText(std::uint32_t ip, std::uint32_t mask) {
    return addressText(ip & mask) + "/" + std::to_string(prefixLength(mask).value_or(0));
}

// A unicast address of the subnet that is neither its own address nor its
// broadcast address; `what` names the value in the problem.
std::optional<std::string> hostProblem(const char* what, std::uint32_t address, std::uint32_t ip,
                                       std::uint32_t mask) {
    const std::uint32_t host = ntohl(address);
    const std::string named = std::string(what) + " " + addressText(address);
    if (const auto reserved = reservedAs(host)) {
        return named + " is " + *reserved;
    }
    const std::uint32_t hostMask = ~ntohl(mask);
    if ((host & hostMask) == 0) {
        return named + " is the address of the subnet " + subnetText(ip, mask);
    }
    if ((host & hostMask) == hostMask) {
        return named + " is the broadcast address of the subnet " + subnetText(ip, mask);
    }
    return std::nullopt;
}

} // namespace

std::optional<int> prefixLength(std::uint32_t mask) {
    const std::uint32_t bits = ntohl(mask);
    const std::uint32_t hostBits = ~bits;
    // Contiguous exactly when the host part is a run of low one bits.
    if ((hostBits & (hostBits + 1)) != 0) {
        return std::nullopt;
    }
    int prefix = 0;
    // For a contiguous mask, the number of left shifts before the value reaches zero is the number
    // of leading ones: 0xFFFFFF00 gives 24.
    for (std::uint32_t b = bits; b != 0; b <<= 1) {
        ++prefix;
    }
    return prefix;
}

std::optional<std::string> maskProblem(std::uint32_t mask) {
    const std::optional<int> prefix = prefixLength(mask);
    const std::string named = "mask " + addressText(mask);
    if (!prefix) {
        return named + " is not a contiguous mask";
    }
    // /0 spans every address, and /31 and /32 leave no room for both a device and a gateway.
    if (*prefix == 0 || *prefix > kLongestPrefix) {
        return named + " leaves no subnet for a device (use /1 to /30)";
    }
    return std::nullopt;
}

std::optional<std::string> addressProblem(std::uint32_t ip, std::uint32_t mask) {
    return hostProblem("ip", ip, ip, mask);
}

std::optional<std::string> gatewayProblem(std::uint32_t gateway, std::uint32_t ip,
                                          std::uint32_t mask) {
    if (gateway == 0) {
        return std::nullopt;
    }
    if ((gateway & mask) != (ip & mask)) {
        return "gateway " + addressText(gateway) + " is outside the subnet " +
               subnetText(ip, mask) + " of ip " + addressText(ip);
    }
    // The gateway must not be the device's own ip. The remaining reserved, subnet and broadcast
    // checks are shared with the address check.
    if (gateway == ip) {
        return "gateway " + addressText(gateway) + " is the device's own ip";
    }
    return hostProblem("gateway", gateway, ip, mask);
}

std::optional<std::string> fixedSettingsProblem(std::uint32_t ip, std::uint32_t mask,
                                                std::uint32_t gateway) {
    if (auto problem = maskProblem(mask)) {
        return problem;
    }
    if (auto problem = addressProblem(ip, mask)) {
        return problem;
    }
    return gatewayProblem(gateway, ip, mask);
}

std::string addressText(std::uint32_t networkOrder) {
    in_addr address{};
    address.s_addr = networkOrder;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

} // namespace addpctl
