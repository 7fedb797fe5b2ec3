// addpctl apply on many devices at once, and the simulator's fleet
// behaviours it relies on: what each device receives and how many are in
// progress at a time, rows left alone when the device already has their
// settings, a search that ends once every device of the plan answered,
// Ctrl-C while devices are in progress, and devices that keep a setting
// until their restart, restart silences of their own, and devices that never
// come back.
#include "addp/src/restart_wait.h"
#include "tests/addp/ConsoleProcess.h"
#include "tests/addp/TestSupport.h"

#include <algorithm>
#include <csignal>
#include <map>
#include <sstream>
#include <thread>

namespace addp::test {
namespace {

constexpr const char* kSecret = "fl33t-s3cret";
constexpr const char* kHeader = "mac,mode,ip,mask,gateway\n";
constexpr std::uint16_t kDiscoveryRequest = 1;
constexpr std::uint16_t kSetNetworkRequest = 3;
constexpr std::uint16_t kRebootRequest = 5;
constexpr std::uint16_t kSetDhcpRequest = 7;
constexpr sim::Mac kEveryDevice{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        found.push_back(line);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string macText(std::uint8_t n) {
    char text[18];
    std::snprintf(text, sizeof text, "02:00:00:00:00:%02X", n);
    return text;
}

// A row giving device n a fixed address of 198.51.100.0/24.
std::string staticRow(std::uint8_t n) {
    return macText(n) + ",static,198.51.100." + std::to_string(30 + n) +
           ",255.255.255.0,198.51.100.1\n";
}

sim::DeviceConfig fleetDevice(std::uint8_t n) {
    sim::DeviceConfig device = deviceOf(n);
    device.password = kSecret;
    return device;
}

class FleetTest : public SimulatorTest {
protected:
    void SetUp() override {
        passwordFile_ = folder_.file("password", std::string(kSecret) + "\n");
    }

    void start(sim::Silence silence) {
        sim::Options options;
        options.restartSilence = silence;
        startSimulator(options);
    }

    std::string plan(const std::string& rows) {
        return folder_.file("plan" + std::to_string(++plans_) + ".csv", kHeader + rows);
    }

    std::vector<std::string> apply(const std::string& planPath,
                                   std::vector<std::string> options = {}) const {
        std::vector<std::string> argv = {ADDPCTL_PATH};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"--password-file", passwordFile_, "apply", planPath});
        return argv;
    }

    // What each device received, in order: commands and the queries for it
    // alone (the search for every device left out).
    std::map<sim::Mac, std::vector<sim::Request>> receivedByDevice() {
        std::map<sim::Mac, std::vector<sim::Request>> received;
        for (const sim::Request& request : simulator().requests()) {
            if (request.target != kEveryDevice) {
                received[request.target].push_back(request);
            }
        }
        return received;
    }

    std::map<sim::Mac, std::vector<std::uint16_t>> commandsByDevice() {
        std::map<sim::Mac, std::vector<std::uint16_t>> commands;
        for (const auto& [mac, requests] : receivedByDevice()) {
            for (const sim::Request& request : requests) {
                if (request.type != kDiscoveryRequest) {
                    commands[mac].push_back(request.type);
                }
            }
        }
        return commands;
    }

    TemporaryFolder folder_;
    std::string passwordFile_;
    int plans_ = 0;
};

// Twelve devices, four at a time: each receives its setting, its restart and
// then only short queries until it is back; four are in progress at once,
// never more.
TEST_F(FleetTest, EachDeviceGetsItsSequenceWithAtMostJobsInProgress) {
    constexpr std::uint8_t kDevices = 12;
    constexpr std::size_t kJobs = 4;
    std::string rows;
    for (std::uint8_t n = 1; n <= kDevices; ++n) {
        addDevice(fleetDevice(n));
        rows += staticRow(n);
    }
    start(std::chrono::milliseconds(1500));
    const RunResult result =
        runProgram(apply(plan(rows), {"--jobs", std::to_string(kJobs)}), {}, 120s);
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> expected;
    for (std::uint8_t n = 1; n <= kDevices; ++n) {
        expected.push_back(macText(n) + " done (line " + std::to_string(n + 1) + ")");
    }
    EXPECT_EQ(sortedLines(result.out), expected);
    EXPECT_TRUE(contains(result.err, "12 rows: 12 done, 0 unchanged, 0 failed")) << result.err;

    // In progress: from the setting to the query the device answered.
    std::vector<std::pair<Clock::time_point, int>> edges;
    for (const auto& [mac, requests] : receivedByDevice()) {
        SCOPED_TRACE(testing::PrintToString(mac));
        ASSERT_GE(requests.size(), 3u);
        EXPECT_EQ(requests[0].type, kSetNetworkRequest);
        EXPECT_EQ(requests[1].type, kRebootRequest);
        // 1.5 s of silence seen through queries of half a second: the first
        // ones go unanswered, one soon after the silence is answered.
        EXPECT_GE(requests.size() - 2, 3u);
        for (std::size_t i = 2; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].type, kDiscoveryRequest) << i;
        }
        edges.emplace_back(requests.front().at, +1);
        edges.emplace_back(requests.back().at, -1);
        const auto device = simulator().device(mac);
        EXPECT_FALSE(device->running.has_value()) << "a setting still waits for the restart";
        EXPECT_EQ(device->ip, ipv4(("198.51.100." + std::to_string(30 + mac[5])).c_str()));
    }
    ASSERT_EQ(edges.size(), 2u * kDevices);
    std::sort(edges.begin(), edges.end());
    int inProgress = 0;
    int most = 0;
    for (const auto& edge : edges) {
        inProgress += edge.second;
        most = std::max(most, inProgress);
    }
    EXPECT_EQ(most, static_cast<int>(kJobs));
}

// On a terminal: one progress line, rewritten in place, with the time left
// once a device is done; the rows' lines and the summary stay, the progress
// line does not.
TEST_F(FleetTest, TerminalShowsOneLiveProgressLine) {
    std::string rows;
    for (std::uint8_t n = 1; n <= 6; ++n) {
        addDevice(fleetDevice(n));
        rows += staticRow(n);
    }
    start(std::chrono::milliseconds(1000));
    ConsoleProcess program(apply(plan(rows), {"--jobs", "2"}), ConsoleProcess::Stream::Terminal,
                           ConsoleProcess::Stream::Terminal);
    EXPECT_TRUE(program.waitForTerminal("0 done, 0 unchanged, 0 failed, 2 in progress, 4 waiting",
                                        30s))
        << program.terminal();
    EXPECT_TRUE(program.waitForTerminal("in progress, 2 waiting, about ", 30s))
        << program.terminal();
    ASSERT_EQ(program.finish(60s), 0) << program.terminal();
    std::vector<std::string> screen = program.screen();
    screen.erase(std::remove(screen.begin(), screen.end(), ""), screen.end());
    ASSERT_EQ(screen.size(), 7u) << program.terminal();
    EXPECT_EQ(screen.back(), "addpctl: 6 rows: 6 done, 0 unchanged, 0 failed");
    screen.pop_back();
    std::sort(screen.begin(), screen.end());
    for (std::uint8_t n = 1; n <= 6; ++n) {
        EXPECT_EQ(screen[n - 1], macText(n) + " done (line " + std::to_string(n + 1) + ")");
    }
}

// A row whose device already answers with its settings gets nothing. A
// setting takes effect at the restart, so a run without restarts leaves the
// rows to be sent again; --force sends them in any case.
TEST_F(FleetTest, RowsWhoseDeviceHasTheirSettingsAreLeftAloneUnlessForced) {
    for (std::uint8_t n = 1; n <= 3; ++n) {
        addDevice(fleetDevice(n));
    }
    start(std::chrono::milliseconds(0));
    // Device 1 as it is; device 2 to DHCP; device 3 to a new address.
    const std::string path = plan(macText(1) + ",static,192.0.2.21,255.255.255.0,192.0.2.1\n" +
                                  macText(2) + ",dhcp,,,\n" + staticRow(3));
    using Commands = std::map<sim::Mac, std::vector<std::uint16_t>>;
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int status;
        std::vector<std::string> lines;
        Commands commands;
    };
    const std::vector<Case> cases = {
        {"settings without restarts",
         {"--no-reboot"},
         0,
         {"02:00:00:00:00:01 unchanged (line 2)", "02:00:00:00:00:02 done (line 3)",
          "02:00:00:00:00:03 done (line 4)"},
         {{macOf(2), {kSetDhcpRequest}}, {macOf(3), {kSetNetworkRequest}}}},
        {"the devices still answer with their old settings",
         {},
         0,
         {"02:00:00:00:00:01 unchanged (line 2)", "02:00:00:00:00:02 done (line 3)",
          "02:00:00:00:00:03 done (line 4)"},
         {{macOf(2), {kSetDhcpRequest, kRebootRequest}},
          {macOf(3), {kSetNetworkRequest, kRebootRequest}}}},
        {"a run again",
         {},
         0,
         {"02:00:00:00:00:01 unchanged (line 2)", "02:00:00:00:00:02 unchanged (line 3)",
          "02:00:00:00:00:03 unchanged (line 4)"},
         {}},
        {"forced",
         {"--force"},
         0,
         {"02:00:00:00:00:01 done (line 2)", "02:00:00:00:00:02 done (line 3)",
          "02:00:00:00:00:03 done (line 4)"},
         {{macOf(1), {kSetNetworkRequest, kRebootRequest}},
          {macOf(2), {kSetDhcpRequest, kRebootRequest}},
          {macOf(3), {kSetNetworkRequest, kRebootRequest}}}},
        {"a dry run", {"--dry-run"}, 0, {"02:00:00:00:00:01 unchanged (line 2)",
          "02:00:00:00:00:02 unchanged (line 3)", "02:00:00:00:00:03 unchanged (line 4)"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simulator().clearRequests();
        const RunResult result = runProgram(apply(path, c.options), {}, 60s);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(sortedLines(result.out), c.lines) << result.err;
        EXPECT_EQ(commandsByDevice(), c.commands);
    }
}

// The search stops listening as soon as every device of the plan answered,
// however long its quiet time; a device that is not there leaves it to the
// quiet time.
TEST_F(FleetTest, SearchEndsOnceEveryDeviceOfThePlanAnswered) {
    addDevice(fleetDevice(1));
    addDevice(fleetDevice(2));
    start(std::chrono::milliseconds(0));
    struct Case {
        const char* name;
        std::string rows;
        std::string quietMs;
        int status;
        const char* says;
    };
    const std::vector<Case> cases = {
        // Without the early end this run would wait a minute, beyond the
        // time the test gives it.
        {"every device answers", staticRow(1) + staticRow(2), "60000", 0,
         "02:00:00:00:00:02 would send"},
        {"one device is missing", staticRow(1) + staticRow(9), "500", 1,
         "02:00:00:00:00:09 not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult result = runProgram(
            apply(plan(c.rows), {"--dry-run", "--quiet-ms", c.quietMs, "--timeout-ms", "120000"}),
            {}, 20s);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_TRUE(contains(result.out, c.says)) << result.out;
    }
}

// Ctrl-C while two devices are in progress: the one whose setting is still
// under way is reported set but not restarted, and gets no restart; the one
// restarting finishes its wait; no further device is started.
TEST_F(FleetTest, CtrlCStartsNoNewDeviceAndAccountsForEachInProgress) {
    auto slow = fleetDevice(1);
    slow.answerDelay = 2000ms; // its answer to the setting comes late
    addDevice(slow);
    for (std::uint8_t n = 2; n <= 5; ++n) {
        addDevice(fleetDevice(n));
    }
    start(std::chrono::milliseconds(1500));
    std::string rows;
    for (std::uint8_t n = 1; n <= 5; ++n) {
        rows += staticRow(n);
    }
    ConsoleProcess program(apply(plan(rows), {"--jobs", "2", "--quiet-ms", "3000"}),
                           ConsoleProcess::Stream::Pipe, ConsoleProcess::Stream::Pipe);
    // Device 1's setting has arrived (its answer is two seconds away) and
    // device 2 is restarting.
    const auto until = Clock::now() + 30s;
    auto ready = [this] {
        const auto commands = commandsByDevice();
        return commands.count(macOf(1)) > 0 && commands.count(macOf(2)) > 0 &&
               commands.at(macOf(2)).size() == 2;
    };
    while (!ready() && Clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(ready());
    program.signal(SIGINT);
    EXPECT_EQ(program.finish(60s), 130) << program.err();
    EXPECT_EQ(sortedLines(program.out()),
              (std::vector<std::string>{"02:00:00:00:00:01 set, not restarted (line 2)",
                                        "02:00:00:00:00:02 done (line 3)"}))
        << program.err();
    EXPECT_TRUE(contains(program.err(), "5 rows: 1 done, 0 unchanged, 1 failed, 3 not started"))
        << program.err();
    EXPECT_TRUE(contains(program.err(), "run the plan again")) << program.err();
    const auto commands = commandsByDevice();
    EXPECT_EQ(commands, (std::map<sim::Mac, std::vector<std::uint16_t>>{
                            {macOf(1), {kSetNetworkRequest}},
                            {macOf(2), {kSetNetworkRequest, kRebootRequest}}}));
    // Device 1 kept the setting and answers with its old one until it restarts.
    EXPECT_TRUE(simulator().device(macOf(1))->running.has_value());
}

// --jobs takes a count from 1; more jobs than rows, or than the open-file
// limit allows, are cut down to what can run.
TEST_F(FleetTest, JobsTakeAPositiveCountAndFitTheOpenFileLimit) {
    std::string rows;
    for (std::uint8_t n = 1; n <= 60; ++n) {
        addDevice(fleetDevice(n));
        rows += staticRow(n);
    }
    start(std::chrono::milliseconds(0));
    const std::string path = plan(rows);
    struct Case {
        std::string jobs;
        const char* says;
    };
    for (const Case& c : std::vector<Case>{{"0", "--jobs must be at least 1"},
                                           {"-3", "bad --jobs '-3'"},
                                           {"many", "bad --jobs 'many'"},
                                           {"4x", "bad --jobs '4x'"}}) {
        SCOPED_TRACE(c.jobs);
        const RunResult result = runProgram(apply(path, {"--jobs", c.jobs}));
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(contains(result.err, c.says)) << result.err;
    }
    EXPECT_TRUE(commandsByDevice().empty());

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own";
#else
    // 60 rows would want 60 workers; 100 descriptors allow 18.
    std::vector<std::string> limited = {"/usr/bin/prlimit", "--nofile=100:100", "--"};
    const std::vector<std::string> argv = apply(path, {"--jobs", "1000", "--no-reboot"});
    limited.insert(limited.end(), argv.begin(), argv.end());
    const RunResult result = runProgram(limited, {}, 60s);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.err, "the open-file limit (100) allows 18 devices at a time, not 60"))
        << result.err;
    EXPECT_EQ(sortedLines(result.out).size(), 60u);
    EXPECT_EQ(commandsByDevice().size(), 60u);
#endif
}

// The simulator's restart: a setting waits for it, each device may have a
// silence of its own (fixed, drawn from a range, or for good), and the
// others keep the simulator's.
TEST_F(FleetTest, SimulatedDevicesKeepSettingsUntilRestartWithSilencesOfTheirOwn) {
    auto quick = fleetDevice(1);
    quick.restartSilence = sim::Silence(200ms);
    addDevice(quick);
    auto gone = fleetDevice(2);
    gone.restartSilence = sim::Silence::never();
    addDevice(gone);
    addDevice(fleetDevice(3)); // the simulator's 1500 to 2500 ms
    start(sim::Silence(1500ms, 2500ms));
    const Handle handle = openHandle(ADDP_MAGIC);
    ASSERT_TRUE(handle);

    // The setting is kept, and answered with only after the restart.
    ASSERT_EQ(ADDPSetNetwork(handle.get(), macOf(1).data(), ipv4("198.51.100.31"),
                             ipv4("255.255.255.0"), ipv4("198.51.100.1"), kSecret),
              0);
    ADDPDeviceRecord record{};
    ASSERT_EQ(ADDPGetDeviceInfo(handle.get(), macOf(1).data(), &record), 0);
    EXPECT_EQ(record.ip_address, ipv4("192.0.2.21"));
    EXPECT_EQ(simulator().device(macOf(1))->ip, ipv4("198.51.100.31"));

    // All three restart at once; each is asked every 100 ms until it is back.
    std::map<std::uint8_t, internal::RestartOutcome> outcomes;
    std::map<std::uint8_t, Clock::duration> took;
    std::vector<std::thread> waits;
    std::mutex mutex;
    for (std::uint8_t n = 1; n <= 3; ++n) {
        waits.emplace_back([&, n] {
            const Handle own = openHandle(ADDP_MAGIC);
            const auto started = Clock::now();
            const internal::RestartOutcome outcome = internal::restartAndWait(
                own.get(), macOf(n).data(), {40, 100ms},
                [&] { return ADDPRebootDevice(own.get(), macOf(n).data(), kSecret); });
            std::lock_guard guard(mutex);
            outcomes[n] = outcome;
            took[n] = Clock::now() - started;
        });
    }
    for (std::thread& wait : waits) {
        wait.join();
    }
    using End = internal::RestartOutcome::End;
    EXPECT_EQ(outcomes[1].end, End::Back);
    EXPECT_EQ(outcomes[2].end, End::Silent);
    EXPECT_EQ(outcomes[2].queries, 40);
    EXPECT_EQ(outcomes[2].result, ADDP_TIMED_OUT);
    EXPECT_EQ(outcomes[3].end, End::Back);
    // Device 1 was back well before device 3's silence could end.
    EXPECT_LT(took[1], took[3]);
    EXPECT_LT(outcomes[1].queries, outcomes[3].queries);
    EXPECT_GE(took[3], 1500ms);

    ASSERT_EQ(ADDPGetDeviceInfo(handle.get(), macOf(1).data(), &record), 0);
    EXPECT_EQ(record.ip_address, ipv4("198.51.100.31"));
    // A device that never came back takes no command either.
    EXPECT_EQ(ADDPSetDHCP(handle.get(), macOf(2).data(), 1, kSecret), ADDP_TIMED_OUT);
}

// The range and "never" as addp-sim's command line takes them.
TEST(SilenceTextTest, ParsesTimesRangesAndNever) {
    struct Case {
        const char* text;
        bool valid;
        long least;
        long most;
        bool endless;
    };
    for (const Case& c : std::vector<Case>{{"0", true, 0, 0, false},
                                           {"3000", true, 3000, 3000, false},
                                           {"8000-12000", true, 8000, 12000, false},
                                           {"never", true, 0, 0, true},
                                           {"12000-8000", false, 0, 0, false},
                                           {"-5", false, 0, 0, false},
                                           {"5-", false, 0, 0, false},
                                           {"", false, 0, 0, false},
                                           {"1e3", false, 0, 0, false}}) {
        SCOPED_TRACE(c.text);
        const auto silence = sim::parseSilence(c.text);
        ASSERT_EQ(silence.has_value(), c.valid);
        if (silence && !c.endless) {
            EXPECT_EQ(silence->least.count(), c.least);
            EXPECT_EQ(silence->most.count(), c.most);
        }
        if (silence) {
            EXPECT_EQ(silence->endless, c.endless);
        }
    }
}

} // namespace
} // namespace addp::test
