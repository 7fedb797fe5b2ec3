#pragma once

#include <array>

namespace kavrel {

// The five inputs and five outputs of the module on show: 1 on, 0 off.
// Index 0 is channel 1.
class ModuleState {
public:
    virtual ~ModuleState() = default;

    std::array<int, 5> inputs{};
    std::array<int, 5> outputs{};
};

} // namespace kavrel
