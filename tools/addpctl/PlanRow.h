#pragma once

#include "tools/addpctl/Arguments.h"

#include <cstdint>

namespace addpctl {

// One device of a plan: the settings it is to be given.
struct PlanRow {
    enum class Mode { Static, Dhcp };

    // Counted from 1 over every line of the file, comments included.
    int line = 0;
    MacAddress mac{};
    Mode mode = Mode::Dhcp;
    // Network order; 0 in a dhcp row. A gateway of 0.0.0.0 means none.
    std::uint32_t ip = 0;
    std::uint32_t mask = 0;
    std::uint32_t gateway = 0;
};

} // namespace addpctl
