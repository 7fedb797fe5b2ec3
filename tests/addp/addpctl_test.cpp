// addpctl against simulated devices: output, exit codes, the password's
// sources, and that the password never shows.
#include "child_process.h"
#include "test_support.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace addp::test {
namespace {

// The password that device 1 requires; run() checks that it never appears in the program's output.
constexpr const char* kSecret = "s3cr3t-pw";

// Each test starts with two devices: device 1 protected by kSecret, and device 2 with the factory
// password.
class AddpctlTest : public SimulatorTest {
protected:
    void SetUp() override {
        auto guarded = deviceOf(1);
        guarded.password = kSecret;
        addDevice(guarded);
        addDevice(deviceOf(2)); // factory password
        startSimulator();
    }

    // ADDPCTL_PATH becomes argv[0]; environment holds extra VAR=value entries for the child
    // process.
    RunResult run(const std::vector<std::string>& args,
                  const std::vector<std::string>& environment = {}) {
        std::vector<std::string> argv = {ADDPCTL_PATH};
        for (const std::string& arg : args) {
            argv.push_back(arg);
        }
        // The 40 s limit leaves room for the library's own waits, which are 5 s for a query and 30
        // s for a command.
        RunResult result = runProgram(argv, environment, 40s);
        // Whatever happened, the password is never printed.
        EXPECT_EQ(result.out.find(kSecret), std::string::npos) << result.out;
        EXPECT_EQ(result.err.find(kSecret), std::string::npos) << result.err;
        return result;
    }
};

TEST_F(AddpctlTest, DiscoverPrintsATableOrJson) {
    // A 300 ms quiet period ends discovery soon after the last answer.
    const RunResult table = run({"--quiet-ms", "300", "discover"});
    EXPECT_EQ(table.status, 0) << table.err;
    // The table shows each device's MAC, IP address and product name.
    EXPECT_NE(table.out.find("02:00:00:00:00:01"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("192.0.2.22"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("Ostrim Uno SP"), std::string::npos) << table.out;

    const RunResult json = run({"--json", "--quiet-ms", "300", "discover"});
    EXPECT_EQ(json.status, 0) << json.err;
    // JSON output is an array, so it starts with '['.
    EXPECT_EQ(json.out.front(), '[');
    EXPECT_NE(json.out.find("\"mac\": \"02:00:00:00:00:02\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"name\": \"Device 1\""), std::string::npos) << json.out;
}

TEST_F(AddpctlTest, DiscoverWithoutDevicesFails) {
    // With both devices silenced, discovery finds nothing.
    simulator().setMisbehaviour(macOf(1), sim::Misbehaviour::Silent);
    simulator().setMisbehaviour(macOf(2), sim::Misbehaviour::Silent);
    const RunResult result = run({"--quiet-ms", "100", "--timeout-ms", "500", "discover"});
    // Exit code 1 marks a failed operation; code 2 is kept for usage errors.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no device"), std::string::npos) << result.err;
}

TEST_F(AddpctlTest, InfoShowsOneDevice) {
    const RunResult result = run({"info", "02:00:00:00:00:02"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Device 2"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("255.255.255.0"), std::string::npos) << result.out;
}

TEST_F(AddpctlTest, PasswordComesFromFileThenEnvironmentThenFactory) {
    // mkstemp replaces the six X's in place, so path then names the file it created.
    char path[] = "/tmp/addpctl-password-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The file content ends in a newline, so the secret matches only if addpctl strips it.
    const std::string content = std::string(kSecret) + "\n";
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);

    // Device 1 wants the secret; device 2 the factory password.
    EXPECT_EQ(run({"--password-file", path, "set-dhcp", "02:00:00:00:00:01", "on"}).status, 0);
    EXPECT_TRUE(simulator().device(macOf(1))->dhcp);
    EXPECT_EQ(
        run({"set-dhcp", "02:00:00:00:00:01", "off"}, {std::string("ADDP_PASSWORD=") + kSecret})
            .status,
        0);
    EXPECT_FALSE(simulator().device(macOf(1))->dhcp);
    // With no file and no ADDP_PASSWORD, the factory password is used; device 1 refuses it, and
    // the program prints the device's refusal text and exits 1.
    const RunResult refused = run({"reboot", "02:00:00:00:00:01"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("refused"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("Invalid password"), std::string::npos) << refused.err;
    // The file wins over the environment.
    EXPECT_EQ(run({"--password-file", path, "reboot", "02:00:00:00:00:01"}, {"ADDP_PASSWORD=wrong"})
                  .status,
              0);
    // The temporary file is removed only here, after the last use of path.
    std::remove(path);

    // Device 2 accepts the factory password, so no password source is needed here.
    const RunResult network =
        run({"set-network", "02:00:00:00:00:02", "203.0.113.7", "255.255.255.0", "203.0.113.1"});
    EXPECT_EQ(network.status, 0) << network.err;
    // On success, stdout is exactly "done" and a newline.
    EXPECT_EQ(network.out, "done\n");
    // The simulated device's stored IP changes at once.
    EXPECT_EQ(simulator().device(macOf(2))->ip, ipv4("203.0.113.7"));
}

TEST_F(AddpctlTest, DeviceThatDoesNotAnswerFailsWithExitOne) {
    // The program runs with the library's real 5 s query wait.
    const RunResult result = run({"info", "02:00:00:00:00:09"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("did not answer"), std::string::npos) << result.err;
}

TEST_F(AddpctlTest, UsageErrorsExitWithTwo) {
    // Each case is a usage error: no command, an unknown command, a missing MAC, MACs with too few
    // or too many octets or with non-hex digits, an on/off value that is neither, an octet of 300,
    // a negative quiet time, an unreadable password file, and an unknown option.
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
        {"--password-file", "/nonexistent/file", "reboot", "02:00:00:00:00:01"},
        {"--frobnicate", "discover"},
    };
    for (const auto& args : cases) {
        const RunResult result = run(args);
        // The last argument is printed to identify which case failed.
        EXPECT_EQ(result.status, 2) << (args.empty() ? "(none)" : args.back());
        EXPECT_NE(result.err.find("usage:"), std::string::npos);
    }
    // --help prints usage but still exits 0.
    EXPECT_EQ(run({"--help"}).status, 0);
}

} // namespace
} // namespace addp::test
