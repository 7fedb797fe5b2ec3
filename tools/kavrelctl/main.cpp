// kavrelctl: reads, switches and watches a module from the command line, and
// lists the modules of a module list file; for people and for scripts.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/ChannelText.h"
#include "manager/link/ModuleClient.h"
#include "manager/registry/ModuleListFormat.h"
#include "manager/registry/ModuleRegistry.h"
#include "tools/kavrelctl/ExchangeReport.h"
#include "tools/kavrelctl/JsonObject.h"
#include "tools/kavrelctl/ModuleAddress.h"
#include "tools/kavrelctl/WatchCommand.h"

using namespace kavrel;

namespace {

const char* kUsage = R"(usage: kavrelctl COMMAND ARGUMENT... [OPTION]...
Reads and switches Kavrel I/O modules over TCP and lists a module list.

  kavrelctl inputs ADDRESS PORT [--json]    print the five inputs, channel 1 first
  kavrelctl outputs ADDRESS PORT [--json]   print the five outputs
  kavrelctl set ADDRESS PORT BITS [--json]  set the outputs (BITS: five 0/1, output 1
                                            first) and print the outputs the module reports
  kavrelctl watch ADDRESS PORT [--period MS] [--json] [--keep-going]
                                            poll the inputs every MS milliseconds (500),
                                            the outputs every tenth poll, and print a
                                            timestamped line at start and on every change,
                                            until Ctrl-C; give up after 5 failed polls in
                                            a row unless --keep-going
  kavrelctl list [--list FILE] [--json]     the modules of a module list: FILE, else
                                            settings/devices.txt under the working
                                            directory when there is one, else
                                            KavrelManager's own list
                                            (${XDG_DATA_HOME:-~/.local/share}/
                                            KavrelManager/settings/devices.txt)
  kavrelctl --help | --version

ADDRESS is an IPv4 address or a host name; PORT a number from 1 to 65535.
--json prints one JSON object (watch: one a line) instead of the text.

Exit status: 0 done (watch: ended by Ctrl-C or SIGTERM); 1 the module did not
answer or did not confirm, or the list could not be read whole; 2 usage.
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

bool json = false; // --json: one JSON object on stdout instead of the text

ModuleClient& clientFor(const std::string& address, int port) {
    static ModuleClient client;
    ModuleRecord record;
    record.setIpAddress(address);
    record.setTcpPort(std::to_string(port));
    client.setModule(record);
    return client;
}

JsonObject moduleJson(const std::string& address, int port) {
    return JsonObject().add("address", address).add("port", static_cast<long long>(port));
}

// The failure on stderr, and as the command's object with --json.
int exchangeFailed(const ModuleClient& client, JsonObject object, const std::string& address,
                   int port) {
    std::cerr << "kavrelctl: " << report::where(address, port) << ": " << report::failure(client)
              << "\n";
    if (json) {
        report::addFailure(object, client);
        std::cout << object.text() << "\n";
    }
    return 1;
}

int readCommand(bool inputs, const std::string& address, int port) {
    ModuleState state;
    ModuleClient& client = clientFor(address, port);
    const int ok = inputs ? client.readInputs(state) : client.readOutputs(state);
    if (!ok) {
        return exchangeFailed(client, moduleJson(address, port), address, port);
    }
    const auto& values = inputs ? state.inputs : state.outputs;
    if (json) {
        std::cout << moduleJson(address, port).add(inputs ? "inputs" : "outputs", values).text()
                  << "\n";
    } else {
        std::cout << report::channels(values) << "\n";
    }
    return 0;
}

int setCommand(const std::string& address, int port, unsigned bits) {
    ModuleState state;
    for (int i = 0; i < 5; ++i) {
        state.outputs[static_cast<std::size_t>(i)] = (bits >> i) & 1;
    }
    const ModuleState requested = state;
    ModuleClient& client = clientFor(address, port);
    const int ok = client.setOutputs(state);
    // The module's own report of its outputs, whenever it confirmed at all.
    const bool reported = ok || client.lastSetConfirmed();
    JsonObject object = moduleJson(address, port).add("requested", requested.outputs);
    if (reported) {
        object.add("outputs", state.outputs);
    } else {
        object.addNull("outputs");
    }
    object.add("confirmed", ok != 0);
    if (reported && !json) {
        std::cout << report::channels(state.outputs) << "\n";
    }
    if (!ok) {
        return exchangeFailed(client, object, address, port);
    }
    if (json) {
        std::cout << object.text() << "\n";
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
    return ModuleRegistry::launcherFilePath();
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

int unreadableList(const std::string& path, const std::string& why) {
    std::cerr << "kavrelctl: cannot read " << path << ": " << why << "\n";
    if (json) {
        std::cout << JsonObject().add("file", path).add("error", why).text() << "\n";
    }
    return 1;
}

JsonObject recordJson(const ModuleRecord& r) {
    return JsonObject()
        .add("name", r.getName())
        .add("address", r.getIpAddress())
        .add("port", r.getTcpPort())
        .add("pollPeriod", r.getPollPeriod())
        .add("inputNames",
             std::vector<std::string>{r.getInputName1(), r.getInputName2(), r.getInputName3(),
                                      r.getInputName4(), r.getInputName5()})
        .add("outputNames",
             std::vector<std::string>{r.getOutputName1(), r.getOutputName2(), r.getOutputName3(),
                                      r.getOutputName4(), r.getOutputName5()});
}

void printList(const ModuleRegistry& registry, const std::string& path, bool whole) {
    std::vector<JsonObject> modules;
    for (unsigned i = 0; i < registry.getCount(); ++i) {
        ModuleRecord r;
        registry.getAt(i, r);
        if (json) {
            modules.push_back(recordJson(r));
        } else {
            std::cout << r.getName() << "\t" << r.getIpAddress() << "\t" << r.getTcpPort() << "\t"
                      << r.getPollPeriod() << "\n";
        }
    }
    if (json) {
        std::cout
            << JsonObject().add("file", path).add("complete", whole).add("modules", modules).text()
            << "\n";
    }
}

int listCommand(const std::string& path) {
    ModuleRegistry registry(path);
    registry.load();
    const LoadOutcome& outcome = registry.getLoadOutcome();
    switch (outcome.state) {
    case LoadOutcome::State::Missing:
        return unreadableList(path, "no such file");
    case LoadOutcome::State::Unreadable:
        return unreadableList(path, outcome.reason == LoadOutcome::Reason::NotRegularFile
                                        ? "not a regular file but " + fileKind(outcome.fileType)
                                        : std::string(std::strerror(outcome.error)));
    default:
        break;
    }
    printList(registry, path, outcome.state != LoadOutcome::State::Partial);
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

// Takes "--NAME VALUE" or "--NAME=VALUE" out of the arguments; false when it
// lacks its VALUE.
bool takeValueOption(std::vector<std::string>& args, const std::string& name,
                     std::optional<std::string>& value) {
    const std::string option = "--" + name;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == option) {
            if (i + 1 >= args.size()) {
                return false;
            }
            value = args[i + 1];
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(i + 2));
            return true;
        }
        if (args[i].rfind(option + "=", 0) == 0) {
            value = args[i].substr(option.size() + 1);
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            return !value->empty();
        }
    }
    return true;
}

// Takes every "--NAME" out of the arguments; whether there was one.
bool takeFlag(std::vector<std::string>& args, const std::string& name) {
    const auto end = std::remove(args.begin(), args.end(), "--" + name);
    const bool found = end != args.end();
    args.erase(end, args.end());
    return found;
}

bool asked(const std::vector<std::string>& args, const char* option) {
    return std::find(args.begin(), args.end(), option) != args.end();
}

// The period of watch: 1 ms to one hour.
std::optional<std::chrono::milliseconds> periodFrom(const std::string& text) {
    if (text.empty() || text.size() > 7 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const long value = std::stol(text);
    if (value < 1 || value > 3'600'000) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(value);
}

struct Parsed {
    std::vector<std::string> args;
    std::optional<std::string> listFile;
    std::optional<std::string> period;
    bool keepGoing = false;
};

// ADDRESS and PORT of a module command; a usage message when they are not.
std::optional<int> modulePort(const std::vector<std::string>& args) {
    if (!isModuleAddress(args[1])) {
        std::cerr << "kavrelctl: ADDRESS must be an IPv4 address or a host name\n";
        return std::nullopt;
    }
    if (!validPort(args[2])) {
        std::cerr << "kavrelctl: PORT must be a number from 1 to 65535\n";
        return std::nullopt;
    }
    return std::stoi(args[2]);
}

int runModuleCommand(const Parsed& p) {
    const std::string& command = p.args[0];
    const std::optional<int> port = modulePort(p.args);
    if (!port) {
        return usage();
    }
    const std::string& address = p.args[1];
    if (command == "set") {
        const auto bits = tools::parseChannelText(p.args[3]);
        if (!bits) {
            std::cerr << "kavrelctl: BITS must be five characters 0 or 1, output 1 first\n";
            return usage();
        }
        return setCommand(address, *port, static_cast<unsigned>(*bits));
    }
    if (command == "watch") {
        WatchCommand::Options options;
        options.address = address;
        options.port = *port;
        options.json = json;
        options.keepGoing = p.keepGoing;
        if (p.period) {
            const auto period = periodFrom(*p.period);
            if (!period) {
                std::cerr << "kavrelctl: --period must be a number of milliseconds from 1 to "
                             "3600000\n";
                return usage();
            }
            options.period = *period;
        }
        return WatchCommand(options).run();
    }
    return readCommand(command == "inputs", address, *port);
}

// The number of words each command takes, itself included.
std::optional<std::size_t> wordsOf(const std::string& command) {
    if (command == "inputs" || command == "outputs" || command == "watch") {
        return 3;
    }
    if (command == "set") {
        return 4;
    }
    if (command == "list") {
        return 1;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    Parsed p;
    p.args.assign(argv + 1, argv + argc);
    if (asked(p.args, "--help") || asked(p.args, "-h") ||
        (p.args.size() == 1 && p.args[0] == "help")) {
        std::cout << kUsage;
        return 0;
    }
    if (asked(p.args, "--version")) {
        std::cout << "kavrelctl " << KAVRELCTL_VERSION << "\n";
        return 0;
    }
    if (!takeValueOption(p.args, "list", p.listFile)) {
        std::cerr << "kavrelctl: --list needs a FILE\n";
        return usage();
    }
    if (!takeValueOption(p.args, "period", p.period)) {
        std::cerr << "kavrelctl: --period needs a number of milliseconds\n";
        return usage();
    }
    json = takeFlag(p.args, "json");
    p.keepGoing = takeFlag(p.args, "keep-going");
    // "kavrelctl --list FILE" alone lists FILE.
    if (p.listFile && p.args.empty()) {
        p.args.push_back("list");
    }
    if (p.args.empty()) {
        return usage();
    }
    for (const std::string& arg : p.args) {
        if (arg.rfind("--", 0) == 0) {
            std::cerr << "kavrelctl: unknown option " << arg << "\n";
            return usage();
        }
    }
    const std::string& command = p.args[0];
    if (p.listFile && command != "list") {
        std::cerr << "kavrelctl: --list goes with the list command only\n";
        return usage();
    }
    if ((p.period || p.keepGoing) && command != "watch") {
        std::cerr << "kavrelctl: --period and --keep-going go with the watch command only\n";
        return usage();
    }
    const std::optional<std::size_t> words = wordsOf(command);
    if (!words || p.args.size() != *words) {
        return usage();
    }
    if (command == "list") {
        return listCommand(p.listFile ? *p.listFile : defaultListPath());
    }
    return runModuleCommand(p);
}
