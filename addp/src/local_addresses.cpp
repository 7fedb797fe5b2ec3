/*
 * Picks the IPv4 addresses to send from out of the host's interface list. It tries the
 * non-loopback interfaces first and falls back to loopback only when that pass finds nothing. It
 * also reports a Failure when the list cannot be read or yields no address.
 */
#include "addp/src/local_addresses.h"

#include "addp/src/faults.h"

#include <algorithm>

namespace addp {

namespace {

std::vector<std::uint32_t> usable(std::span<const net::InterfaceAddress> interfaces,
                                  bool loopback) {
    std::vector<std::uint32_t> chosen;
    for (const net::InterfaceAddress& entry : interfaces) {
        // Because `entry.loopback == loopback` must hold, the two passes never mix kinds. The
        // multicast test is waived only in the loopback pass. A repeated address is kept once, at
        // its first position.
        if (entry.up && (entry.multicast || loopback) && entry.loopback == loopback &&
            std::find(chosen.begin(), chosen.end(), entry.address) == chosen.end()) {
            chosen.push_back(entry.address);
        }
    }
    return chosen;
}

} // namespace

std::vector<std::uint32_t> chooseLocalAddresses(std::span<const net::InterfaceAddress> interfaces) {
    std::vector<std::uint32_t> chosen = usable(interfaces, false);
    if (chosen.empty()) {
        chosen = usable(interfaces, true);
    }
    return chosen;
}

std::vector<std::uint32_t> localAddresses(Failure& failure) {
    std::vector<net::InterfaceAddress> interfaces;
    // When hideInterfaces is set, the system is never asked and `interfaces` stays empty, so the
    // result is the noInterface failure rather than interfacesUnlisted.
    if (!faults::hideInterfaces() && !net::interfaceAddresses(interfaces)) {
        failure = Failure::interfacesUnlisted(net::lastErrorText());
        return {};
    }
    std::vector<std::uint32_t> chosen = chooseLocalAddresses(interfaces);
    if (chosen.empty()) {
        failure = Failure::noInterface();
    }
    return chosen;
}

} // namespace addp
