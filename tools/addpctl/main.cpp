// addpctl: find and configure ADDP devices from scripts and headless machines.
#include "addp.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr uint32_t kDefaultMagic = 0x44494749;
// The devices' factory password, used when none is given.
constexpr const char* kFactoryPassword = "vexo";
constexpr const char* kPasswordVariable = "ADDP_PASSWORD";

constexpr const char* kUsage = R"(usage: addpctl [OPTION]... COMMAND [ARGUMENT]...
Finds ADDP devices on the local network and changes their network settings.

Commands:
  discover                         list the devices that answer
  info MAC                         show one device's settings
  set-network MAC IP MASK GATEWAY  give the device fixed settings
  set-dhcp MAC on|off              switch the device's DHCP client on or off
  reboot MAC                       restart the device

Options:
  --json                 discover, info: print JSON instead of a table
  --quiet-ms MS          discover: stop after MS ms without new answers (5000)
  --timeout-ms MS        discover: stop after MS ms in any case (60000)
  --password-file FILE   the device password is the first line of FILE;
                         otherwise $ADDP_PASSWORD, otherwise the factory password
  --magic HEX            protocol magic (44494749)
  -h, --help             show this text

MAC: six hexadecimal bytes separated by ':' or '-'.
Exit status: 0 done, 1 device refused or did not answer, 2 usage error.
)";

struct Arguments {
    bool json = false;
    uint32_t quietMs = 5000;
    uint32_t totalMs = 60000;
    std::optional<std::string> passwordFile;
    uint32_t magic = kDefaultMagic;
    std::vector<std::string> words;
};

class UsageError {
public:
    explicit UsageError(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

uint32_t parseNumber(const std::string& text, int base, const char* what) {
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), &end, base);
    if (text.empty() || *end != '\0' || errno != 0 || value > 0xFFFFFFFFUL || text[0] == '-') {
        throw UsageError(std::string("bad ") + what + " '" + text + "'");
    }
    return static_cast<uint32_t>(value);
}

Arguments parseArguments(int argc, char** argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw UsageError(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--json") {
            args.json = true;
        } else if (arg == "--quiet-ms") {
            args.quietMs = parseNumber(next(), 10, "--quiet-ms");
        } else if (arg == "--timeout-ms") {
            args.totalMs = parseNumber(next(), 10, "--timeout-ms");
        } else if (arg == "--password-file") {
            args.passwordFile = next();
        } else if (arg == "--magic") {
            args.magic = parseNumber(next(), 16, "--magic");
            if (args.magic == 0) {
                throw UsageError("--magic must not be 0");
            }
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-h" && arg != "--help") {
            throw UsageError("unknown option '" + arg + "'");
        } else {
            args.words.push_back(arg);
        }
    }
    return args;
}

std::array<uint8_t, 6> parseMac(const std::string& text) {
    std::array<uint8_t, 6> mac{};
    const char separator = text.find('-') != std::string::npos ? '-' : ':';
    std::size_t position = 0;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        const std::size_t end = text.find(separator, position);
        const std::string part =
            text.substr(position, end == std::string::npos ? std::string::npos : end - position);
        char* stop = nullptr;
        const unsigned long value = std::strtoul(part.c_str(), &stop, 16);
        const bool last = i + 1 == mac.size();
        if (part.empty() || part.size() > 2 || *stop != '\0' || !std::isxdigit(part[0]) ||
            (last != (end == std::string::npos))) {
            throw UsageError("bad MAC address '" + text + "'");
        }
        mac[i] = static_cast<uint8_t>(value);
        position = end + 1;
    }
    return mac;
}

uint32_t parseAddress(const std::string& text, const char* what) {
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) {
        throw UsageError(std::string("bad ") + what + " '" + text + "'");
    }
    return address.s_addr;
}

std::string password(const Arguments& args) {
    if (args.passwordFile) {
        std::ifstream file(*args.passwordFile, std::ios::binary);
        if (!file) {
            throw UsageError("cannot read the password file '" + *args.passwordFile + "'");
        }
        std::string line;
        std::getline(file, line);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return line;
    }
    if (const char* fromEnvironment = std::getenv(kPasswordVariable)) {
        return fromEnvironment;
    }
    return kFactoryPassword;
}

// Device texts are outside input: control characters never reach the terminal.
std::string printable(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        out += (c < 0x20 || (c >= 0x7F && c < 0xA0)) ? '?' : static_cast<char>(c);
    }
    return out;
}

// JSON string; bytes above 0x7F are taken as Latin-1 characters.
std::string jsonString(const char* text) {
    std::ostringstream out;
    out << '"';
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out << '\\' << static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            out << "\\u" << std::hex << std::setw(4) << std::setfill('0') << unsigned{c}
                << std::dec;
        } else {
            out << static_cast<char>(c);
        }
    }
    out << '"';
    return out.str();
}

std::string macText(const uint8_t* mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

std::string addressText(uint32_t networkOrder) {
    in_addr address{};
    address.s_addr = networkOrder;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

std::string recordJson(const ADDPDeviceRecord& r) {
    std::ostringstream out;
    out << "{\"mac\": \"" << macText(r.mac) << "\", \"ip\": \"" << addressText(r.ip_address)
        << "\", \"mask\": \"" << addressText(r.subnet_mask) << "\", \"gateway\": \""
        << addressText(r.gateway) << "\", \"dhcp\": " << (r.dhcp_enabled == 1 ? "true" : "false")
        << ", \"name\": " << jsonString(r.device_name)
        << ", \"product\": " << jsonString(r.product_name)
        << ", \"hardware_type\": " << unsigned{r.hardware_type}
        << ", \"port_count\": " << unsigned{r.port_count} << ", \"interface\": \""
        << addressText(r.interface_address) << "\"}";
    return out.str();
}

void printTable(const std::vector<ADDPDeviceRecord>& records) {
    std::printf("%-15s  %-17s  %-4s  %-24s  %s\n", "IP address", "MAC address", "DHCP", "Name",
                "Product");
    for (const ADDPDeviceRecord& r : records) {
        std::printf("%-15s  %-17s  %-4s  %-24s  %s\n", addressText(r.ip_address).c_str(),
                    macText(r.mac).c_str(), r.dhcp_enabled == 1 ? "on" : "off",
                    printable(r.device_name).c_str(), printable(r.product_name).c_str());
    }
}

void printRecord(const ADDPDeviceRecord& r) {
    std::printf("MAC address:   %s\n", macText(r.mac).c_str());
    std::printf("IP address:    %s\n", addressText(r.ip_address).c_str());
    std::printf("Subnet mask:   %s\n", addressText(r.subnet_mask).c_str());
    std::printf("Gateway:       %s\n", addressText(r.gateway).c_str());
    std::printf("DHCP:          %s\n", r.dhcp_enabled == 1 ? "on" : "off");
    std::printf("Name:          %s\n", printable(r.device_name).c_str());
    std::printf("Product:       %s\n", printable(r.product_name).c_str());
    std::printf("Hardware type: %u\n", unsigned{r.hardware_type});
    std::printf("Serial ports:  %u\n", unsigned{r.port_count});
    std::printf("Answered on:   %s\n", addressText(r.interface_address).c_str());
}

std::string lastError(ADDPHandle* handle, int32_t* code) {
    char text[256] = {};
    *code = ADDPGetLastError(handle);
    ADDPGetLastErrorMessage(handle, text, sizeof text);
    return printable(text);
}

int discover(ADDPHandle* handle, const Arguments& args) {
    const int32_t found = ADDPStartSyncSearchEx(handle, args.quietMs, args.totalMs);
    if (found < 0) {
        std::cerr << "addpctl: the search could not run\n";
        return kExitFailed;
    }
    std::vector<ADDPDeviceRecord> records(static_cast<std::size_t>(found));
    const int32_t taken =
        found > 0 ? ADDPGetSearchResults(handle, records.data(), static_cast<uint32_t>(found)) : 0;
    records.resize(static_cast<std::size_t>(std::max(taken, 0)));
    if (args.json) {
        std::cout << "[";
        for (std::size_t i = 0; i < records.size(); ++i) {
            std::cout << (i == 0 ? "\n  " : ",\n  ") << recordJson(records[i]);
        }
        std::cout << (records.empty() ? "]\n" : "\n]\n");
    } else if (!records.empty()) {
        printTable(records);
    }
    if (records.empty()) {
        std::cerr << "addpctl: no device answered\n";
        return kExitFailed;
    }
    return kExitDone;
}

int info(ADDPHandle* handle, const Arguments& args, const std::array<uint8_t, 6>& mac) {
    ADDPDeviceRecord record{};
    const int32_t result = ADDPGetDeviceInfo(handle, mac.data(), &record);
    if (result != 0) {
        std::cerr << "addpctl: device " << macText(mac.data())
                  << (result == -2 ? " did not answer\n" : ": the query could not run\n");
        return kExitFailed;
    }
    if (args.json) {
        std::cout << recordJson(record) << "\n";
    } else {
        printRecord(record);
    }
    return kExitDone;
}

int reportCommand(ADDPHandle* handle, const std::array<uint8_t, 6>& mac, int32_t result) {
    int32_t code = 0;
    const std::string text = lastError(handle, &code);
    if (result == 0) {
        std::cout << "done\n";
        return kExitDone;
    }
    std::cerr << "addpctl: device " << macText(mac.data());
    if (result == -2) {
        std::cerr << " did not answer\n";
    } else if (result == -1) {
        std::cerr << ": the command could not run (" << code << ": " << text << ")\n";
    } else {
        std::cerr << " refused (result " << result << ", error " << code << ": " << text << ")\n";
    }
    return kExitFailed;
}

int run(const Arguments& args) {
    if (args.words.empty()) {
        throw UsageError("no command given");
    }
    const std::string& command = args.words[0];
    auto expect = [&](std::size_t count) {
        if (args.words.size() != count + 1) {
            throw UsageError(command + " takes " + std::to_string(count) + " argument(s)");
        }
    };
    std::array<uint8_t, 6> mac{};
    std::string secret;
    if (command == "discover") {
        expect(0);
        if (args.quietMs == 0 || args.totalMs == 0) {
            throw UsageError("--quiet-ms and --timeout-ms must be above 0");
        }
    } else if (command == "info" || command == "reboot") {
        expect(1);
        mac = parseMac(args.words[1]);
    } else if (command == "set-network") {
        expect(4);
        mac = parseMac(args.words[1]);
    } else if (command == "set-dhcp") {
        expect(2);
        mac = parseMac(args.words[1]);
        if (args.words[2] != "on" && args.words[2] != "off") {
            throw UsageError("set-dhcp takes on or off");
        }
    } else {
        throw UsageError("unknown command '" + command + "'");
    }
    uint32_t ip = 0, mask = 0, gateway = 0;
    if (command == "set-network") {
        ip = parseAddress(args.words[2], "IP address");
        mask = parseAddress(args.words[3], "subnet mask");
        gateway = parseAddress(args.words[4], "gateway");
    }
    if (command == "set-network" || command == "set-dhcp" || command == "reboot") {
        secret = password(args);
    }

    ADDPHandle* handle = ADDPOpen(args.magic);
    if (handle == nullptr) {
        std::cerr << "addpctl: cannot open the discovery library\n";
        return kExitFailed;
    }
    int status = kExitFailed;
    if (command == "discover") {
        status = discover(handle, args);
    } else if (command == "info") {
        status = info(handle, args, mac);
    } else if (command == "set-network") {
        status = reportCommand(
            handle, mac, ADDPSetNetwork(handle, mac.data(), ip, mask, gateway, secret.c_str()));
    } else if (command == "set-dhcp") {
        const int32_t on = args.words[2] == "on" ? 1 : 0;
        status = reportCommand(handle, mac, ADDPSetDHCP(handle, mac.data(), on, secret.c_str()));
    } else if (command == "reboot") {
        status = reportCommand(handle, mac, ADDPRebootDevice(handle, mac.data(), secret.c_str()));
    }
    ADDPClose(handle);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::cout << kUsage;
            return kExitDone;
        }
    }
    try {
        return run(parseArguments(argc, argv));
    } catch (const UsageError& error) {
        std::cerr << "addpctl: " << error.text() << "\n\n" << kUsage;
        return kExitUsage;
    } catch (const std::exception& error) {
        std::cerr << "addpctl: " << error.what() << "\n";
        return kExitFailed;
    }
}
