#pragma once

#include <stdexcept>

namespace common {

// A mistake on a tool's command line. Thrown only to reach the tool's main,
// which prints the message and the usage text and exits with status 2; the
// functions below it return false or nothing and say why in an error text.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace common
