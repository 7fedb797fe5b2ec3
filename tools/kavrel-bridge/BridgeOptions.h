#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kavrel::bridge {

// How to reach the broker, as the command line gives it; the MQTT session
// takes it as it stands.
struct BrokerOptions {
    std::string host = "localhost";
    int port = 1883;
    std::string clientId; // "kavrel-bridge-" and the host name unless given
    std::optional<std::string> username;
    std::optional<std::string> password; // read from --password-file, never from argv
    std::optional<std::string> cafile;
    int keepAliveSeconds = 30;
};

// What the command line asks for.
struct BridgeOptions {
    std::string listPath; // empty: the launcher's list (defaultListPath)
    std::string topicPrefix = "kavrel";
    bool discovery = true;
    BrokerOptions broker;
    bool help = false;
    bool version = false;
};

// Parses the arguments after the program name into `options`; false on a
// usage error, with why in `error`.
bool parseBridgeOptions(const std::vector<std::string>& args, BridgeOptions* options,
                        std::string* error);

// The --help text, written from the table of options.
std::string bridgeUsage();

// The list KavrelManager's installed launcher uses:
// ${XDG_DATA_HOME:-~/.local/share}/KavrelManager/settings/devices.txt.
std::string defaultListPath();

} // namespace kavrel::bridge
