#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kavrel::bridge {

// What the command line asks for.
struct BridgeOptions {
    std::string listPath; // empty: the launcher's list (defaultListPath)
    std::string host = "localhost";
    int port = 1883;
    std::string topicPrefix = "kavrel";
    bool discovery = true;
    std::string clientId; // empty: "kavrel-bridge-" and the host name
    std::optional<std::string> username;
    std::optional<std::string> password; // read from --password-file, never from argv
    std::optional<std::string> cafile;
    bool help = false;
    bool version = false;
};

// Parses the arguments after the program name. On a usage error returns
// nothing and says why in `error`.
std::optional<BridgeOptions> parseBridgeOptions(const std::vector<std::string>& args,
                                                std::string& error);

// The list KavrelManager's installed launcher uses:
// ${XDG_DATA_HOME:-~/.local/share}/KavrelManager/settings/devices.txt.
std::string defaultListPath();

extern const char* const kBridgeUsage;

} // namespace kavrel::bridge
