#pragma once

#include "simulator.h"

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

// The n-th generated device: MAC 02:00:00:00:HH:LL, address 10.0.HH.LL (0
// becomes 1), named "Device N", hardware type 14.
DeviceConfig generatedDevice(std::uint16_t n);

} // namespace addp::sim
