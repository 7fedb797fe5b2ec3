#pragma once

#include <string>
#include <vector>

namespace addp::sim {

// A simulated device answers on the real multicast group and port, so it may
// only run where nothing but loopback exists: a private network namespace.
bool onlyLoopback(const std::vector<std::string>& interfaceNames);

// Asks the kernel (over netlink, through if_nameindex) which interfaces this
// process's network namespace holds. On refusal `why` tells the reason.
bool inPrivateNamespace(std::string* why);

} // namespace addp::sim
