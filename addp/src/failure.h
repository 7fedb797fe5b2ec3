#pragma once

#include "addp.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace addp {

// Why an operation could not run: one of addp.h's last-error codes and the
// text that goes with it. A failure that follows the reset of the last error
// always leaves one, so the caller never reads "Operation succeeded" after a
// failure.
struct Failure {
    std::int32_t code = 0;
    std::string text;

    static Failure noInterface() {
        return {ADDP_ERROR_NO_INTERFACE, "No network interface with an IPv4 address"};
    }
    // Listing the interfaces needs a socket of its own on some systems; the
    // reason is a system refusal all the same.
    static Failure interfacesUnlisted(std::string_view reason) {
        return {ADDP_ERROR_SOCKET, "Cannot list the network interfaces: " + std::string(reason)};
    }
    static Failure socketRefused(std::string_view reason) {
        return {ADDP_ERROR_SOCKET, "Cannot open a socket: " + std::string(reason)};
    }
    static Failure threadRefused(std::string_view reason) {
        return {ADDP_ERROR_THREAD, "Cannot start a thread: " + std::string(reason)};
    }
    static Failure waitFailed(std::string_view reason) {
        return {ADDP_ERROR_WAIT, "Cannot wait for answers: " + std::string(reason)};
    }
    static Failure everyDevice() {
        return {ADDP_ERROR_INVALID_ARGUMENT, "FF:FF:FF:FF:FF:FF stands for every device, not one"};
    }
    static Failure badSearchTimes() {
        return {ADDP_ERROR_INVALID_ARGUMENT,
                "Search times must be above 0 and not both without limit"};
    }
};

} // namespace addp
