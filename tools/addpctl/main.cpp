// addpctl: find and configure ADDP devices from scripts and headless machines.
#include "addp.h"
#include "common/Console.h"
#include "common/HelpText.h"
#include "common/SignalPipe.h"
#include "common/UsageError.h"
#include "common/Utf8.h"
#include "tools/addpctl/Arguments.h"
#include "tools/addpctl/DeviceSearch.h"
#include "tools/addpctl/Output.h"
#include "tools/addpctl/Password.h"
#include "tools/addpctl/PlanCsv.h"
#include "tools/addpctl/PlanError.h"
#include "tools/addpctl/PlanParser.h"
#include "tools/addpctl/PlanRun.h"
#include "tools/addpctl/ProgressLine.h"
#include "tools/addpctl/SearchRules.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace addpctl {

namespace {

using common::UsageError;

// Exit statuses as the usage text lists them: 0 done; 1 refused, unanswered or unable to send; 2
// usage error or bad plan.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// What a shell reports for a program ended by Ctrl-C (128 + SIGINT).
constexpr int kExitInterrupted = 130;

// Lets Handle close the library handle with ADDPClose when it leaves scope, on every return path
// of run.
struct HandleCloser {
    void operator()(ADDPHandle* handle) const { ADDPClose(handle); }
};
using Handle = std::unique_ptr<ADDPHandle, HandleCloser>;

// Said whenever the host has no address to send from, so that an empty
// network is never mistaken for one where no device answered.
constexpr const char* kNoInterface = "no network interface with an IPv4 address to search from";

// Everything a command needs, checked before anything is sent.
struct Command {
    // Filled by the command's check function; each command's run reads only the fields its check
    // set, and the rest keep these defaults.
    MacAddress mac{};
    std::uint32_t ip = 0;
    std::uint32_t mask = 0;
    std::uint32_t gateway = 0;
    bool on = false;
    std::string secret;
    SearchRules rules;
    std::vector<PlanRow> plan;
};

// What a command's check throws to reach main: a usage error.
template <typename Value> Value checked(std::optional<Value> value, const std::string& error) {
    // Turns an empty optional from a parser into a UsageError carrying the parser's own message,
    // so each check stays one line.
    if (!value) {
        throw UsageError(error);
    }
    return *value;
}

// Example: 1 gives "searching: 1 device answered so far", 3 gives "searching: 3 devices answered
// so far".
std::string deviceCount(std::size_t devices) {
    return "searching: " + std::to_string(devices) +
           (devices == 1 ? " device answered so far" : " devices answered so far");
}

std::string lastError(ADDPHandle* handle, int32_t* code) {
    // Zeroed, so the buffer holds a terminated string even if the library writes nothing into it;
    // the code goes out through `code` and the message through printable.
    char text[256] = {};
    *code = ADDPGetLastError(handle);
    ADDPGetLastErrorMessage(handle, text, sizeof text);
    return printable(text);
}

void warnLeftOut(const DeviceSearch::Outcome& outcome) {
    // Said only when the search dropped answers beyond DeviceSearch::kMaxDevices; the devices
    // printed are then not all the devices that answered.
    if (outcome.answersLeftOut > 0) {
        std::cerr << "addpctl: more than " << DeviceSearch::kMaxDevices
                  << " devices answered; the answers of " << outcome.answersLeftOut
                  << " more were left out\n";
    }
}

// Prints what a search found, in the chosen format, and gives the exit status.
int reportSearch(const Arguments& args, const DeviceSearch::Outcome& outcome) {
    // JSON and CSV are printed even for an empty list, so a script always gets its chosen format;
    // the text table is left out when nothing answered.
    if (args.json) {
        printJsonList(outcome.devices);
    } else if (args.csv) {
        printPlanCsv(outcome.devices);
    } else if (!outcome.devices.empty()) {
        printTable(outcome.devices);
    }
    warnLeftOut(outcome);
    // Checked before the empty list, so Ctrl-C before any answer gives 130, not 1; whatever was
    // found is printed first.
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

// Ctrl-C (`interrupt` becoming ready) ends the search early. With devices
// awaited, it ends as soon as each of them has answered.
DeviceSearch::Outcome search(ADDPHandle* handle, const SearchRules& rules, std::intptr_t interrupt,
                             const std::vector<MacAddress>& awaited = {}) {
    ProgressLine progress;
    // Left empty when standard error is not a terminal, so the search then reports no counts at
    // all.
    DeviceSearch::CountListener onCount;
    if (progress.onTerminal()) {
        onCount = [&progress](std::size_t devices) { progress.show(deviceCount(devices)); };
    }
    DeviceSearch search(handle, rules, interrupt, onCount);
    search.endWhenAnswered(awaited);
    DeviceSearch::Outcome outcome = search.run();
    // Blanks the progress line before the caller prints results or errors on the same terminal.
    progress.clear();
    return outcome;
}

// Ctrl-C makes the watch ready; a second one ends the program.
std::unique_ptr<SignalPipe> watchInterrupt() {
    // A watch that cannot be set up is thrown as a runtime_error, which main reports with exit
    // status 1.
    auto interrupt = std::make_unique<SignalPipe>(std::vector{SignalPipe::Taken{SIGINT}});
    if (!interrupt->valid()) {
        throw std::runtime_error("cannot watch for Ctrl-C");
    }
    return interrupt;
}

// Prints why a search could not start; the exit status.
int searchNotStarted(const DeviceSearch::Outcome& outcome, const char* consequence) {
    // The consequence is appended as given: empty for discover, "; nothing was sent" for apply.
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
    // A missing interface is reported in the same words as a search that could not start, without
    // the MAC or the code.
    if (code == ADDP_ERROR_NO_INTERFACE) {
        std::cerr << "addpctl: " << kNoInterface << "\n";
    } else {
        std::cerr << "addpctl: device " << macText(mac.data()) << ": the " << what
                  << " could not run (" << code << ": " << text << ")\n";
    }
    return kExitFailed;
}

int reportCommand(ADDPHandle* handle, const MacAddress& mac, int32_t result) {
    // 0 is success, and ADDP_FAILURE means the command failed on this host; any other result is a
    // timeout or a refusal by the device, described with the library's last error.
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
    // A timeout is told apart from a refusal; a refusal shows the result, the library's error code
    // and its text.
    if (result == ADDP_TIMED_OUT) {
        std::cerr << " did not answer\n";
    } else {
        std::cerr << " refused (result " << result << ", error " << code << ": " << text << ")\n";
    }
    return kExitFailed;
}

// --- the commands: what each checks before anything is sent, and runs -----

void checkSearch(const Arguments& args, Command& command) {
    // The search limits are checked before the library is opened, so a bad --quiet-ms or
    // --timeout-ms is a usage error.
    std::string error;
    command.rules = checked(SearchRules::fromOptions(args.quietMs, args.totalMs, &error), error);
}

// The password is read during the check, so a password file that cannot be used stops the command
// before anything is sent.
void checkPassword(const Arguments& args, Command& command) {
    std::string error;
    command.secret = checked(devicePassword(args.passwordFile, &error), error);
}

// The all-ones MAC addresses every device at once: a change or a restart
// must reach exactly the device named.
void checkOneDevice(const Arguments& args, Command& command) {
    std::string error;
    // words[1] is the MAC; run has already checked the word count, so the index exists.
    command.mac = checked(parseMac(args.words[1], &error), error);
    if (isEveryDevice(command.mac)) {
        // The message names the command and prints the all-ones address with macText.
        throw UsageError(args.words[0] + " needs one device; " + macText(command.mac.data()) +
                         " stands for every device");
    }
}

void checkDiscover(const Arguments& args, Command& command) {
    checkSearch(args, command);
}

int runDiscover(ADDPHandle* handle, const Arguments& args, const Command& command) {
    // The watch lives until the function returns, since the search reads its native handle.
    const auto interrupt = watchInterrupt();
    const DeviceSearch::Outcome outcome = search(handle, command.rules, interrupt->native());
    if (!outcome.started) {
        return searchNotStarted(outcome, "");
    }
    return reportSearch(args, outcome);
}

void checkInfo(const Arguments& args, Command& command) {
    checkOneDevice(args, command);
}

int runInfo(ADDPHandle* handle, const Arguments& args, const Command& command) {
    ADDPDeviceRecord record{};
    // The record starts zeroed and is printed only after a 0 result.
    const int32_t result = ADDPGetDeviceInfo(handle, command.mac.data(), &record);
    if (result == ADDP_FAILURE) {
        return localFailure(handle, command.mac, "query");
    }
    // Any non-zero result other than ADDP_FAILURE is reported as no answer.
    if (result != 0) {
        std::cerr << "addpctl: device " << macText(command.mac.data()) << " did not answer\n";
        return kExitFailed;
    }
    if (args.json) {
        printRecordJson(record);
    } else {
        printRecord(record);
    }
    return kExitDone;
}

void checkSetNetwork(const Arguments& args, Command& command) {
    checkOneDevice(args, command);
    std::string error;
    // Each parser call is given the address's role, e.g. "subnet mask", with the error text; the
    // first bad one ends the check.
    command.ip = checked(parseAddress(args.words[2], "IP address", &error), error);
    command.mask = checked(parseAddress(args.words[3], "subnet mask", &error), error);
    command.gateway = checked(parseAddress(args.words[4], "gateway", &error), error);
    checkPassword(args, command);
}

int runSetNetwork(ADDPHandle* handle, const Arguments&, const Command& command) {
    return reportCommand(handle, command.mac,
                         ADDPSetNetwork(handle, command.mac.data(), command.ip, command.mask,
                                        command.gateway, command.secret.c_str()));
}

void checkSetDhcp(const Arguments& args, Command& command) {
    checkOneDevice(args, command);
    // Only the exact words on and off are accepted; anything else, including ON, is a usage error.
    if (args.words[2] != "on" && args.words[2] != "off") {
        throw UsageError("set-dhcp takes on or off");
    }
    // Reached only after the word was checked, so on is false exactly for off.
    command.on = args.words[2] == "on";
    checkPassword(args, command);
}

int runSetDhcp(ADDPHandle* handle, const Arguments&, const Command& command) {
    return reportCommand(
        handle, command.mac,
        ADDPSetDHCP(handle, command.mac.data(), command.on ? 1 : 0, command.secret.c_str()));
}

void checkReboot(const Arguments& args, Command& command) {
    checkOneDevice(args, command);
    checkPassword(args, command);
}

int runReboot(ADDPHandle* handle, const Arguments&, const Command& command) {
    return reportCommand(handle, command.mac,
                         ADDPRebootDevice(handle, command.mac.data(), command.secret.c_str()));
}

void checkApply(const Arguments& args, Command& command) {
    checkSearch(args, command);
    std::vector<std::string> problems;
    // A plan that cannot be read yields all the problems found at once as a PlanError; main prints
    // them all and exits with 2.
    std::optional<std::vector<PlanRow>> plan = PlanParser::readFile(args.words[1], &problems);
    if (!plan) {
        throw PlanError(problems);
    }
    command.plan = std::move(*plan);
    checkPassword(args, command);
}

// One discovery, ended as soon as every device of the plan has answered;
// then the rows, up to --jobs devices at a time.
int runApply(ADDPHandle* handle, const Arguments& args, const Command& command) {
    const auto interrupt = watchInterrupt();
    // Every row's MAC is awaited, so the search ends as soon as each one has answered.
    std::vector<MacAddress> awaited;
    for (const PlanRow& row : command.plan) {
        awaited.push_back(row.mac);
    }
    const DeviceSearch::Outcome outcome =
        search(handle, command.rules, interrupt->native(), awaited);
    if (!outcome.started) {
        return searchNotStarted(outcome, "; nothing was sent");
    }
    // An interrupted search stops here: no row is run, even for devices that did answer.
    if (outcome.interrupted) {
        std::cerr << "addpctl: interrupted; nothing was sent\n";
        return kExitInterrupted;
    }
    // Warned only once the search has started and was not interrupted, just before the rows run.
    warnLeftOut(outcome);
    PlanRun::Options options;
    options.dryRun = args.dryRun;
    options.noReboot = args.noReboot;
    options.force = args.force;
    options.secret = command.secret;
    options.magic = args.magic;
    // More jobs than rows would only wait.
    options.jobs = std::min<std::size_t>(args.jobs.value_or(PlanRun::kDefaultJobs),
                                         command.plan.size());
    // A dry run sends nothing, so its job count skips affordableJobs; a real run may have it
    // lowered, with the note printed.
    if (!args.dryRun) {
        std::string note;
        options.jobs = PlanRun::affordableJobs(options.jobs, &note);
        if (!note.empty()) {
            std::cerr << "addpctl: " << note << "\n";
        }
    }
    PlanReport report(args.json);
    PlanRun run(options, report, interrupt->native());
    const PlanRun::Totals totals = run.run(command.plan, outcome.devices);
    // Example: "3 rows: 2 done, 1 unchanged, 0 failed"; a dry run says would send instead of done,
    // and an interrupted run adds the rows not started.
    std::cerr << "addpctl: " << command.plan.size() << (command.plan.size() == 1 ? " row: " : " rows: ")
              << totals.done << (args.dryRun ? " would send, " : " done, ") << totals.unchanged
              << " unchanged, " << totals.failed << " failed";
    if (totals.interrupted) {
        std::cerr << ", " << totals.notStarted << " not started (interrupted)";
    }
    std::cerr << "\n";
    if (totals.interrupted) {
        return kExitInterrupted;
    }
    // Unchanged rows count as success; any failed row or any row never started gives 1.
    return totals.failed == 0 && totals.notStarted == 0 ? kExitDone : kExitFailed;
}

// One command of the command line: its words, its help, and its two steps.
struct Tool {
    const char* name;
    const char* synopsis;  // the words after the name
    const char* summary;   // the help text, one line per line
    // run() compares this with the number of words after the command name and throws a UsageError
    // on any difference.
    std::size_t arguments; // words after the name
    // Checks everything before anything is sent; a problem is thrown as a
    // UsageError or a PlanError, to reach main.
    void (*check)(const Arguments& args, Command& command);
    // Called only after check succeeded and the library handle is open; it returns the exit
    // status.
    int (*run)(ADDPHandle* handle, const Arguments& args, const Command& command);
};

// Every command, in the order --help shows them.
constexpr Tool kTools[] = {
    {"discover", "", "list the devices that answer", 0, checkDiscover, runDiscover},
    {"info", "MAC", "show one device's settings", 1, checkInfo, runInfo},
    {"set-network", "MAC IP MASK GATEWAY", "give the device fixed settings", 4, checkSetNetwork,
     runSetNetwork},
    {"set-dhcp", "MAC on|off", "switch the device's DHCP client on or off", 2, checkSetDhcp,
     runSetDhcp},
    {"reboot", "MAC", "restart the device", 1, checkReboot, runReboot},
    {"apply", "PLAN.csv",
     "give each device of a plan its settings, then\n"
     "restart it and wait until it answers again",
     1, checkApply, runApply},
};

// The column where the summaries of the commands start.
constexpr std::size_t kSummaryColumn = 35;

// Each command becomes one helpEntry with its summary at kSummaryColumn; discover has no synopsis,
// so no space follows its name. The raw string's first newline leaves a blank line before Options.
std::string usage() {
    std::string text = "usage: addpctl [OPTION]... COMMAND [ARGUMENT]...\n"
                       "Finds ADDP devices on the local network and changes their network "
                       "settings.\n\nCommands:\n";
    for (const Tool& tool : kTools) {
        text += common::helpEntry(std::string("  ") + tool.name + (*tool.synopsis ? " " : "") +
                                      tool.synopsis,
                                  tool.summary, kSummaryColumn);
    }
    return text + R"(
Options:
  --json                 discover, info, apply: print JSON instead of text
  --csv                  discover: print a plan for apply (mac,mode,ip,mask,gateway)
  --dry-run              apply: discover and print what would be sent, send nothing
  --no-reboot            apply: do not restart the devices after the setting
  --force                apply: send the commands to devices that already
                         report the planned settings too
  --jobs N               apply: work on up to N devices at a time (128)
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
row is refused whole (exit status 2) before anything is sent. apply's search
ends as soon as every device of the plan has answered. A device that already
reports the planned settings is left alone (unchanged) unless --force. apply
prints one line per row as it finishes, MAC OUTCOME (line N), the outcome
being done, unchanged, refused: TEXT, not found, no answer, set, not restarted
(a run interrupted between the setting and the restart: run it again), and in
a dry run would send: COMMANDS. On a terminal a progress line shows the counts and
the time left. Ctrl-C starts no new device; those in progress finish.
On a terminal, discover shows how many devices answered so far; Ctrl-C ends it
and prints the devices found until then.
Exit status: 0 done (apply: every row done or unchanged), 1 device refused or
did not answer, or nothing could be sent (no network interface with an IPv4
address, say), 2 usage error or bad plan, 130 interrupted.
)";
}

const Tool& findTool(const Arguments& args) {
    // The first word is the command; a missing word and an unknown name are both usage errors.
    if (args.words.empty()) {
        throw UsageError("no command given");
    }
    for (const Tool& tool : kTools) {
        if (args.words[0] == tool.name) {
            return tool;
        }
    }
    throw UsageError("unknown command '" + args.words[0] + "'");
}

// Options that belong to one command only.
void checkOptions(const Arguments& args) {
    // words[0] exists here because findTool has already thrown on an empty list.
    const std::string& name = args.words[0];
    // --csv is refused with any other command and also alongside --json.
    if (args.csv && (name != "discover" || args.json)) {
        throw UsageError("--csv goes with discover, without --json");
    }
    if ((args.dryRun || args.noReboot || args.force || args.jobs) && name != "apply") {
        throw UsageError("--dry-run, --no-reboot, --force and --jobs go with apply");
    }
}

int run(int argc, char** argv) {
    Arguments args;
    std::string error;
    if (!parseArguments(argc, argv, &args, &error)) {
        throw UsageError(error);
    }
    // The command is found before its options are checked, and the word count is checked before
    // check reads the words by index.
    const Tool& tool = findTool(args);
    checkOptions(args);
    if (args.words.size() != tool.arguments + 1) {
        throw UsageError(args.words[0] + " takes " + std::to_string(tool.arguments) +
                         " argument(s)");
    }
    // Every check runs before the library is opened, so no usage or plan error ever reaches the
    // network.
    Command command;
    tool.check(args, command);
    const Handle handle(ADDPOpen(args.magic));
    // A null handle from ADDPOpen ends the program with 1 before any command runs.
    if (!handle) {
        std::cerr << "addpctl: cannot open the discovery library\n";
        return kExitFailed;
    }
    return tool.run(handle.get(), args, command);
}

// Looks at every argument after the program name, wherever it stands and whatever else is wrong
// with the line.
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

} // namespace addpctl

int main(int argc, char** argv) {
    using namespace addpctl;
    // argc and argv are replaced by the values line gives, and everything after uses those values.
    common::CommandLine line(argc, argv);
    argc = line.count();
    argv = line.values();
    // --help and --version win over everything else, even when the rest of the line would be
    // refused.
    if (asked(argc, argv, "--help", "-h")) {
        std::cout << usage();
        return kExitDone;
    }
    if (asked(argc, argv, "--version")) {
        std::cout << "addpctl " << ADDPCTL_VERSION << "\n";
        return kExitDone;
    }
    // Exceptions thrown by run become exit statuses: a bad plan gives 2, a usage error gives 2
    // with the usage text, and any other std::exception gives 1.
    try {
        return run(argc, argv);
    } catch (const PlanError& error) {
        // Messages quote the file names and values they refuse, which may
        // hold anything: no control character reaches the terminal.
        for (const std::string& problem : error.problems()) {
            std::cerr << "addpctl: " << common::shownText(problem) << "\n";
        }
        std::cerr << "addpctl: the plan was not applied; nothing was sent\n";
        return kExitUsage;
    } catch (const common::UsageError& error) {
        // The message comes first, then a blank line, then the full usage text.
        std::cerr << "addpctl: " << common::shownText(error.what()) << "\n\n" << usage();
        return kExitUsage;
    } catch (const std::exception& error) {
        std::cerr << "addpctl: " << common::shownText(error.what()) << "\n";
        return kExitFailed;
    }
}
