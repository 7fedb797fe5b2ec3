#pragma once

#include <sys/socket.h>

#include <optional>
#include <string>

namespace kavrel::bridge {

// Where the page is served: an IPv4 literal, an [IPv6] literal, 0.0.0.0 or
// [::], and a port. Host names are refused: a name may resolve elsewhere
// tomorrow, and whether login is needed follows from the address.
struct HttpAddress {
    sockaddr_storage socket{};
    socklen_t length = 0;
    int port = 0;
    bool loopback = false; // 127.0.0.0/8 or ::1: no login; any other needs one
    std::string text;      // as the log shows it: 127.0.0.1:8080, [::1]:8080
};

// [ADDR:]PORT; ADDR defaults to 127.0.0.1. False with why in `error`.
bool parseHttpAddress(const std::string& text, HttpAddress* address, std::string* error);

// The page's options as the command line gives them.
struct HttpOptions {
    std::optional<HttpAddress> address; // --http
    bool noMqtt = false;                // --no-mqtt
    std::string usersFile;              // --http-users
    std::string certificateFile;        // --http-cert
    std::string keyFile;                // --http-key
    bool plain = false;                 // --http-plain
};

// The rule between the options: --no-mqtt needs --http; off loopback the
// page needs a users file and TLS (or --http-plain behind a TLS proxy); a
// certificate needs its key. False with a message naming what is missing.
bool checkHttpOptions(const HttpOptions& options, std::string* error);

} // namespace kavrel::bridge
