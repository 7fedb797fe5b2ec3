/*
 * Decides whether the simulator may open its socket by listing the kernel's network interfaces,
 * and accepts only a namespace holding nothing but loopback.
 */
#include "tools/addp-sim/NamespaceGuard.h"

#include <net/if.h>

namespace addp::sim {

bool onlyLoopback(const std::vector<std::string>& interfaceNames) {
    // Any second interface, or a single one not named "lo", refuses.
    return interfaceNames.size() == 1 && interfaceNames.front() == "lo";
}

bool inPrivateNamespace(std::string* why) {
    struct if_nameindex* list = if_nameindex();
    if (list == nullptr) {
        if (why != nullptr) {
            *why = "cannot list the network interfaces";
        }
        return false;
    }
    std::vector<std::string> names;
    // The array ends at an entry whose index is zero; the names are copied out before the list is
    // freed.
    for (const struct if_nameindex* entry = list; entry->if_index != 0; ++entry) {
        names.emplace_back(entry->if_name);
    }
    if_freenameindex(list);
    if (onlyLoopback(names)) {
        return true;
    }
    if (why != nullptr) {
        *why = "not inside a private network namespace (interfaces:";
        for (const std::string& name : names) {
            *why += " " + name;
        }
        *why += "); run it under tests/netns-run";
    }
    return false;
}

} // namespace addp::sim
