#pragma once

#include <string>
#include <vector>

#include "tools/kavrelctl/Options.h"

namespace kavrelctl {

// The commands that talk to one module: ARGUMENTS start with ADDRESS PORT.
// Each returns the exit status; a wrong ADDRESS, PORT or BITS throws
// common::UsageError.
int inputsCommand(const std::vector<std::string>& arguments, const Options& options);
int outputsCommand(const std::vector<std::string>& arguments, const Options& options);
int setCommand(const std::vector<std::string>& arguments, const Options& options);
int watchCommand(const std::vector<std::string>& arguments, const Options& options);

} // namespace kavrelctl
