#pragma once

#include <cstdint>

#include "addp.h"

namespace ostrim {

// What the pages share: the device chosen and the settings to give it.
// Addresses are in network byte order. All zero when the program starts.
struct WizardState {
    ADDPDeviceRecord selectedDevice{};
    std::uint32_t newIpAddress = 0;
    std::uint32_t newSubnetMask = 0;
    std::uint32_t newGateway = 0;
    std::uint8_t useDhcp = 0;
};

// The magic every page opens its discovery handles with.
inline constexpr std::uint32_t kDiscoveryMagic = ADDP_MAGIC;

} // namespace ostrim
