/*
 * Picks the device password from the password file, else from $ADDP_PASSWORD, else the factory
 * password. The file and the variable are both held to 255 bytes, because a request stores the
 * length in one byte. A failure returns nothing and leaves only a message in `error`.
 */
#include "tools/addpctl/Password.h"

#include <cstdlib>
#include <cstring>

#include "common/PasswordFile.h"

namespace addpctl {

namespace {

// A request carries the password's length in one byte.
constexpr std::size_t kMaxPasswordLength = 255;

} // namespace

std::optional<std::string> devicePassword(const std::optional<std::string>& passwordFile,
                                          std::string* error) {
    if (passwordFile) {
        std::string password;
        if (!common::readPasswordFile(*passwordFile, kMaxPasswordLength, &password, error)) {
            return std::nullopt;
        }
        return password;
    }
    // The variable is consulted only when no password file was named.
    if (const char* fromEnvironment = std::getenv(kPasswordVariable)) {
        if (std::strlen(fromEnvironment) > kMaxPasswordLength) {
            *error = std::string("$") + kPasswordVariable + " is longer than " +
                     std::to_string(kMaxPasswordLength) + " bytes";
            return std::nullopt;
        }
        return fromEnvironment;
    }
    return kFactoryPassword;
}

} // namespace addpctl
