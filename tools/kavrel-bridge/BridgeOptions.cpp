/*
 * Turns the bridge's command-line arguments into BridgeOptions and writes its --help text, both
 * from the one kOptions table. parseBridgeOptions walks the arguments, splits "--name=value",
 * looks each name up in kOptions and calls its apply function, which checks the value and stores
 * it into a Parsing. finish then reads the password file and fills in the default client id, so
 * the order of options on the command line does not matter. The caller's BridgeOptions receives
 * the values only after every argument and finish succeed; -h/--help and --version only set their
 * flag and stop. bridgeUsage lays out the synopsis and the option lines from the same table, so an
 * option added there shows up in both.
 */
#include "tools/kavrel-bridge/BridgeOptions.h"

#include <charconv>
#include <sys/stat.h>
#include <unistd.h>

#include <mosquitto.h>

#include "common/HelpText.h"
#include "common/PasswordFile.h"
#include "common/PortNumber.h"
#include "manager/registry/ModuleRegistry.h"
#include "tools/kavrel-bridge/Log.h"

namespace kavrel::bridge {

namespace {

// Upper bound on the password that readPasswordFile may return, in bytes.
constexpr std::size_t kMaxPasswordBytes = 4096;
// Longest host, topic prefix, client id or user name accepted, in bytes.
constexpr std::size_t kMaxTextOption = 256;
// The broker's own bounds for a keepalive the bridge sets (libmosquitto takes
// no less than 5 s; MQTT no more than 18 h).
constexpr int kShortestKeepAlive = 5;
constexpr int kLongestKeepAlive = 65535;

// Control characters, C0, DEL and C1 (as UTF-8), anywhere in `text`.
bool hasControl(const std::string& text) {
    // A text counts as free of control characters when printableText gives it back unchanged.
    return printableText(text) != text;
}

// The options as they are read, before the password file is (it needs the
// user name, which may come after it).
struct Parsing {
    BridgeOptions options;
    // Empty means no --password-file was given; finish reads the file only when this is non-empty.
    std::string passwordFile;
};

using Apply = bool (*)(const std::string& name, const std::string& value, Parsing& into,
                       std::string* error);

// One option of the command line: its name, what its value is called (none
// for a switch), its help text and what it does.
struct OptionSpec {
    const char* name;
    // Null for a switch such as --no-discovery; parseBridgeOptions then refuses "--name=value" and
    // hands apply an empty string.
    const char* value;
    const char* help;
    // Returns false with error filled in to stop the whole parse; anything it already wrote into
    // Parsing is then discarded.
    Apply apply;
};

// Splits HOST[:PORT] or [ADDR][:PORT], checks both parts and stores them; without a port
// broker.port keeps its default 1883. For example, "[::1]:8883" gives host "::1" and port 8883,
// "broker:1884" gives host "broker" and port 1884, "[::1]" keeps 1883, and "fe80::1" is refused
// because of its second colon.
bool parseBroker(const std::string& name, const std::string& text, Parsing& into,
                 std::string* error) {
    std::string host = text;
    std::string portText;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos) {
            *error = name + ": '" + printableText(text) + "' lacks its ']'";
            return false;
        }
        // host is the text between the brackets; "[]" leaves it empty, and the host check below
        // refuses it.
        host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                *error = name + ": unexpected text after ']' in '" + printableText(text) + "'";
                return false;
            }
            portText = rest.substr(1);
            if (portText.empty()) {
                *error = name + ": PORT is empty";
                return false;
            }
        }
    } else if (const auto colon = text.find(':'); colon != std::string::npos) {
        // A second colon means an unbracketed IPv6 address, whose port could not be told apart
        // from the address.
        if (text.find(':', colon + 1) != std::string::npos) {
            *error = name + ": write an IPv6 address as [ADDR]:PORT";
            return false;
        }
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (portText.empty()) {
            *error = name + ": PORT is empty";
            return false;
        }
    }
    if (host.empty() || host.size() > kMaxTextOption || host.find(' ') != std::string::npos ||
        hasControl(host)) {
        *error = name + ": HOST must be a host name or address";
        return false;
    }
    if (!portText.empty()) {
        // An absent result is reported as a port outside 1 to 65535.
        const std::optional<std::uint16_t> port = common::parsePort(portText);
        if (!port) {
            *error = name + ": PORT must be a number from 1 to 65535";
            return false;
        }
        into.options.broker.port = *port;
    }
    into.options.broker.host = host;
    return true;
}

// Checks a topic prefix for use as the first levels of the bridge's topics: "home/kavrel" passes,
// while "/kavrel", "a//b", "$x" and "a/+" are refused. The value is never empty here, because
// parseBridgeOptions refuses empty values before it calls apply, and that keeps front() and back()
// valid.
bool parsePrefix(const std::string& name, const std::string& prefix, Parsing& into,
                 std::string* error) {
    if (prefix.size() > kMaxTextOption) {
        *error = name + " must hold 1 to " + std::to_string(kMaxTextOption) + " bytes";
        return false;
    }
    if (prefix.front() == '$') {
        // Brokers keep such topics for themselves ($SYS): publishes there are
        // dropped and nothing can be subscribed from a client.
        *error = name + " must not start with '$': the broker keeps those topics for itself";
        return false;
    }
    if (prefix.front() == '/' || prefix.back() == '/' || prefix.find("//") != std::string::npos) {
        *error = name + " must not start or end with '/' nor hold an empty level";
        return false;
    }
    // Besides the explicit wildcard test, the prefix must pass libmosquitto's publish-topic check
    // and its UTF-8 check.
    if (prefix.find_first_of("+#") != std::string::npos ||
        mosquitto_pub_topic_check(prefix.c_str()) != MOSQ_ERR_SUCCESS ||
        mosquitto_validate_utf8(prefix.c_str(), static_cast<int>(prefix.size())) !=
            MOSQ_ERR_SUCCESS) {
        *error = name + " must be UTF-8 text without '+' or '#'";
        return false;
    }
    if (hasControl(prefix)) {
        *error = name + " must not hold control characters";
        return false;
    }
    into.options.topicPrefix = prefix;
    return true;
}

// A text the broker is told (client id, user name): at most kMaxTextOption
// bytes of UTF-8 without control characters, as MQTT asks of its strings.
bool brokerText(const std::string& name, const std::string& value, std::string* error) {
    if (value.size() > kMaxTextOption) {
        *error = name + " is longer than " + std::to_string(kMaxTextOption) + " bytes";
        return false;
    }
    if (hasControl(value)) {
        *error = name + " must not hold control characters";
        return false;
    }
    if (mosquitto_validate_utf8(value.c_str(), static_cast<int>(value.size())) !=
        MOSQ_ERR_SUCCESS) {
        *error = name + " must be UTF-8 text";
        return false;
    }
    return true;
}

// std::from_chars accepts no sign, spaces or suffix, and the whole text must be consumed. So "30"
// passes, while "+30", " 30" and "30s" fail; a value too large for int sets ec and fails too.
bool parseKeepAlive(const std::string& name, const std::string& text, Parsing& into,
                    std::string* error) {
    int seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || end != text.data() + text.size() || seconds < kShortestKeepAlive ||
        seconds > kLongestKeepAlive) {
        *error = name + " must be a number of seconds from " + std::to_string(kShortestKeepAlive) +
                 " to " + std::to_string(kLongestKeepAlive);
        return false;
    }
    into.options.broker.keepAliveSeconds = seconds;
    return true;
}

// Checked while parsing, so a wrong --cafile is reported as a usage error. A missing path fails
// stat, a directory fails S_ISREG, and an unreadable file fails access.
bool readableRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), R_OK) == 0;
}

// The order here is the order of the synopsis and of the help lines. findOption matches names
// exactly, so abbreviations are not accepted.
constexpr OptionSpec kOptions[] = {
    {"--list", "FILE",
     "module list (default: KavrelManager's own,\n"
     "${XDG_DATA_HOME:-~/.local/share}/KavrelManager/settings/devices.txt)",
     [](const std::string&, const std::string& value, Parsing& into, std::string*) {
         into.options.listPath = value;
         return true;
     }},
    {"--broker", "HOST[:PORT]", "the broker (default localhost:1883; [ADDR]:PORT for IPv6)",
     parseBroker},
    {"--topic-prefix", "PREFIX", "first topic level (default kavrel)", parsePrefix},
    {"--no-discovery", nullptr, "publish no Home Assistant discovery configs",
     [](const std::string&, const std::string&, Parsing& into, std::string*) {
         into.options.discovery = false;
         return true;
     }},
    {"--client-id", "ID", "MQTT client id (default kavrel-bridge-HOSTNAME)",
     [](const std::string& name, const std::string& value, Parsing& into, std::string* error) {
         // Stored before the check; when brokerText fails, the whole parse returns false and this
         // Parsing is dropped.
         into.options.broker.clientId = value;
         return brokerText(name, value, error);
     }},
    {"--username", "NAME", "user name for the broker",
     [](const std::string& name, const std::string& value, Parsing& into, std::string* error) {
         into.options.broker.username = value;
         return brokerText(name, value, error);
     }},
    {"--password-file", "FILE", "the password, first line of FILE (needs --username)",
     [](const std::string&, const std::string& value, Parsing& into, std::string*) {
         // Only remembered here; finish reads the file once --username is known, whichever of the
         // two options comes first.
         into.passwordFile = value;
         return true;
     }},
    {"--cafile", "FILE", "CA certificates: connect with TLS",
     [](const std::string& name, const std::string& value, Parsing& into, std::string* error) {
         if (!readableRegularFile(value)) {
             *error = name + ": " + printableText(value) + " is not a readable regular file";
             return false;
         }
         into.options.broker.cafile = value;
         return true;
     }},
    {"--keepalive", "SECONDS",
     "how long the link to the broker may stay quiet (default 30);\n"
     "a broker silent for 1.5 times as long counts as lost",
     parseKeepAlive},
};

constexpr const char* kDescription =
    "Polls every module of a KavrelManager module list and keeps their inputs,\n"
    "outputs and availability on an MQTT broker; PREFIX/ID/output/N/set switches\n"
    "an output.\n";
constexpr const char* kEpilogue =
    "SIGHUP reloads the list; SIGTERM or SIGINT publishes offline and exits 0.\n"
    "Exit status: 0 stopped by a signal; 1 could not start; 2 usage.\n";
// Where the option lines' help starts, and how wide the synopsis runs.
constexpr std::size_t kHelpColumn = 24;
constexpr std::size_t kLineWidth = 80;

// "--list FILE": the option as a command line spells it.
std::string spelled(const OptionSpec& option) {
    // A switch has a null value, so it is spelled by its name alone, e.g. "--no-discovery".
    return std::string(option.name) + (option.value ? std::string(" ") + option.value : "");
}

// Null for any name not in kOptions, including -h, --help and --version, which parseBridgeOptions
// handles before calling this.
const OptionSpec* findOption(const std::string& name) {
    for (const OptionSpec& option : kOptions) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

// "--name=value" into its two parts; value is nothing for "--name".
void splitOption(const std::string& arg, std::string& name, std::optional<std::string>& value) {
    // Only arguments that start with "--" are split, at the first '='. So "--topic-prefix=a=b"
    // gives the value "a=b", "--list=" gives an empty value, and "-h=x" stays one unknown name.
    const auto equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
        name = arg.substr(0, equals);
        value = arg.substr(equals + 1);
    } else {
        name = arg;
        value.reset();
    }
}

// host is zeroed and gethostname gets one byte less than its size, so the name stays terminated
// even when it is cut short. If gethostname fails or the name is empty, the id is plain
// "kavrel-bridge".
std::string defaultClientId() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') {
        return "kavrel-bridge";
    }
    return "kavrel-bridge-" + std::string(host);
}

// The password file is read once every option is known.
bool finish(Parsing& parsing, std::string* error) {
    // --password-file without --username is refused here rather than where the option is read. The
    // client id falls back to defaultClientId only when no --client-id was given, since an empty
    // --client-id value is already refused.
    BrokerOptions& broker = parsing.options.broker;
    if (!parsing.passwordFile.empty()) {
        if (!broker.username) {
            *error = "--password-file needs --username";
            return false;
        }
        std::string password;
        // readPasswordFile's own message is prefixed and passed through printableText before it is
        // shown.
        if (!common::readPasswordFile(parsing.passwordFile, kMaxPasswordBytes, &password, error)) {
            *error = "--password-file: " + printableText(*error);
            return false;
        }
        broker.password = password;
    }
    if (broker.clientId.empty()) {
        broker.clientId = defaultClientId();
    }
    return true;
}

} // namespace

// Works on a local Parsing and copies it into *options only after finish succeeds, so a usage
// error leaves the caller's options untouched. -h and --help end the scan at once and arguments
// after them are not examined; --version does the same only when written without '='.
bool parseBridgeOptions(const std::vector<std::string>& args, BridgeOptions* options,
                        std::string* error) {
    Parsing parsing;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name;
        std::optional<std::string> value;
        splitOption(args[i], name, value);
        if (name == "-h" || name == "--help") {
            options->help = true;
            return true;
        }
        if (name == "--version" && !value) {
            options->version = true;
            return true;
        }
        const OptionSpec* option = findOption(name);
        // Refuses unknown names and a switch written with a value, e.g. "--no-discovery=1".
        if (!option || (!option->value && value)) {
            *error = "unknown option '" + printableText(args[i]) + "'";
            return false;
        }
        // Without '=', an option that takes a value uses the next argument, even one starting with
        // "--". So "--list devices.txt" and "--list=devices.txt" mean the same.
        if (option->value && !value) {
            if (i + 1 >= args.size()) {
                *error = name + " needs a value";
                return false;
            }
            value = args[++i];
        }
        // Empty values are refused for every option that takes one, whether written as "--list="
        // or given as an empty next argument.
        if (option->value && value->empty()) {
            *error = name + " needs a value";
            return false;
        }
        // value_or("") hands switches an empty value.
        if (!option->apply(name, value.value_or(""), parsing, error)) {
            return false;
        }
    }
    if (!finish(parsing, error)) {
        return false;
    }
    *options = parsing.options;
    return true;
}

// Lays out the synopsis as " [OPTION VALUE]" items. When an item would pass kLineWidth, a new line
// starts, indented to the width of "usage: kavrel-bridge" (20 columns). For example, 20 + "
// [--list FILE]" (14) + " [--broker HOST[:PORT]]" (23) = 57 columns; " [--topic-prefix PREFIX]"
// (24) would make 81, so it starts the second line.
std::string bridgeUsage() {
    const std::string start = "usage: kavrel-bridge";
    std::string text;
    std::string line = start;
    for (const OptionSpec& option : kOptions) {
        const std::string item = " [" + spelled(option) + "]";
        if (line.size() + item.size() > kLineWidth) {
            text += line + "\n";
            line = std::string(start.size(), ' ');
        }
        line += item;
    }
    text += line + "\n\n" + kDescription + "\n";
    // Every option line, including -h and --version, which are not in kOptions, is formatted by
    // common::helpEntry against kHelpColumn.
    auto optionLine = [&text](const std::string& left, const char* help) {
        text += common::helpEntry("  " + left, help, kHelpColumn);
    };
    for (const OptionSpec& option : kOptions) {
        optionLine(spelled(option), option.help);
    }
    optionLine("-h, --help", "show this text and exit");
    optionLine("--version", "show the program's version and exit");
    return text + "\n" + kEpilogue;
}

std::string defaultListPath() {
    return ModuleRegistry::launcherFilePath();
}

} // namespace kavrel::bridge
