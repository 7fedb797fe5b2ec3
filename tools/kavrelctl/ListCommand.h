#pragma once

#include <string>
#include <vector>

#include "tools/kavrelctl/Options.h"

namespace kavrelctl {

// kavrelctl list: the modules of a module list; exit status 1 when the list
// could not be read whole.
int listCommand(const std::vector<std::string>& arguments, const Options& options);

} // namespace kavrelctl
