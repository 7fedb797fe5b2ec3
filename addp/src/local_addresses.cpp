#include "addp/src/local_addresses.h"

#include "addp/src/faults.h"

#include <algorithm>

namespace addp {

namespace {

std::vector<std::uint32_t> usable(std::span<const net::InterfaceAddress> interfaces,
                                  bool loopback) {
    std::vector<std::uint32_t> chosen;
    for (const net::InterfaceAddress& entry : interfaces) {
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

namespace net {

std::vector<std::uint32_t> localAddresses() {
    if (faults::hideInterfaces()) {
        return {};
    }
    return chooseLocalAddresses(interfaceAddresses());
}

} // namespace net

} // namespace addp
