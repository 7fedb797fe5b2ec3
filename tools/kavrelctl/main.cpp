// kavrelctl: reads, switches and watches a module from the command line, and
// lists the modules of a module list file; for people and for scripts.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/Console.h"
#include "common/HelpText.h"
#include "common/UsageError.h"
#include "common/Utf8.h"
#include "tools/kavrelctl/ListCommand.h"
#include "tools/kavrelctl/ModuleCommands.h"
#include "tools/kavrelctl/Options.h"

namespace kavrelctl {

namespace {

using common::UsageError;

// The options a command takes besides --json, which every command takes.
constexpr unsigned kNone = 0;
// Bit flags, one per option. They are combined both in Command::takes and in the set of given
// options, so run() can test them with &.
constexpr unsigned kList = 1;
constexpr unsigned kPeriod = 2;
constexpr unsigned kKeepGoing = 4;

// One row of the command table: usage() prints its synopsis and summary, and run() checks the word
// count and option flags against it before calling its run.
struct Command {
    const char* name;
    const char* synopsis;  // what follows the name on a command line
    const char* summary;   // the help text, one line per line
    // Counts the command's own words without its name; run() compares it with the remaining words
    // minus one.
    std::size_t arguments; // words after the name
    unsigned takes;
    // Receives only the words after the command name, with every option already taken out.
    int (*run)(const std::vector<std::string>& arguments, const Options& options);
};

// Every command, in the order --help shows them.
constexpr Command kCommands[] = {
    {"inputs", "ADDRESS PORT [--json]", "print the five inputs, channel 1 first", 2, kNone,
     inputsCommand},
    {"outputs", "ADDRESS PORT [--json]", "print the five outputs", 2, kNone, outputsCommand},
    {"set", "ADDRESS PORT BITS [--json]",
     "set the outputs (BITS: five 0/1, output 1\n"
     "first) and print the outputs the module reports",
     3, kNone, setCommand},
    {"watch", "ADDRESS PORT [--period MS] [--json] [--keep-going]",
     "poll the inputs every MS milliseconds (500),\n"
     "the outputs every tenth poll, and print a\n"
     "timestamped line at start and on every change,\n"
     "until Ctrl-C; give up after 5 failed polls in\n"
     "a row unless --keep-going",
     2, kPeriod | kKeepGoing, watchCommand},
    {"list", "[--list FILE] [--json]",
     "the modules of a module list: FILE, else\n"
     "settings/devices.txt under the working\n"
     "directory when there is one, else\n"
     "KavrelManager's own list\n"
#ifdef _WIN32
     "(%LOCALAPPDATA%\\KavrelManager\\\n"
     "settings\\devices.txt)",
#else
     "(${XDG_DATA_HOME:-~/.local/share}/\n"
     "KavrelManager/settings/devices.txt)",
#endif
     0, kList, listCommand},
};

// The column where the summaries start.
constexpr std::size_t kSummaryColumn = 44;

// Builds the help from kCommands, letting common::helpEntry place each summary at kSummaryColumn
// after its synopsis.
std::string usage() {
    std::string text =
        "usage: kavrelctl COMMAND ARGUMENT... [OPTION]...\n"
        "Reads and switches Kavrel I/O modules over TCP and lists a module list.\n\n";
    for (const Command& command : kCommands) {
        text +=
            common::helpEntry(std::string("  kavrelctl ") + command.name + " " + command.synopsis,
                              command.summary, kSummaryColumn);
    }
    text += "  kavrelctl --help | --version\n\n"
            "ADDRESS is an IPv4 address or a host name; PORT a number from 1 to 65535.\n"
            "--json prints one JSON object (watch: one a line) instead of the text.\n\n"
            "Exit status: 0 done (watch: ended by Ctrl-C or SIGTERM); 1 the module did not\n"
            "answer or did not confirm, or the list could not be read whole; 2 usage.\n";
    return text;
}

// Exact, case-sensitive match on the name; nullptr for an unknown word, which run() turns into a
// usage error.
const Command* findCommand(const std::string& name) {
    for (const Command& command : kCommands) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

// The one command that takes an option, for the message that it goes there.
const char* commandTaking(unsigned option) {
    // The first command whose flags include the option. In the table as it stands, each of the
    // three options belongs to exactly one command; the result is an empty string if none matches.
    for (const Command& command : kCommands) {
        if ((command.takes & option) != 0) {
            return command.name;
        }
    }
    return "";
}

// Takes "--NAME VALUE" or "--NAME=VALUE" out of the arguments. False (and
// why in `error`) when it lacks its VALUE, which is `what`.
bool takeValueOption(std::vector<std::string>& args, const std::string& name, const char* what,
                     std::optional<std::string>& value, std::string* error) {
    const std::string option = "--" + name;
    // Only the first occurrence is taken. A repeated option stays among the words and later trips
    // the unknown-option check in takeOptions.
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Separate form: both words are erased, so {"list", "--list", "a.txt"} becomes {"list"}
        // with the value "a.txt".
        if (args[i] == option && i + 1 < args.size()) {
            value = args[i + 1];
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(i + 2));
            return true;
        }
        // Reached when --NAME is the last word, or when --NAME= has nothing after the sign.
        if (args[i] == option || args[i] == option + "=") {
            *error = option + " needs " + what;
            return false;
        }
        // Joined form: the value is everything after the first '=', so "--period=250" gives "250".
        if (args[i].rfind(option + "=", 0) == 0) {
            value = args[i].substr(option.size() + 1);
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    // An absent option is not an error; the value stays unset.
    return true;
}

// Takes every "--NAME" out of the arguments; whether there was one.
bool takeFlag(std::vector<std::string>& args, const std::string& name) {
    // std::remove gathers every matching word at the end, and erasing that tail drops all copies,
    // so a repeated flag is accepted.
    const auto end = std::remove(args.begin(), args.end(), "--" + name);
    const bool found = end != args.end();
    args.erase(end, args.end());
    return found;
}

// The period of watch: 1 ms to one hour.
std::optional<std::chrono::milliseconds> periodFrom(const std::string& text) {
    // At most seven characters, all of them digits, so stol never sees a sign or overflows. For
    // example, "3600001" passes here and is refused by the range test below.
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

// The options, taken out of `args`; what remains are the command's words.
Options takeOptions(std::vector<std::string>& args, unsigned* given) {
    Options options;
    std::string error;
    std::optional<std::string> period;
    // Value options are taken first, so a word such as "--json" right after --list is consumed as
    // the FILE rather than as a flag.
    if (!takeValueOption(args, "list", "a FILE", options.listFile, &error) ||
        !takeValueOption(args, "period", "a number of milliseconds", period, &error)) {
        throw UsageError(error);
    }
    options.json = takeFlag(args, "json");
    options.keepGoing = takeFlag(args, "keep-going");
    // Whatever still starts with "--" at this point is unknown, including a value option given
    // twice.
    for (const std::string& arg : args) {
        if (arg.rfind("--", 0) == 0) {
            throw UsageError("unknown option " + arg);
        }
    }
    if (period) {
        options.period = periodFrom(*period);
        if (!options.period) {
            throw UsageError("--period must be a number of milliseconds from 1 to 3600000");
        }
    }
    *given = (options.listFile ? kList : kNone) | (options.period ? kPeriod : kNone) |
             (options.keepGoing ? kKeepGoing : kNone);
    return options;
}

int run(std::vector<std::string> args) {
    unsigned given = kNone;
    // given records which command-specific options appeared, for the check against the chosen
    // command below.
    const Options options = takeOptions(args, &given);
    // "kavrelctl --list FILE" alone lists FILE.
    if (options.listFile && args.empty()) {
        args.emplace_back("list");
    }
    if (args.empty()) {
        // An empty message makes main print only the usage text, with no "kavrelctl:" line.
        throw UsageError("");
    }
    const Command* command = findCommand(args[0]);
    if (!command) {
        throw UsageError("unknown command '" + args[0] + "'");
    }
    // Rejects an option the chosen command does not take; for example, --period with inputs gives
    // "--period goes with the watch command only".
    for (const unsigned option : {kList, kPeriod, kKeepGoing}) {
        if ((given & option) != 0 && (command->takes & option) == 0) {
            const char* name = option == kList     ? "--list"
                               : option == kPeriod ? "--period"
                                                   : "--keep-going";
            throw UsageError(std::string(name) + " goes with the " + commandTaking(option) +
                             " command only");
        }
    }
    // The word count includes the command name, so watch needs exactly three words: watch ADDRESS
    // PORT.
    if (args.size() != command->arguments + 1) {
        throw UsageError(std::string(command->name) + " takes " +
                         std::to_string(command->arguments) + " argument(s)");
    }
    return command->run(std::vector<std::string>(args.begin() + 1, args.end()), options);
}

} // namespace

} // namespace kavrelctl

int main(int argc, char** argv) {
    common::CommandLine line(argc, argv);
    // Everything after the first value of the command line becomes the argument list.
    const std::vector<std::string> args(line.values() + 1, line.values() + line.count());
    // --help and -h anywhere win over everything else, even over a command line that would be
    // refused. "help" counts only when it is the sole word.
    if (std::find(args.begin(), args.end(), "--help") != args.end() ||
        std::find(args.begin(), args.end(), "-h") != args.end() ||
        (args.size() == 1 && args[0] == "help")) {
        std::cout << kavrelctl::usage();
        return 0;
    }
    // Checked after help, so a command line with both prints the help.
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        std::cout << "kavrelctl " << KAVRELCTL_VERSION << "\n";
        return 0;
    }
    try {
        return kavrelctl::run(args);
    } catch (const common::UsageError& error) {
        if (*error.what() != '\0') {
            // Messages quote the words they refuse, which may hold anything.
            std::cerr << "kavrelctl: " << common::shownText(error.what()) << "\n";
        }
        std::cerr << kavrelctl::usage();
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "kavrelctl: " << common::shownText(error.what()) << "\n";
        return 1;
    }
}
