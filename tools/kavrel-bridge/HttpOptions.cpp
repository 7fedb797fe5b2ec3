/*
 * Turns the --http argument into a bindable socket address and then checks that the page's
 * command-line options fit together. parseHttpAddress accepts PORT, IPv4:PORT or [IPv6]:PORT. It
 * fills a sockaddr_in or sockaddr_in6 inside the HttpAddress and marks whether that address is
 * loopback. checkHttpOptions reads that loopback mark: on loopback neither login nor TLS is
 * demanded, and any other address needs a users file and either a certificate with its key or
 * --http-plain.
 */
#include "tools/kavrel-bridge/HttpOptions.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "common/PortNumber.h"

namespace kavrel::bridge {

bool parseHttpAddress(const std::string& text, HttpAddress* address, std::string* error) {
    std::string host = "127.0.0.1";
    // With no colon the whole text is the port, so "8080" keeps host 127.0.0.1.
    std::string portText = text;
    bool six = false;
    if (!text.empty() && text.front() == '[') {
        // Searching for "]:" rather than "]" requires a port after the bracket; "[::1]:8080" gives
        // close 4, host "::1" and port text "8080".
        const auto close = text.find("]:");
        if (close == std::string::npos) {
            *error = "--http: write an IPv6 address as [ADDR]:PORT";
            return false;
        }
        host = text.substr(1, close - 1);
        portText = text.substr(close + 2);
        six = true;
    } else if (const auto colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        // Any colon left in the host means an unbracketed IPv6 literal, whose own colons would
        // make the split ambiguous.
        if (host.find(':') != std::string::npos) {
            *error = "--http: write an IPv6 address as [ADDR]:PORT";
            return false;
        }
    }
    const std::optional<std::uint16_t> port = common::parsePort(portText);
    if (!port) {
        *error = "--http: PORT must be a number from 1 to 65535";
        return false;
    }
    HttpAddress parsed;
    parsed.port = *port;
    if (six) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(parsed.socket);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(*port);
        // inet_pton accepts only numeric literals, so host names never reach the socket.
        if (::inet_pton(AF_INET6, host.c_str(), &in6.sin6_addr) != 1) {
            *error = "--http: [" + host + "] is not an IPv6 address";
            return false;
        }
        parsed.length = sizeof in6;
        parsed.loopback = IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr);
        parsed.text = "[" + host + "]:" + std::to_string(*port);
    } else {
        auto& in4 = reinterpret_cast<sockaddr_in&>(parsed.socket);
        in4.sin_family = AF_INET;
        in4.sin_port = htons(*port);
        if (::inet_pton(AF_INET, host.c_str(), &in4.sin_addr) != 1) {
            *error = "--http: ADDR must be an IPv4 address, [IPv6] or 0.0.0.0; host names are "
                     "refused";
            return false;
        }
        parsed.length = sizeof in4;
        parsed.loopback = (ntohl(in4.sin_addr.s_addr) >> 24) == 127;
        parsed.text = host + ":" + std::to_string(*port);
    }
    *address = parsed;
    return true;
}

bool checkHttpOptions(const HttpOptions& options, std::string* error) {
    // Without --http, every option that only shapes the page is an error rather than silently
    // ignored.
    if (!options.address) {
        if (options.noMqtt) {
            *error = "--no-mqtt needs --http: without a broker the page is all there is";
            return false;
        }
        for (const auto& [given, name] :
             {std::pair{!options.usersFile.empty(), "--http-users"},
              std::pair{!options.certificateFile.empty(), "--http-cert"},
              std::pair{!options.keyFile.empty(), "--http-key"},
              std::pair{options.plain, "--http-plain"}}) {
            if (given) {
                *error = std::string(name) + " needs --http";
                return false;
            }
        }
        return true;
    }
    // A certificate without its key, or a key without its certificate, is refused on any address,
    // loopback included.
    if (options.certificateFile.empty() != options.keyFile.empty()) {
        *error = options.certificateFile.empty() ? "--http-key needs --http-cert"
                                                 : "--http-cert needs --http-key";
        return false;
    }
    if (options.address->loopback) {
        return true;
    }
    const std::string where = "--http " + options.address->text + " is not a loopback address: ";
    if (options.usersFile.empty()) {
        *error = where + "give --http-users FILE, so that only its users reach the plant";
        return false;
    }
    // --http-plain stands in for a certificate only here, off loopback; a users file is required
    // either way.
    if (options.certificateFile.empty() && !options.plain) {
        *error = where + "give --http-cert and --http-key so that no password crosses the "
                         "network in clear (or --http-plain behind a TLS proxy)";
        return false;
    }
    return true;
}

} // namespace kavrel::bridge
