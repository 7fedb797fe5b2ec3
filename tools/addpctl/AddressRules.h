#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace addpctl {

// What a fixed address of a device must be. The device takes any value it is
// sent, and a wrong one leaves it unreachable on the plant's network, so a
// plan is held to these before anything is sent.
//
// Addresses are in network order. Each check gives the problem as a sentence
// fragment ("mask 255.0.255.0 is not a contiguous mask"), or nothing when
// the value is fine.

// The number of leading one bits, when the mask is contiguous.
std::optional<int> prefixLength(std::uint32_t mask);

// The mask: contiguous, /1 to /30 (a smaller subnet leaves no room for a
// device and its gateway).
std::optional<std::string> maskProblem(std::uint32_t mask);
// The device's address within its subnet: a unicast host address, neither the
// subnet's own address nor its broadcast address.
std::optional<std::string> addressProblem(std::uint32_t ip, std::uint32_t mask);
// 0.0.0.0 (no gateway), or a host address of the device's subnet other than
// the device's own.
std::optional<std::string> gatewayProblem(std::uint32_t gateway, std::uint32_t ip,
                                          std::uint32_t mask);
// The first of the three above that applies.
std::optional<std::string> fixedSettingsProblem(std::uint32_t ip, std::uint32_t mask,
                                                std::uint32_t gateway);

std::string addressText(std::uint32_t networkOrder);

} // namespace addpctl
