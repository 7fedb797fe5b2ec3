#include "tools/kavrel-bridge/BridgeOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mosquitto.h>

#include "manager/registry/ModuleRegistry.h"

namespace kavrel::bridge {

const char* const kBridgeUsage =
    R"(usage: kavrel-bridge [--list FILE] [--broker HOST[:PORT]] [--topic-prefix PREFIX]
                     [--no-discovery] [--client-id ID] [--username NAME]
                     [--password-file FILE] [--cafile FILE]

Polls every module of a KavrelManager module list and keeps their inputs,
outputs and availability on an MQTT broker; PREFIX/ID/output/N/set switches
an output.

  --list FILE           module list (default: KavrelManager's own,
                        ${XDG_DATA_HOME:-~/.local/share}/KavrelManager/settings/devices.txt)
  --broker HOST[:PORT]  the broker (default localhost:1883; [ADDR]:PORT for IPv6)
  --topic-prefix PREFIX first topic level (default kavrel)
  --no-discovery        publish no Home Assistant discovery configs
  --client-id ID        MQTT client id (default kavrel-bridge-HOSTNAME)
  --username NAME       user name for the broker
  --password-file FILE  the password, first line of FILE (needs --username)
  --cafile FILE         CA certificates: connect with TLS
  -h, --help            show this text and exit
  --version             show the program's version and exit

SIGHUP reloads the list; SIGTERM or SIGINT publishes offline and exits 0.
Exit status: 0 stopped by a signal; 1 could not start; 2 usage.
)";

namespace {

constexpr std::size_t kMaxPasswordBytes = 4096;
constexpr std::size_t kMaxTextOption = 256;

bool validPort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    port = std::atoi(text.c_str());
    return port >= 1 && port <= 65535;
}

bool parseBroker(const std::string& text, BridgeOptions& options, std::string& error) {
    std::string host = text;
    std::string portText;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos) {
            error = "--broker: '" + text + "' lacks its ']'";
            return false;
        }
        host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                error = "--broker: unexpected text after ']' in '" + text + "'";
                return false;
            }
            portText = rest.substr(1);
            if (portText.empty()) {
                error = "--broker: PORT is empty";
                return false;
            }
        }
    } else if (const auto colon = text.find(':'); colon != std::string::npos) {
        if (text.find(':', colon + 1) != std::string::npos) {
            error = "--broker: write an IPv6 address as [ADDR]:PORT";
            return false;
        }
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (portText.empty()) {
            error = "--broker: PORT is empty";
            return false;
        }
    }
    if (host.empty() || host.size() > kMaxTextOption ||
        host.find_first_of(" \t\r\n") != std::string::npos) {
        error = "--broker: HOST must be a host name or address";
        return false;
    }
    if (!portText.empty() && !validPort(portText, options.port)) {
        error = "--broker: PORT must be a number from 1 to 65535";
        return false;
    }
    options.host = host;
    return true;
}

bool validPrefix(const std::string& prefix, std::string& error) {
    if (prefix.empty() || prefix.size() > kMaxTextOption) {
        error = "--topic-prefix must hold 1 to 256 bytes";
        return false;
    }
    if (prefix.front() == '/' || prefix.back() == '/' || prefix.find("//") != std::string::npos) {
        error = "--topic-prefix must not start or end with '/' nor hold an empty level";
        return false;
    }
    if (prefix.find_first_of("+#") != std::string::npos ||
        mosquitto_pub_topic_check(prefix.c_str()) != MOSQ_ERR_SUCCESS ||
        mosquitto_validate_utf8(prefix.c_str(), static_cast<int>(prefix.size())) !=
            MOSQ_ERR_SUCCESS) {
        error = "--topic-prefix must be UTF-8 text without '+' or '#'";
        return false;
    }
    for (const char c : prefix) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            error = "--topic-prefix must not hold control characters";
            return false;
        }
    }
    return true;
}

// The first line of a readable regular file, at most kMaxPasswordBytes.
bool readPasswordFile(const std::string& path, std::string& password, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "--password-file: cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        error = "--password-file: " + path + " is not a regular file";
        return false;
    }
    std::string content;
    char chunk[512];
    bool ok = true;
    while (content.size() <= kMaxPasswordBytes) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        content.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!ok) {
        error = "--password-file: cannot read " + path;
        return false;
    }
    const auto end = content.find('\n');
    if (end != std::string::npos) {
        content.erase(end);
    }
    if (!content.empty() && content.back() == '\r') {
        content.pop_back();
    }
    if (content.size() > kMaxPasswordBytes || content.find('\0') != std::string::npos) {
        error = "--password-file: " + path + " does not hold a password line";
        return false;
    }
    password = content;
    return true;
}

bool readableRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), R_OK) == 0;
}

// Splits "--name=value"; value is nothing for "--name".
void splitOption(const std::string& arg, std::string& name, std::optional<std::string>& value) {
    const auto equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
        name = arg.substr(0, equals);
        value = arg.substr(equals + 1);
    } else {
        name = arg;
        value.reset();
    }
}

bool takesValue(const std::string& name) {
    return name == "--list" || name == "--broker" || name == "--topic-prefix" ||
           name == "--client-id" || name == "--username" || name == "--password-file" ||
           name == "--cafile";
}

bool applyValue(const std::string& name, const std::string& value, BridgeOptions& options,
                std::string& passwordFile, std::string& error) {
    if (value.empty()) {
        error = name + " needs a value";
        return false;
    }
    if (name == "--list") {
        options.listPath = value;
    } else if (name == "--broker") {
        return parseBroker(value, options, error);
    } else if (name == "--topic-prefix") {
        if (!validPrefix(value, error)) {
            return false;
        }
        options.topicPrefix = value;
    } else if (name == "--client-id") {
        if (value.size() > kMaxTextOption) {
            error = "--client-id is longer than 256 bytes";
            return false;
        }
        options.clientId = value;
    } else if (name == "--username") {
        if (value.size() > kMaxTextOption) {
            error = "--username is longer than 256 bytes";
            return false;
        }
        options.username = value;
    } else if (name == "--password-file") {
        passwordFile = value;
    } else if (name == "--cafile") {
        if (!readableRegularFile(value)) {
            error = "--cafile: " + value + " is not a readable regular file";
            return false;
        }
        options.cafile = value;
    }
    return true;
}

} // namespace

std::optional<BridgeOptions> parseBridgeOptions(const std::vector<std::string>& args,
                                                std::string& error) {
    BridgeOptions options;
    std::string passwordFile;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name;
        std::optional<std::string> value;
        splitOption(args[i], name, value);
        if (name == "-h" || name == "--help") {
            options.help = true;
            return options;
        }
        if (name == "--version" && !value) {
            options.version = true;
            return options;
        }
        if (name == "--no-discovery" && !value) {
            options.discovery = false;
            continue;
        }
        if (!takesValue(name)) {
            error = "unknown option '" + args[i] + "'";
            return std::nullopt;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return std::nullopt;
            }
            value = args[++i];
        }
        if (!applyValue(name, *value, options, passwordFile, error)) {
            return std::nullopt;
        }
    }
    if (!passwordFile.empty()) {
        if (!options.username) {
            error = "--password-file needs --username";
            return std::nullopt;
        }
        std::string password;
        if (!readPasswordFile(passwordFile, password, error)) {
            return std::nullopt;
        }
        options.password = password;
    }
    return options;
}

std::string defaultListPath() {
    return ModuleRegistry::launcherFilePath();
}

} // namespace kavrel::bridge
