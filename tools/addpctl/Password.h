#pragma once

#include <optional>
#include <string>

namespace addpctl {

// The devices' factory password, used when none is given.
inline constexpr const char* kFactoryPassword = "vexo";
inline constexpr const char* kPasswordVariable = "ADDP_PASSWORD";

// The device password: the first line of `passwordFile` when there is one
// (see common::readPasswordFile), else $ADDP_PASSWORD, else the factory
// password. A password file that gives no password never turns into an
// empty password: nothing is returned, and `error` says why without ever
// holding the password.
std::optional<std::string> devicePassword(const std::optional<std::string>& passwordFile,
                                          std::string* error);

} // namespace addpctl
