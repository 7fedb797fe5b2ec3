#pragma once

#include "tools/addp-sim/Simulator.h"

#include <optional>
#include <string>
#include <string_view>

namespace addp::sim {

std::optional<Mac> parseMac(std::string_view text);
// Dotted IPv4 text to a value in network order.
std::optional<std::uint32_t> parseIPv4(std::string_view text);

// A device from "key=value,key=value" (see addp-sim --help).
std::optional<DeviceConfig> parseDeviceDescription(std::string_view description,
                                                   std::string* error);

// The n-th generated device: MAC 02:00:00:00:HH:LL, named "Device N",
// hardware type 14, at an address of the documentation ranges 192.0.2.0/24,
// 198.51.100.0/24 and 203.0.113.0/24 (hosts .2 to .254 in turn, gateway .1;
// after 759 devices the addresses repeat).
DeviceConfig generatedDevice(std::uint16_t n);

} // namespace addp::sim
