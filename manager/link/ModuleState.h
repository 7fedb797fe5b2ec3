#pragma once

#include "manager/model/Channels.h"

namespace kavrel {

// The inputs and outputs of the module on show: 1 on, 0 off. Index 0 is
// channel 1.
class ModuleState {
public:
    virtual ~ModuleState() = default;

    ChannelValues inputs{};
    ChannelValues outputs{};
};

} // namespace kavrel
