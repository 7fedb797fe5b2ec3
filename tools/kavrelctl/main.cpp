// kavrelctl: reads and switches a module from the command line, and lists the
// modules of a module list file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ChannelText.h"
#include "ModuleClient.h"
#include "ModuleListFormat.h"
#include "ModuleRegistry.h"

using namespace kavrel;

namespace {

const char* kUsage = R"(usage:
  kavrelctl inputs ADDRESS PORT       print the five inputs, channel 1 first
  kavrelctl outputs ADDRESS PORT      print the five outputs
  kavrelctl set ADDRESS PORT BITS     set the outputs (BITS: five 0/1, output 1 first)
                                      and print the outputs the module reports
  kavrelctl list [--list FILE]        the modules of a module list: FILE, else
                                      settings/devices.txt under the working directory
                                      when there is one, else KavrelManager's own list
                                      (${XDG_DATA_HOME:-~/.local/share}/KavrelManager/
                                      settings/devices.txt)

Exit status: 0 done; 1 the module did not answer or did not confirm, or the
list could not be read whole; 2 usage.
)";

int usage() {
    std::cerr << kUsage;
    return 2;
}

// PORT must be a decimal number 1..65535.
bool validPort(const std::string& text) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int value = std::stoi(text);
    return value >= 1 && value <= 65535;
}

ModuleClient& clientFor(const std::string& address, const std::string& port) {
    static ModuleClient client;
    ModuleRecord record;
    record.setIpAddress(address);
    record.setTcpPort(port);
    client.setModule(record);
    return client;
}

std::string where(const std::string& address, const std::string& port) {
    return address + ":" + port;
}

int readCommand(bool inputs, const std::string& address, const std::string& port) {
    ModuleState state;
    ModuleClient& client = clientFor(address, port);
    const int ok = inputs ? client.readInputs(state) : client.readOutputs(state);
    if (!ok) {
        std::cerr << "kavrelctl: no valid answer from the module at " << where(address, port)
                  << " (unreachable, refused or bad answer)\n";
        return 1;
    }
    const auto& values = inputs ? state.inputs : state.outputs;
    std::string text;
    for (int v : values) {
        text += v ? '1' : '0';
    }
    std::cout << text << "\n";
    return 0;
}

int setCommand(const std::string& address, const std::string& port, const std::string& bitsText) {
    const auto bits = tools::parseChannelText(bitsText);
    if (!bits) {
        std::cerr << "kavrelctl: BITS must be five characters 0 or 1, output 1 first\n";
        return usage();
    }
    ModuleState state;
    for (int i = 0; i < 5; ++i) {
        state.outputs[static_cast<std::size_t>(i)] = (*bits >> i) & 1;
    }
    const ModuleState requested = state;
    ModuleClient& client = clientFor(address, port);
    const int ok = client.setOutputs(state);
    const bool reported = ok || state.outputs != requested.outputs;
    if (reported) {
        std::string text;
        for (int v : state.outputs) {
            text += v ? '1' : '0';
        }
        std::cout << text << "\n";
    }
    if (!ok) {
        std::cerr << "kavrelctl: the module at " << where(address, port)
                  << (reported
                          ? " reported other outputs than requested\n"
                          : " did not confirm the outputs (unreachable, refused or bad answer)\n");
        return 1;
    }
    return 0;
}

// The list KavrelManager sees when started here, else the one its launcher
// starts it with.
std::string defaultListPath() {
    const std::string local = ModuleRegistry::kDefaultFilePath;
    struct stat status {};
    if (::lstat(local.c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
        return local;
    }
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : "";
        }
        base = std::string(home) + "/.local/share";
    }
    return base + "/KavrelManager/" + local;
}

std::string fileKind(mode_t type) {
    switch (type) {
    case S_IFIFO:
        return "a FIFO";
    case S_IFCHR:
    case S_IFBLK:
        return "a device";
    case S_IFDIR:
        return "a folder";
    case S_IFSOCK:
        return "a socket";
    default:
        return "a special file";
    }
}

std::string counted(unsigned n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What a save of the list as read would leave out.
std::string leftOut(const LoadOutcome& o) {
    std::vector<std::string> items;
    if (o.recordsBeyondCapacity > 0) {
        items.push_back(counted(o.recordsBeyondCapacity, "module", "modules") +
                        " beyond the limit of 50");
    }
    if (o.recordsSkipped > 0) {
        items.push_back(counted(o.recordsSkipped, "incomplete module", "incomplete modules"));
    }
    if (o.linesCut > 0) {
        items.push_back(counted(o.linesCut, "line", "lines") + " longer than 31 bytes");
    }
    if (o.linesBeyondRecord > 0) {
        items.push_back(counted(o.linesBeyondRecord, "line", "lines") +
                        " beyond the 14 of a module");
    }
    if (o.strayEmptyLines > 0) {
        items.push_back(counted(o.strayEmptyLines, "empty line", "empty lines") + " out of place");
    }
    if (o.unfinishedRecord) {
        items.push_back("unfinished text at the end");
    }
    if (o.pastBound) {
        items.push_back("everything past " + std::to_string(kMaxListFileBytes) + " bytes");
    }
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : "; ") + item;
    }
    return text;
}

int listCommand(const std::string& path) {
    ModuleRegistry registry(path);
    registry.load();
    const LoadOutcome& outcome = registry.getLoadOutcome();
    switch (outcome.state) {
    case LoadOutcome::State::Missing:
        std::cerr << "kavrelctl: cannot read " << path << ": no such file\n";
        return 1;
    case LoadOutcome::State::Unreadable:
        std::cerr << "kavrelctl: cannot read " << path << ": "
                  << (outcome.reason == LoadOutcome::Reason::NotRegularFile
                          ? "not a regular file but " + fileKind(outcome.fileType)
                          : std::string(std::strerror(outcome.error)))
                  << "\n";
        return 1;
    default:
        break;
    }
    for (unsigned i = 0; i < registry.getCount(); ++i) {
        ModuleRecord r;
        registry.getAt(i, r);
        std::cout << r.getName() << "\t" << r.getIpAddress() << "\t" << r.getTcpPort() << "\t"
                  << r.getPollPeriod() << "\n";
    }
    if (outcome.state == LoadOutcome::State::Partial) {
        std::cerr << "kavrelctl: " << path
                  << " was read only in part; left out: " << leftOut(outcome);
        if (outcome.replaceable) {
            std::cerr << " (KavrelManager keeps the original as " << outcome.backupPath
                      << " when it first saves)";
        }
        std::cerr << "\n";
        return 1;
    }
    return 0;
}

// Takes "--list FILE" or "--list=FILE" out of the arguments; false when it
// lacks its FILE.
bool takeListOption(std::vector<std::string>& args, std::optional<std::string>& file) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--list") {
            if (i + 1 >= args.size()) {
                return false;
            }
            file = args[i + 1];
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(i + 2));
            return true;
        }
        if (args[i].rfind("--list=", 0) == 0) {
            file = args[i].substr(7);
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            return !file->empty();
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::optional<std::string> listFile;
    if (!takeListOption(args, listFile)) {
        std::cerr << "kavrelctl: --list needs a FILE\n";
        return usage();
    }
    // "kavrelctl --list FILE" alone lists FILE.
    if (listFile && args.empty()) {
        args.push_back("list");
    }
    if (args.empty()) {
        return usage();
    }
    const std::string& command = args[0];
    if (listFile && command != "list") {
        std::cerr << "kavrelctl: --list goes with the list command only\n";
        return usage();
    }
    if ((command == "inputs" || command == "outputs") && args.size() == 3) {
        if (!validPort(args[2])) {
            std::cerr << "kavrelctl: PORT must be a number from 1 to 65535\n";
            return usage();
        }
        return readCommand(command == "inputs", args[1], args[2]);
    }
    if (command == "set" && args.size() == 4) {
        if (!validPort(args[2])) {
            std::cerr << "kavrelctl: PORT must be a number from 1 to 65535\n";
            return usage();
        }
        return setCommand(args[1], args[2], args[3]);
    }
    if (command == "list" && args.size() == 1) {
        return listCommand(listFile ? *listFile : defaultListPath());
    }
    if (command == "-h" || command == "--help" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    return usage();
}
