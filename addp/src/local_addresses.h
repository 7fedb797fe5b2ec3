#pragma once

#include "addp/src/failure.h"
#include "addp/src/net.h"

#include <cstdint>
#include <span>
#include <vector>

namespace addp {

// The local addresses to send discovery and commands from, chosen from the
// host's interface addresses: those of interfaces that are up and can carry
// multicast, each once, in the system's order. Loopback addresses count only
// when no other interface offers one: a host with one network card then has
// exactly one address (so a command goes straight to its device), and a
// machine with nothing but loopback (a private test namespace) still searches.
// That last resort takes loopback as the kernel makes it: Linux brings `lo` up
// without the MULTICAST flag and still delivers multicast on it, so the flag
// is not asked of loopback.
std::vector<std::uint32_t> chooseLocalAddresses(std::span<const net::InterfaceAddress> interfaces);

// The local addresses searches, queries and commands send from: the choice
// above over the host's interfaces. Empty when there is none, and `failure`
// then says why: no usable interface, or a list of interfaces the system
// would not give.
std::vector<std::uint32_t> localAddresses(Failure& failure);

} // namespace addp
