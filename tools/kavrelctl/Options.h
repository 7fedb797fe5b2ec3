#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace kavrelctl {

// The options of a kavrelctl command line, checked for form.
struct Options {
    bool json = false; // one JSON object on stdout instead of the text
    std::optional<std::string> listFile;
    std::optional<std::chrono::milliseconds> period;
    bool keepGoing = false;
};

} // namespace kavrelctl
