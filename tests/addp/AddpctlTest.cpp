// addpctl against simulated devices: output, exit codes, the password's
// sources and that the password never shows, how long a discovery lasts,
// what a terminal shows while it runs and what an interrupt leaves.
#include "tests/addp/ConsoleProcess.h"
#include "tests/addp/TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace addp::test {
namespace {

namespace fs = std::filesystem;

// The password SetUp gives device 1; check fails the test if this text shows on either stream of
// any run made through run or check.
constexpr const char* kSecret = "s3cr3t-pw";
// A piece of the running count addpctl writes while a search goes on; tests expect it on a
// terminal during the search, but never on a script's stderr and never left on the screen after an
// interrupt.
constexpr const char* kProgress = "answered so far";
// Request types as the simulator records them: waitForRequest polls for a discovery request, and
// the password-file test counts set-dhcp requests to learn whether a command went out.
constexpr std::uint16_t kDiscoveryRequest = 1;
constexpr std::uint16_t kSetDhcpRequest = 7;

// Puts the program path first, ADDPCTL_PATH unless a copy elsewhere is named, then the arguments
// unchanged; {"info", "X"} becomes {ADDPCTL_PATH, "info", "X"}.
std::vector<std::string> addpctl(const std::vector<std::string>& args,
                                 const std::string& program = ADDPCTL_PATH) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// True as soon as one line holds part, false for an empty list; used on screen rows read back from
// the console.
bool anyLineContains(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines) {
        if (contains(line, part)) {
            return true;
        }
    }
    return false;
}

// Each line gets its own LF, the last one too, so {"a", "b"} gives "a\nb\n"; used to search the
// whole screen at once and to print it when an assertion fails.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// Fixture with two simulated devices: device 1 is guarded by kSecret and device 2 keeps the
// factory password. Devices a test adds come after startSimulator has run.
class AddpctlTest : public SimulatorTest {
protected:
    void SetUp() override {
        auto guarded = deviceOf(1);
        guarded.password = kSecret;
        addDevice(guarded);
        addDevice(deviceOf(2)); // factory password
        startSimulator();
    }

    // Every run passes through check, so each test also asserts that the password stays hidden; 40
    // s is the limit handed to runProgram.
    RunResult run(const std::vector<std::string>& args,
                  const std::vector<std::string>& environment = {}) {
        return check(runProgram(addpctl(args), environment, 40s));
    }

    // Whatever happened, the password is never printed.
    static RunResult check(RunResult result) {
        EXPECT_FALSE(contains(result.out, kSecret)) << result.out;
        EXPECT_FALSE(contains(result.err, kSecret)) << result.err;
        // Returned by value so a caller can wrap its own runProgram call, as the password-file
        // test does with its own command line.
        return result;
    }

    // A Silent device ignores requests, so a discovery hears nothing from it until a case sets it
    // back to None.
    void silence(std::initializer_list<std::uint8_t> devices) {
        for (const std::uint8_t n : devices) {
            simulator().setMisbehaviour(macOf(n), sim::Misbehaviour::Silent);
        }
    }

    // Polls the simulator's log every 10 ms and returns false once the timeout has passed with no
    // such request, so a caller can ASSERT on it instead of hanging.
    bool waitForRequest(std::uint16_t type, std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        while (requestsOfType(type).empty()) {
            if (Clock::now() >= end) {
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
};

TEST_F(AddpctlTest, DiscoverPrintsATableOrJson) {
    const RunResult table = run({"--quiet-ms", "300", "discover"});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_TRUE(contains(table.out, "02:00:00:00:00:01")) << table.out;
    EXPECT_TRUE(contains(table.out, "192.0.2.22")) << table.out;
    EXPECT_TRUE(contains(table.out, "Ostrim Uno SP")) << table.out;
    // Progress is for terminals: a script's stderr stays clean.
    EXPECT_FALSE(contains(table.err, kProgress)) << table.err;

    // The 300 ms quiet period lets the search end once both devices have answered; 5000 ms is only
    // the upper bound.
    const RunResult json = run({"--json", "--quiet-ms", "300", "--timeout-ms", "5000", "discover"});
    EXPECT_EQ(json.status, 0) << json.err;
    // JSON output begins with the array bracket, with no banner or blank line before it.
    EXPECT_EQ(json.out.front(), '[');
    EXPECT_TRUE(contains(json.out, "\"mac\": \"02:00:00:00:00:02\"")) << json.out;
    EXPECT_TRUE(contains(json.out, "\"name\": \"Device 1\"")) << json.out;
    // With --json and no terminal, stderr stays empty: no progress count and no notices.
    EXPECT_EQ(json.err, "");
}

TEST_F(AddpctlTest, DiscoverWithoutDevicesFails) {
    silence({1, 2});
    // Both devices are silent within a 500 ms total, so the search ends with nothing found: exit
    // 1, not a usage error.
    const RunResult result = run({"--quiet-ms", "100", "--timeout-ms", "500", "discover"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.err, "no device")) << result.err;
}

// Without --timeout-ms a silent network is given up soon, while devices that
// keep answering are heard out on the quiet period; --timeout-ms always rules.
TEST_F(AddpctlTest, DiscoverLastsWhileDevicesKeepAnswering) {
    // Devices 1 and 2 stay silent the whole time; devices 3 and 4 answer after 2.5 s and 5.5 s,
    // unless a case silences them.
    silence({1, 2});
    auto late = [](std::uint8_t n, std::chrono::milliseconds delay) {
        sim::DeviceConfig device = deviceOf(n);
        device.answerDelay = delay;
        return device;
    };
    addDevice(late(3, 2500ms));
    addDevice(late(4, 5500ms));
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool lateDevicesAnswer;
        int status;
        double atLeastSeconds;
        double belowSeconds;
    };
    // Lower bounds sit 0.2 s below the expected end: about 5 s with no options, 7 s with
    // --timeout-ms 7000, and 5.5 s + 3.5 s = 9 s in the last case. Upper bounds only catch a
    // search that runs far too long.
    const std::vector<Case> cases = {
        {"nothing answers", {}, false, 1, 4.8, 15},
        {"nothing answers, the user's total", {"--timeout-ms", "7000"}, false, 1, 6.8, 20},
        // 2.5 s and 5.5 s, then 3.5 s of quiet: past the 5 s, on to about 9 s.
        {"answers after 5 s", {"--quiet-ms", "3500", "--json"}, true, 0, 8.8, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on every case, because the simulator keeps the previous case's state.
        simulator().setMisbehaviour(macOf(3), c.lateDevicesAnswer ? sim::Misbehaviour::None
                                                                  : sim::Misbehaviour::Silent);
        simulator().setMisbehaviour(macOf(4), c.lateDevicesAnswer ? sim::Misbehaviour::None
                                                                  : sim::Misbehaviour::Silent);
        std::vector<std::string> args = c.options;
        args.push_back("discover");
        // Timed around the whole run, so process start-up counts toward the measured seconds.
        const auto start = Clock::now();
        const RunResult result = run(args);
        const double seconds = secondsSince(start);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_GE(seconds, c.atLeastSeconds);
        EXPECT_LT(seconds, c.belowSeconds);
        if (c.lateDevicesAnswer) {
            EXPECT_TRUE(contains(result.out, "02:00:00:00:00:03")) << result.out;
            EXPECT_TRUE(contains(result.out, "02:00:00:00:00:04")) << result.out;
        }
    }
}

// Ctrl-C typed on the terminal: the devices found so far are printed in the
// format asked for, the running count is gone from the screen, exit 130.
TEST_F(AddpctlTest, CtrlCOnATerminalPrintsTheDevicesFoundSoFar) {
    // The third device answers 1.5 s later than the others, so the count is seen at 2 before it
    // reaches 3.
    auto late = deviceOf(3);
    late.answerDelay = 1500ms;
    addDevice(late);
    struct Case {
        const char* name;
        ConsoleProcess::Stream out;
        bool json;
    };
    const std::vector<Case> cases = {
        {"table on the terminal", ConsoleProcess::Stream::Terminal, false},
        {"JSON into a pipe", ConsoleProcess::Stream::Pipe, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Left alone, this search would go on for a minute.
        std::vector<std::string> args = {"--quiet-ms", "60000", "--timeout-ms", "120000"};
        if (c.json) {
            args.push_back("--json");
        }
        args.push_back("discover");
        // Stderr is always the terminal, so the progress count and the interrupt notice land on
        // the screen; stdout is the terminal or a pipe, depending on the case.
        ConsoleProcess program(addpctl(args), c.out, ConsoleProcess::Stream::Terminal);
        // The count goes up as devices answer.
        ASSERT_TRUE(program.waitForTerminal("2 devices answered so far", 20s))
            << program.terminal();
        ASSERT_TRUE(program.waitForTerminal("3 devices answered so far", 20s))
            << program.terminal();
        // Ctrl-C typed on the terminal, which delivers SIGINT; 130 is 128 plus SIGINT's number 2.
        program.type("\x03");
        EXPECT_EQ(program.finish(20s), 130) << program.terminal();

        const std::vector<std::string> screen = program.screen();
        // With stdout on a pipe, the device list is read from the pipe; otherwise it shares the
        // screen with stderr.
        const std::string shown =
            c.out == ConsoleProcess::Stream::Pipe ? program.out() : joined(screen);
        for (const char* mac : {"02:00:00:00:00:01", "02:00:00:00:00:02", "02:00:00:00:00:03"}) {
            EXPECT_TRUE(contains(shown, mac)) << shown;
        }
        EXPECT_TRUE(contains(shown, c.json ? "\"mac\": " : "MAC address")) << shown;
        // Checked on the final screen: the running count must have been erased, not just
        // overwritten by later lines.
        EXPECT_FALSE(anyLineContains(screen, kProgress)) << joined(screen);
        EXPECT_TRUE(anyLineContains(screen, "addpctl: interrupted")) << joined(screen);
    }
}

TEST_F(AddpctlTest, SigintFromAScriptEndsTheSearchWithWhatWasFound) {
    silence({1, 2});
    ConsoleProcess program(
        addpctl({"--json", "--quiet-ms", "60000", "--timeout-ms", "120000", "discover"}),
        ConsoleProcess::Stream::Pipe, ConsoleProcess::Stream::Pipe);
    // Once the request is out, the search is running.
    ASSERT_TRUE(waitForRequest(kDiscoveryRequest, 20s));
    // The signal is sent to the process directly, with no terminal involved, as a script would
    // send it.
    program.signal(SIGINT);
    EXPECT_EQ(program.finish(20s), 130) << program.err();
    // Even with nothing found, an interrupted JSON search prints a complete empty array.
    EXPECT_EQ(program.out(), "[]\n");
    EXPECT_TRUE(contains(program.err(), "interrupted")) << program.err();
    EXPECT_FALSE(contains(program.err(), kProgress)) << program.err();
}

TEST_F(AddpctlTest, InfoShowsOneDevice) {
    const RunResult result = run({"info", "02:00:00:00:00:02"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "Device 2")) << result.out;
    EXPECT_TRUE(contains(result.out, "255.255.255.0")) << result.out;
}

TEST_F(AddpctlTest, PasswordComesFromFileThenEnvironmentThenFactory) {
    const TemporaryFolder folder;
    const std::string path = folder.file("password", std::string(kSecret) + "\n",
                                         fs::perms::owner_read | fs::perms::owner_write);

    // Device 1 wants the secret; device 2 the factory password.
    EXPECT_EQ(run({"--password-file", path, "set-dhcp", "02:00:00:00:00:01", "on"}).status, 0);
    EXPECT_TRUE(simulator().device(macOf(1))->dhcp);
    EXPECT_EQ(
        run({"set-dhcp", "02:00:00:00:00:01", "off"}, {std::string("ADDP_PASSWORD=") + kSecret})
            .status,
        0);
    EXPECT_FALSE(simulator().device(macOf(1))->dhcp);
    // With no file and no environment variable, only the factory password is left, which device 1
    // refuses: exit 1, with the device's own text.
    const RunResult refused = run({"reboot", "02:00:00:00:00:01"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, "refused")) << refused.err;
    EXPECT_TRUE(contains(refused.err, "Invalid password")) << refused.err;
    // The file wins over the environment.
    EXPECT_EQ(run({"--password-file", path, "reboot", "02:00:00:00:00:01"}, {"ADDP_PASSWORD=wrong"})
                  .status,
              0);

    // No password option is given for device 2: the factory password is the fallback.
    const RunResult network =
        run({"set-network", "02:00:00:00:00:02", "203.0.113.7", "255.255.255.0", "203.0.113.1"});
    EXPECT_EQ(network.status, 0) << network.err;
    EXPECT_EQ(network.out, "done\n");
    EXPECT_EQ(simulator().device(macOf(2))->ip, ipv4("203.0.113.7"));
}

// A password file that gives no password stops the command before anything
// is sent, even with a working password in the environment to fall back on.
// The unreadable file is tried as the unprivileged user nobody (root reads
// every file), with a copy of the program in a folder open to that user.
TEST_F(AddpctlTest, PasswordFileWithoutAPasswordIsAUsageError) {
    const TemporaryFolder folder;
    const fs::path program = folder.path() / "addpctl";
    fs::copy_file(ADDPCTL_PATH, program);
    // The library is copied beside the program and found through LD_LIBRARY_PATH set below, so
    // user nobody runs both from the temporary folder.
    fs::copy_file(ADDP_LIBRARY_PATH, folder.path() / fs::path(ADDP_LIBRARY_PATH).filename());
    fs::create_directory(folder.path() / "folder");
    const auto readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    int passwordPipe[2];
    // The write end is closed once the line is in, so a reader sees end of file after it; the read
    // end stays open for the pipe case and is closed after the loop.
    ASSERT_EQ(::pipe(passwordPipe), 0); // inherited, as a shell's <(...) is
    const std::string line = std::string(kSecret) + "\n";
    ASSERT_EQ(::write(passwordPipe[1], line.data(), line.size()),
              static_cast<ssize_t>(line.size()));
    ::close(passwordPipe[1]);

    struct Case {
        const char* name;
        std::string path;
        bool asNobody;
        int status;
        const char* says;
    };
    // Every case also sets ADDP_PASSWORD to the right secret. An exit of 2 with no set-dhcp
    // request therefore shows that a bad file is not worked around.
    const std::vector<Case> cases = {
        {"a folder", folder.path() / "folder", false, 2, "is a folder"},
        {"a missing file", folder.path() / "missing", false, 2, "No such file or directory"},
        {"a file only root may read", folder.file("root-only", line, fs::perms::owner_read), true,
         2, "Permission denied"},
        {"an empty file", folder.file("empty", "", readable), false, 2, "is empty"},
        {"an empty first line", folder.file("blank", "\n" + line, readable), false, 2,
         "empty first line"},
        {"a password too long to send", folder.file("long", std::string(256, 'x'), readable), false,
         2, "longer than 255"},
        // The same ways of running do work when the file is fine.
        {"a file nobody may read", folder.file("shared", line, readable), true, 0, "done"},
        {"a pipe", "/dev/fd/" + std::to_string(passwordPipe[0]), false, 0, "done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so the count checked below covers only this run.
        simulator().clearRequests();
        const std::vector<std::string> args = {"--password-file", c.path, "set-dhcp",
                                               "02:00:00:00:00:01", "on"};
        std::vector<std::string> command = addpctl(args, c.asNobody ? program : ADDPCTL_PATH);
        if (c.asNobody) {
            // setpriv drops the user, group and supplementary groups before addpctl starts, so the
            // file checks run as nobody.
            command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=nobody",
                                             "--regid=nogroup", "--clear-groups"});
        }
        const RunResult result = check(runProgram(
            command,
            {std::string("ADDP_PASSWORD=") + kSecret, "LD_LIBRARY_PATH=" + folder.path().string()},
            40s));
        EXPECT_EQ(result.status, c.status) << result.err;
        // A success prints "done" on stdout; a refusal explains itself on stderr.
        EXPECT_TRUE(contains(c.status == 0 ? result.out : result.err, c.says))
            << result.out << result.err;
        EXPECT_EQ(requestsOfType(kSetDhcpRequest).size(), c.status == 0 ? 1u : 0u);
    }
    ::close(passwordPipe[0]);
}

TEST_F(AddpctlTest, CommandsNeedOneDevice) {
    // The all-ones address written three ways, including upper case and dashes; each is refused as
    // not naming one device.
    const std::vector<std::vector<std::string>> cases = {
        {"info", "ff:ff:ff:ff:ff:ff"},
        {"reboot", "FF:FF:FF:FF:FF:FF"},
        {"set-dhcp", "ff-ff-ff-ff-ff-ff", "on"},
        {"set-network", "ff:ff:ff:ff:ff:ff", "203.0.113.7", "255.255.255.0", "203.0.113.1"},
    };
    simulator().clearRequests();
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        const RunResult result = run(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(contains(result.err, args.front() + " needs one device")) << result.err;
    }
    // Datagrams on loopback arrive in the order they were sent: once this
    // query is in, anything the refused commands had sent would be too.
    ASSERT_EQ(run({"info", "02:00:00:00:00:02"}).status, 0);
    const std::vector<sim::Request> requests = simulator().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().target, macOf(2));
}

TEST_F(AddpctlTest, DeviceThatDoesNotAnswerFailsWithExitOne) {
    // The program runs with the library's real 5 s query wait.
    const RunResult result = run({"info", "02:00:00:00:00:09"});
    // The library's own wait runs out, giving exit 1 and not a usage error.
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.err, "did not answer")) << result.err;
}

TEST_F(AddpctlTest, UsageErrorsExitWithTwo) {
    // Each case is a usage error: no command, an unknown one, a missing or malformed MAC, a bad
    // on/off, an octet past 255, quiet periods of -1, 0 and 4294967295, an unreadable password
    // file, and an unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"explode"},
        {"info"},
        {"info", "02:00:00:00:00"},
        {"info", "02:00:00:00:00:01:03"},
        {"info", "zz:00:00:00:00:01"},
        {"set-dhcp", "02:00:00:00:00:01", "maybe"},
        {"set-network", "02:00:00:00:00:01", "203.0.113.300", "255.255.255.0", "203.0.113.1"},
        {"--quiet-ms", "-1", "discover"},
        {"--quiet-ms", "0", "discover"},
        {"--quiet-ms", "4294967295", "--timeout-ms", "4294967295", "discover"},
        {"--password-file", "/nonexistent/file", "reboot", "02:00:00:00:00:01"},
        {"--frobnicate", "discover"},
    };
    for (const auto& args : cases) {
        const RunResult result = run(args);
        EXPECT_EQ(result.status, 2) << (args.empty() ? "(none)" : args.back());
        EXPECT_TRUE(contains(result.err, "usage:"));
    }
    // Help is asked for, not a mistake, so it exits 0.
    EXPECT_EQ(run({"--help"}).status, 0);
}

TEST_F(AddpctlTest, VersionNamesTheProgramAndTheProjectVersion) {
    const RunResult result = run({"--version"});
    EXPECT_EQ(result.status, 0);
    // The whole of stdout is one exact line: the program name, a space, the version text and LF.
    EXPECT_EQ(result.out, std::string("addpctl ") + PROJECT_VERSION_TEXT + "\n");
}

} // namespace
} // namespace addp::test
