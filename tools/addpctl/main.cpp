// addpctl: find and configure ADDP devices from scripts and headless machines.
#include "addp.h"
#include "tools/addpctl/Arguments.h"
#include "tools/addpctl/DeviceSearch.h"
#include "tools/addpctl/InterruptSignal.h"
#include "tools/addpctl/Output.h"
#include "tools/addpctl/Password.h"
#include "tools/addpctl/PlanCsv.h"
#include "tools/addpctl/PlanError.h"
#include "tools/addpctl/PlanParser.h"
#include "tools/addpctl/PlanRun.h"
#include "tools/addpctl/ProgressLine.h"
#include "tools/addpctl/SearchRules.h"
#include "tools/addpctl/UsageError.h"

#include <unistd.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// What a shell reports for a program ended by Ctrl-C (128 + SIGINT).
constexpr int kExitInterrupted = 130;

constexpr const char* kUsage = R"(usage: addpctl [OPTION]... COMMAND [ARGUMENT]...
Finds ADDP devices on the local network and changes their network settings.

Commands:
  discover                         list the devices that answer
  info MAC                         show one device's settings
  set-network MAC IP MASK GATEWAY  give the device fixed settings
  set-dhcp MAC on|off              switch the device's DHCP client on or off
  reboot MAC                       restart the device
  apply PLAN.csv                   give each device of a plan its settings, then
                                   restart it and wait until it answers again

Options:
  --json                 discover, info, apply: print JSON instead of text
  --csv                  discover: print a plan for apply (mac,mode,ip,mask,gateway)
  --dry-run              apply: discover and print what would be sent, send nothing
  --no-reboot            apply: do not restart the devices after the setting
  --quiet-ms MS          discover, apply: stop searching after MS ms without
                         new answers (5000)
  --timeout-ms MS        discover, apply: stop searching after MS ms in any case
                         (without it: after 5000 ms if no device answers, else
                         60000 ms)
  --password-file FILE   the device password is the first line of FILE;
                         otherwise $ADDP_PASSWORD, otherwise the factory password
  --magic HEX            protocol magic (44494749)
  -h, --help             show this text
  --version              show the program's version

MAC: six hexadecimal bytes separated by ':' or '-'; a command needs one device,
so FF:FF:FF:FF:FF:FF (every device) is refused.
PLAN.csv ("-": standard input) has the header mac,mode,ip,mask,gateway; mode is
static (ip, mask and gateway given; gateway 0.0.0.0 for none) or dhcp (the rest
empty); blank lines and lines starting with # are ignored. A plan with a bad
row is refused whole (exit status 2) before anything is sent. apply prints one
line per row: the MAC and done, refused: TEXT, not found or no answer.
On a terminal, discover shows how many devices answered so far; Ctrl-C ends it
and prints the devices found until then.
Exit status: 0 done (apply: every row done), 1 device refused or did not
answer, or nothing could be sent (no network interface with an IPv4 address,
say), 2 usage error or bad plan, 130 discover or apply's search interrupted.
)";

// Said whenever the host has no address to send from, so that an empty
// network is never mistaken for one where no device answered.
constexpr const char* kNoInterface = "no network interface with an IPv4 address to search from";

struct HandleCloser {
    void operator()(ADDPHandle* handle) const { ADDPClose(handle); }
};
using Handle = std::unique_ptr<ADDPHandle, HandleCloser>;

// Everything a command needs, checked before anything is sent.
struct Command {
    std::string name;
    MacAddress mac{};
    std::uint32_t ip = 0;
    std::uint32_t mask = 0;
    std::uint32_t gateway = 0;
    std::string secret;
    SearchRules rules;
    std::vector<PlanRow> plan;
};

std::string deviceCount(std::size_t devices) {
    return "searching: " + std::to_string(devices) +
           (devices == 1 ? " device answered so far" : " devices answered so far");
}

std::string lastError(ADDPHandle* handle, int32_t* code) {
    char text[256] = {};
    *code = ADDPGetLastError(handle);
    ADDPGetLastErrorMessage(handle, text, sizeof text);
    return printable(text);
}

// Prints why a search could not start; the exit status.
int searchNotStarted(const DeviceSearch::Outcome& outcome, const char* consequence) {
    std::cerr << "addpctl: "
              << (outcome.error == ADDP_ERROR_NO_INTERFACE
                      ? kNoInterface
                      : "the search could not run: " + printable(outcome.errorText.c_str()))
              << consequence << "\n";
    return kExitFailed;
}

// Prints why a query or command failed on this host (result -1), with the
// library's code and text; the exit status.
int localFailure(ADDPHandle* handle, const MacAddress& mac, const char* what) {
    int32_t code = 0;
    const std::string text = lastError(handle, &code);
    if (code == ADDP_ERROR_NO_INTERFACE) {
        std::cerr << "addpctl: " << kNoInterface << "\n";
    } else {
        std::cerr << "addpctl: device " << macText(mac.data()) << ": the " << what
                  << " could not run (" << code << ": " << text << ")\n";
    }
    return kExitFailed;
}

void warnLeftOut(const DeviceSearch::Outcome& outcome) {
    if (outcome.answersLeftOut > 0) {
        std::cerr << "addpctl: more than " << DeviceSearch::kMaxDevices
                  << " devices answered; the answers of " << outcome.answersLeftOut
                  << " more were left out\n";
    }
}

// Prints what a search found, in the chosen format, and gives the exit status.
int reportSearch(const Arguments& args, const DeviceSearch::Outcome& outcome) {
    if (args.json) {
        printJsonList(outcome.devices);
    } else if (args.csv) {
        printPlanCsv(outcome.devices);
    } else if (!outcome.devices.empty()) {
        printTable(outcome.devices);
    }
    warnLeftOut(outcome);
    if (outcome.interrupted) {
        std::cerr << "addpctl: interrupted\n";
        return kExitInterrupted;
    }
    if (outcome.devices.empty()) {
        std::cerr << "addpctl: no device answered\n";
        return kExitFailed;
    }
    return kExitDone;
}

DeviceSearch::Outcome search(ADDPHandle* handle, const SearchRules& rules) {
    const InterruptSignal interrupt;
    ProgressLine progress(STDERR_FILENO);
    DeviceSearch::CountListener onCount;
    if (progress.onTerminal()) {
        onCount = [&progress](std::size_t devices) { progress.show(deviceCount(devices)); };
    }
    DeviceSearch search(handle, rules, interrupt.fd(), onCount);
    DeviceSearch::Outcome outcome = search.run();
    progress.clear();
    return outcome;
}

int discover(ADDPHandle* handle, const Arguments& args, const SearchRules& rules) {
    const DeviceSearch::Outcome outcome = search(handle, rules);
    if (!outcome.started) {
        return searchNotStarted(outcome, "");
    }
    return reportSearch(args, outcome);
}

// One discovery, then each row of the plan in turn.
int apply(ADDPHandle* handle, const Arguments& args, const Command& command) {
    const DeviceSearch::Outcome outcome = search(handle, command.rules);
    if (!outcome.started) {
        return searchNotStarted(outcome, "; nothing was sent");
    }
    if (outcome.interrupted) {
        std::cerr << "addpctl: interrupted; nothing was sent\n";
        return kExitInterrupted;
    }
    warnLeftOut(outcome);
    PlanReport report(args.json);
    PlanRun run(handle, {args.dryRun, args.noReboot, command.secret}, report);
    return run.run(command.plan, outcome.devices) ? kExitDone : kExitFailed;
}

int info(ADDPHandle* handle, const Arguments& args, const MacAddress& mac) {
    ADDPDeviceRecord record{};
    const int32_t result = ADDPGetDeviceInfo(handle, mac.data(), &record);
    if (result == ADDP_FAILURE) {
        return localFailure(handle, mac, "query");
    }
    if (result != 0) {
        std::cerr << "addpctl: device " << macText(mac.data()) << " did not answer\n";
        return kExitFailed;
    }
    if (args.json) {
        printRecordJson(record);
    } else {
        printRecord(record);
    }
    return kExitDone;
}

int reportCommand(ADDPHandle* handle, const MacAddress& mac, int32_t result) {
    if (result == 0) {
        std::cout << "done\n";
        return kExitDone;
    }
    if (result == ADDP_FAILURE) {
        return localFailure(handle, mac, "command");
    }
    int32_t code = 0;
    const std::string text = lastError(handle, &code);
    std::cerr << "addpctl: device " << macText(mac.data());
    if (result == ADDP_TIMED_OUT) {
        std::cerr << " did not answer\n";
    } else {
        std::cerr << " refused (result " << result << ", error " << code << ": " << text << ")\n";
    }
    return kExitFailed;
}

void expectWords(const Arguments& args, std::size_t count) {
    if (args.words.size() != count + 1) {
        throw UsageError(args.words[0] + " takes " + std::to_string(count) + " argument(s)");
    }
}

// The all-ones MAC addresses every device at once: a change or a restart
// must reach exactly the device named.
MacAddress oneDevice(const std::string& command, const std::string& text) {
    const MacAddress mac = parseMac(text);
    if (isEveryDevice(mac)) {
        throw UsageError(command + " needs one device; " + macText(mac.data()) +
                         " stands for every device");
    }
    return mac;
}

// Options that belong to one command only.
void checkOptions(const Arguments& args) {
    const std::string& name = args.words[0];
    if (args.csv && (name != "discover" || args.json)) {
        throw UsageError("--csv goes with discover, without --json");
    }
    if ((args.dryRun || args.noReboot) && name != "apply") {
        throw UsageError("--dry-run and --no-reboot go with apply");
    }
}

Command parseCommand(const Arguments& args) {
    if (args.words.empty()) {
        throw UsageError("no command given");
    }
    Command command;
    command.name = args.words[0];
    checkOptions(args);
    if (command.name == "discover") {
        expectWords(args, 0);
        command.rules = SearchRules::fromOptions(args.quietMs, args.totalMs);
        return command;
    }
    if (command.name == "apply") {
        expectWords(args, 1);
        command.rules = SearchRules::fromOptions(args.quietMs, args.totalMs);
        command.plan = PlanParser::readFile(args.words[1]);
        command.secret = devicePassword(args);
        return command;
    }
    if (command.name == "info" || command.name == "reboot") {
        expectWords(args, 1);
    } else if (command.name == "set-network") {
        expectWords(args, 4);
    } else if (command.name == "set-dhcp") {
        expectWords(args, 2);
    } else {
        throw UsageError("unknown command '" + command.name + "'");
    }
    command.mac = oneDevice(command.name, args.words[1]);
    if (command.name == "set-dhcp" && args.words[2] != "on" && args.words[2] != "off") {
        throw UsageError("set-dhcp takes on or off");
    }
    if (command.name == "set-network") {
        command.ip = parseAddress(args.words[2], "IP address");
        command.mask = parseAddress(args.words[3], "subnet mask");
        command.gateway = parseAddress(args.words[4], "gateway");
    }
    if (command.name != "info") {
        command.secret = devicePassword(args);
    }
    return command;
}

int run(const Arguments& args) {
    const Command command = parseCommand(args);
    const Handle handle(ADDPOpen(args.magic));
    if (!handle) {
        std::cerr << "addpctl: cannot open the discovery library\n";
        return kExitFailed;
    }
    ADDPHandle* h = handle.get();
    const uint8_t* mac = command.mac.data();
    const char* secret = command.secret.c_str();
    if (command.name == "discover") {
        return discover(h, args, command.rules);
    }
    if (command.name == "info") {
        return info(h, args, command.mac);
    }
    if (command.name == "apply") {
        return apply(h, args, command);
    }
    if (command.name == "set-network") {
        return reportCommand(
            h, command.mac,
            ADDPSetNetwork(h, mac, command.ip, command.mask, command.gateway, secret));
    }
    if (command.name == "set-dhcp") {
        const int32_t on = args.words[2] == "on" ? 1 : 0;
        return reportCommand(h, command.mac, ADDPSetDHCP(h, mac, on, secret));
    }
    return reportCommand(h, command.mac, ADDPRebootDevice(h, mac, secret));
}

bool asked(int argc, char** argv, const char* option, const char* shortOption = nullptr) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0 ||
            (shortOption != nullptr && std::strcmp(argv[i], shortOption) == 0)) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (asked(argc, argv, "--help", "-h")) {
        std::cout << kUsage;
        return kExitDone;
    }
    if (asked(argc, argv, "--version")) {
        std::cout << "addpctl " << ADDPCTL_VERSION << "\n";
        return kExitDone;
    }
    try {
        return run(parseArguments(argc, argv));
    } catch (const PlanError& error) {
        for (const std::string& problem : error.problems()) {
            std::cerr << "addpctl: " << problem << "\n";
        }
        std::cerr << "addpctl: the plan was not applied; nothing was sent\n";
        return kExitUsage;
    } catch (const UsageError& error) {
        std::cerr << "addpctl: " << error.text() << "\n\n" << kUsage;
        return kExitUsage;
    } catch (const std::exception& error) {
        std::cerr << "addpctl: " << error.what() << "\n";
        return kExitFailed;
    }
}
