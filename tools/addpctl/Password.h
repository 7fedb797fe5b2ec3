#pragma once

#include "tools/addpctl/Arguments.h"

#include <string>

// The devices' factory password, used when none is given.
inline constexpr const char* kFactoryPassword = "vexo";
inline constexpr const char* kPasswordVariable = "ADDP_PASSWORD";

// The device password: the first line of --password-file, else
// $ADDP_PASSWORD, else the factory password. A password file that cannot be
// read, or holds no password, is a usage error: it never turns into an empty
// password. Throws UsageError; no message ever contains the password.
std::string devicePassword(const Arguments& args);
