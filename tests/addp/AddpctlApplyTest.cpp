// addpctl apply and discover --csv against simulated devices: plans refused
// whole before anything is sent, what a run sends to each device and prints,
// dry runs, runs without restarts, the JSON shape, Ctrl-C during the search,
// and plans written by discover --csv taken back as they are.
#include "tests/addp/ConsoleProcess.h"
#include "tests/addp/TestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace addp::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSecret = "pl4nt-s3cret";
constexpr const char* kHeader = "mac,mode,ip,mask,gateway\n";
constexpr std::uint16_t kDiscoveryRequest = 1;
constexpr std::uint16_t kSetNetworkRequest = 3;
constexpr std::uint16_t kRebootRequest = 5;
constexpr std::uint16_t kSetDhcpRequest = 7;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        found.push_back(line);
    }
    return found;
}

// Whether one line of `text` holds both parts, the first before the second.
bool lineHolds(const std::string& text, const std::string& first, const std::string& second) {
    for (const std::string& line : lines(text)) {
        const std::size_t at = line.find(first);
        if (at != std::string::npos && line.find(second, at + first.size()) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> addpctl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ADDPCTL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// A device with the plant's password, which every run is given.
sim::DeviceConfig plantDevice(std::uint8_t n) {
    sim::DeviceConfig device = deviceOf(n);
    device.password = kSecret;
    return device;
}

// Devices 1 to 3 in 192.0.2.0/24 with the plant's password; device 3 refuses
// every command. Each test starts the simulator with the restart silence it
// needs.
class ApplyTest : public SimulatorTest {
protected:
    void SetUp() override {
        addDevice(plantDevice(1));
        addDevice(plantDevice(2));
        auto locked = plantDevice(3);
        locked.refuseCommands = sim::Refusal{1, 7, "Configuration locked"};
        addDevice(locked);
        passwordFile_ = folder_.file("password", std::string(kSecret) + "\n");
    }

    void start(std::chrono::milliseconds restartSilence = 0ms) {
        sim::Options options;
        options.restartSilence = restartSilence;
        startSimulator(options);
    }

    std::string plan(const std::string& content) { return folder_.file("plan.csv", content); }

    std::vector<std::string> applyArgs(const std::string& planPath,
                                       std::vector<std::string> options = {},
                                       const std::string& quietMs = "300") const {
        options.insert(options.end(), {"--quiet-ms", quietMs, "--password-file", passwordFile_,
                                       "apply", planPath});
        return options;
    }

    RunResult run(const std::vector<std::string>& args) { return runCommand(addpctl(args)); }

    // Whatever happened, the password is never printed.
    RunResult runCommand(const std::vector<std::string>& argv) {
        RunResult result = runProgram(argv, {}, 90s);
        EXPECT_FALSE(contains(result.out, kSecret)) << result.out;
        EXPECT_FALSE(contains(result.err, kSecret)) << result.err;
        return result;
    }

    // The commands (anything but discovery requests) the devices received.
    std::vector<sim::Request> commandsReceived() {
        std::vector<sim::Request> commands;
        for (const sim::Request& request : simulator().requests()) {
            if (request.type != kDiscoveryRequest) {
                commands.push_back(request);
            }
        }
        return commands;
    }

    // Device queries for `mac` (the restart wait), as opposed to searches.
    std::size_t queriesFor(std::uint8_t device) {
        std::size_t queries = 0;
        for (const sim::Request& request : requestsOfType(kDiscoveryRequest)) {
            queries += request.target == macOf(device) ? 1 : 0;
        }
        return queries;
    }

    TemporaryFolder folder_;
    std::string passwordFile_;
};

TEST_F(ApplyTest, BadPlansAreRefusedWholeBeforeAnythingIsSent) {
    start();
    const std::string good = "02:00:00:00:00:02,static,198.51.100.20,255.255.255.0,198.51.100.1\n";
    struct Case {
        const char* name;
        std::string content;
        // 0: the problem concerns the whole plan, not one line.
        int line;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"no header", good, 1, "the first line must be the header"},
        {"a header with semicolons", "mac;mode;ip;mask;gateway\n" + good, 1,
         "the first line must be the header"},
        {"a header only", kHeader, 0, "no device rows"},
        {"an empty file", "", 0, "no header line"},
        {"comments only", "# nothing yet\n\n", 0, "no header line"},
        {"a short MAC", std::string(kHeader) + "02:00:00:00:01,dhcp,,,\n", 2, "bad MAC address"},
        {"mixed separators", std::string(kHeader) + "02:00-00:00:00:01,dhcp,,,\n", 2,
         "bad MAC address"},
        {"the all-ones MAC", std::string(kHeader) + "ff:ff:ff:ff:ff:ff,dhcp,,,\n", 2,
         "stands for every device"},
        {"a group MAC", std::string(kHeader) + "03:00:00:00:00:01,dhcp,,,\n", 2, "group address"},
        {"a MAC twice, written two ways",
         std::string(kHeader) + "02:00:00:00:00:0a,dhcp,,,\n" + good +
             "02-00-00-00-00-0A,dhcp,,,\n",
         4, "MAC 02:00:00:00:00:0A is already on line 2"},
        {"a fixed ip twice",
         std::string(kHeader) + good +
             "02:00:00:00:00:01,static,198.51.100.20,255.255.255.0,198.51.100.1\n",
         3, "ip 198.51.100.20 is already given on line 2"},
        {"an unknown mode", std::string(kHeader) + "02:00:00:00:00:01,fixed,,,\n", 2, "bad mode"},
        {"a dhcp row with an address",
         std::string(kHeader) + "02:00:00:00:00:01,dhcp,192.0.2.9,,\n", 2,
         "a dhcp row leaves ip, mask and gateway empty"},
        {"a static row without gateway",
         std::string(kHeader) + "02:00:00:00:00:01,static,192.0.2.9,255.255.255.0,\n", 2,
         "a static row needs gateway"},
        {"an ip out of range",
         std::string(kHeader) + "02:00:00:00:00:01,static,192.0.2.300,255.255.255.0,192.0.2.1\n", 2,
         "bad ip '192.0.2.300'"},
        {"a mask with a hole",
         std::string(kHeader) + "02:00:00:00:00:01,static,192.0.2.9,255.0.255.0,192.0.2.1\n", 2,
         "not a contiguous mask"},
        {"a /32 mask",
         std::string(kHeader) + "02:00:00:00:00:01,static,192.0.2.9,255.255.255.255,0.0.0.0\n", 2,
         "leaves no subnet"},
        {"ip 0.0.0.0",
         std::string(kHeader) + "02:00:00:00:00:01,static,0.0.0.0,255.255.255.0,0.0.0.0\n", 2,
         "ip 0.0.0.0 is not a device address"},
        {"the broadcast address",
         std::string(kHeader) + "02:00:00:00:00:01,static,255.255.255.255,255.255.255.0,0.0.0.0\n",
         2, "is the broadcast address"},
        {"the subnet's broadcast address",
         std::string(kHeader) + "02:00:00:00:00:01,static,192.0.2.255,255.255.255.0,192.0.2.1\n", 2,
         "broadcast address of the subnet 192.0.2.0/24"},
        {"the subnet's own address",
         std::string(kHeader) + "02:00:00:00:00:01,static,192.0.2.0,255.255.255.0,192.0.2.1\n", 2,
         "is the address of the subnet"},
        {"a multicast ip",
         std::string(kHeader) + "02:00:00:00:00:01,static,224.0.5.128,255.255.255.0,0.0.0.0\n", 2,
         "multicast"},
        {"a gateway in another subnet",
         std::string(kHeader) + "02:00:00:00:00:01,static,192.0.2.9,255.255.255.0,203.0.113.1\n", 2,
         "gateway 203.0.113.1 is outside the subnet 192.0.2.0/24"},
        {"the gateway is the device",
         std::string(kHeader) + "02:00:00:00:00:01,static,192.0.2.9,255.255.255.0,192.0.2.9\n", 2,
         "the device's own ip"},
        {"four fields", std::string(kHeader) + "02:00:00:00:00:01,dhcp,,\n", 2,
         "expected 5 fields"},
        {"six fields", std::string(kHeader) + good.substr(0, good.size() - 1) + ",x\n", 2,
         "expected 5 fields"},
        {"a quoted field", std::string(kHeader) + "\"02:00:00:00:00:01\",dhcp,,,\n", 2,
         "quoted fields are not accepted"},
        // Comments, blank lines and CR LF endings count as lines too.
        {"a bad row after comments, CR LF",
         "# hall 2\r\n\r\nmac,mode,ip,mask,gateway\r\n" + good +
             "  # spare\r\n02:00:00:00:00:03,static,192.0.2.9,255.255.255.0,192.0.3.1\r\n",
         6, "outside the subnet"},
    };
    simulator().clearRequests();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The good row would be sent if anything were.
        const RunResult result = run(applyArgs(plan(c.content)));
        EXPECT_EQ(result.status, 2) << result.err;
        const std::string where =
            c.line == 0 ? "plan.csv: " : ", line " + std::to_string(c.line) + ": ";
        EXPECT_TRUE(lineHolds(result.err, where, c.says)) << result.err;
        EXPECT_TRUE(contains(result.err, "nothing was sent")) << result.err;
        EXPECT_EQ(result.out, "");
    }
    // Every problem of a plan is reported at once.
    const RunResult several = run(applyArgs(
        plan(std::string(kHeader) + "zz,dhcp,,,\n" + good + "02:00:00:00:00:04,dhcp,1,,\n")));
    EXPECT_EQ(several.status, 2);
    EXPECT_TRUE(contains(several.err, "line 2: bad MAC")) << several.err;
    EXPECT_TRUE(contains(several.err, "line 4: a dhcp row")) << several.err;

    // Datagrams on loopback arrive in the order they were sent: once this
    // query is in, anything the refused plans had sent would be too.
    ASSERT_EQ(run({"info", "02:00:00:00:00:02"}).status, 0);
    const std::vector<sim::Request> requests = simulator().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().target, macOf(2));
}

// Spreadsheets and hand-written files differ in small ways a plan forgives;
// a dry run shows what each row would send, and sends nothing but the search.
TEST_F(ApplyTest, DryRunShowsWhatEachRowWouldSendAndSendsNothing) {
    start();
    const std::string content = "\xEF\xBB\xBF# commissioning, hall 2\r\n"
                                "\r\n"
                                " MAC , Mode,IP,Mask,Gateway \r\n"
                                "02-00-00-00-00-01 , STATIC , 198.51.100.21 , 255.255.255.0 , "
                                "198.51.100.1\r\n"
                                "   # device 2 takes DHCP\r\n"
                                "02:00:00:00:00:02,dhcp, , ,\t\r\n"
                                "02:00:00:00:00:0b,dhcp,,,\r\n"
                                "02:00:00:00:00:03,static,203.0.113.5,255.255.255.128,0.0.0.0";
    const std::string path = plan(content);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* restart;
    };
    const std::vector<Case> cases = {
        {"from the file", applyArgs(path, {"--dry-run"}), "; reboot"},
        {"from standard input, no restart",
         {"/bin/sh", "-c",
          std::string(ADDPCTL_PATH) + " --quiet-ms 300 apply --dry-run --no-reboot - < " + path},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simulator().clearRequests();
        const RunResult result = c.args.front() == "/bin/sh" ? runCommand(c.args) : run(c.args);
        // A row whose device did not answer is not "done": exit status 1.
        EXPECT_EQ(result.status, 1) << result.err;
        const std::string restart = c.restart;
        // What needs no device is known at once: each row in the plan's order.
        EXPECT_EQ(lines(result.out),
                  (std::vector<std::string>{
                      "02:00:00:00:00:01 would send: set-network 198.51.100.21 255.255.255.0 "
                      "198.51.100.1" +
                          restart + " (line 4)",
                      "02:00:00:00:00:02 would send: set-dhcp on" + restart + " (line 6)",
                      "02:00:00:00:00:0B not found (line 7)",
                      "02:00:00:00:00:03 would send: set-network 203.0.113.5 255.255.255.128 "
                      "0.0.0.0" +
                          restart + " (line 8)"}));
        EXPECT_TRUE(commandsReceived().empty());
        EXPECT_EQ(requestsOfType(kDiscoveryRequest).size(), 1u);
    }
    EXPECT_EQ(simulator().device(macOf(1))->ip, ipv4("192.0.2.21"));
    EXPECT_FALSE(simulator().device(macOf(2))->dhcp);
}

// Each kind of row at once: fixed settings, DHCP, a device that refuses, one
// that is not there, and one that answered the search but then fell silent.
// Rows finish in their own time, each with its line.
TEST_F(ApplyTest, MixedRunReportsEveryRowInOrder) {
    addDevice(plantDevice(5));
    start();
    const std::string path =
        plan(std::string(kHeader) + "02:00:00:00:00:01,static,198.51.100.21,255.255.255.0,"
                                    "198.51.100.1\n"
                                    "02:00:00:00:00:02,dhcp,,,\n"
                                    "02:00:00:00:00:03,static,198.51.100.23,255.255.255.0,"
                                    "198.51.100.1\n"
                                    "02:00:00:00:00:04,dhcp,,,\n"
                                    "02:00:00:00:00:05,dhcp,,,\n");
    // Two quiet seconds end the search: time to silence device 5 once its
    // answer is out and before any command is sent.
    ChildProcess program(addpctl(applyArgs(path, {}, "2000")));
    const auto end = Clock::now() + 20s;
    while (simulator().answersSent() < 4 && Clock::now() < end) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_GE(simulator().answersSent(), 4u);
    simulator().setMisbehaviour(macOf(5), sim::Misbehaviour::Silent);
    ASSERT_TRUE(commandsReceived().empty());

    // Device 5 keeps the run for the library's 30 s command wait.
    EXPECT_EQ(program.wait(90s), 1) << program.err();
    EXPECT_FALSE(contains(program.output() + program.err(), kSecret));
    std::vector<std::string> reported = lines(program.output());
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (std::vector<std::string>{
                            "02:00:00:00:00:01 done (line 2)",
                            "02:00:00:00:00:02 done (line 3)",
                            "02:00:00:00:00:03 refused: Configuration locked (line 4)",
                            "02:00:00:00:00:04 not found (line 5)",
                            "02:00:00:00:00:05 no answer (line 6)",
                        }));
    // The row that needs no device comes first; the silent device last.
    EXPECT_EQ(lines(program.output()).front(), "02:00:00:00:00:04 not found (line 5)");
    EXPECT_EQ(lines(program.output()).back(), "02:00:00:00:00:05 no answer (line 6)");
    // One progress line per device found, on stderr.
    for (const char* progress : {"02:00:00:00:00:01 (line 2)", "02:00:00:00:00:02 (line 3)",
                                 "02:00:00:00:00:03 (line 4)", "02:00:00:00:00:05 (line 6)"}) {
        EXPECT_TRUE(lineHolds(program.err(), "of 4, ", progress)) << program.err();
    }
    EXPECT_TRUE(contains(program.err(), "5 rows: 2 done, 0 unchanged, 3 failed")) << program.err();

    // Each device: the setting, then the restart; nothing after a refusal.
    std::map<sim::Mac, std::vector<std::uint16_t>> sent;
    for (const sim::Request& request : commandsReceived()) {
        sent[request.target].push_back(request.type);
    }
    const std::map<sim::Mac, std::vector<std::uint16_t>> expected = {
        {macOf(1), {kSetNetworkRequest, kRebootRequest}},
        {macOf(2), {kSetDhcpRequest, kRebootRequest}},
        {macOf(3), {kSetNetworkRequest}},
        {macOf(5), {kSetDhcpRequest}},
    };
    EXPECT_EQ(sent, expected);
    // Each restarted device was asked whether it was back.
    EXPECT_GE(queriesFor(1), 1u);
    EXPECT_GE(queriesFor(2), 1u);
    EXPECT_EQ(queriesFor(3), 0u);

    const auto one = simulator().device(macOf(1));
    EXPECT_EQ(one->ip, ipv4("198.51.100.21"));
    EXPECT_EQ(one->mask, ipv4("255.255.255.0"));
    EXPECT_EQ(one->gateway, ipv4("198.51.100.1"));
    EXPECT_TRUE(simulator().device(macOf(2))->dhcp);
    EXPECT_EQ(simulator().device(macOf(3))->ip, ipv4("192.0.2.23"));
}

// After a restart the device is asked again until it answers (here its
// first answer is lost in its restart silence); --no-reboot sends the
// settings alone.
TEST_F(ApplyTest, RestartIsWaitedForUnlessNoReboot) {
    start(1500ms);
    const std::string path =
        plan(std::string(kHeader) + "02:00:00:00:00:01,static,198.51.100.21,255.255.255.0,"
                                    "198.51.100.1\n"
                                    "02:00:00:00:00:02,dhcp,,,\n");

    const RunResult plain = run(applyArgs(path, {"--no-reboot"}));
    EXPECT_EQ(plain.status, 0) << plain.err;
    std::vector<std::string> plainLines = lines(plain.out);
    std::sort(plainLines.begin(), plainLines.end());
    EXPECT_EQ(plainLines, (std::vector<std::string>{"02:00:00:00:00:01 done (line 2)",
                                                    "02:00:00:00:00:02 done (line 3)"}));
    EXPECT_TRUE(requestsOfType(kRebootRequest).empty());
    EXPECT_EQ(queriesFor(1) + queriesFor(2), 0u);
    EXPECT_EQ(simulator().device(macOf(1))->ip, ipv4("198.51.100.21"));
    EXPECT_TRUE(simulator().device(macOf(2))->dhcp);

    simulator().clearRequests();
    const std::string one = plan(std::string(kHeader) + "02:00:00:00:00:02,static,198.51.100.22,"
                                                        "255.255.255.0,0.0.0.0\n");
    const RunResult restarted = run(applyArgs(one));
    EXPECT_EQ(restarted.status, 0) << restarted.err;
    EXPECT_EQ(restarted.out, "02:00:00:00:00:02 done (line 2)\n");
    EXPECT_EQ(requestsOfType(kRebootRequest).size(), 1u);
    EXPECT_GE(queriesFor(2), 2u);
    EXPECT_FALSE(simulator().device(macOf(2))->dhcp);
}

// One object per row in the order the rows finish (one device at a time
// here, so that the order is known), each with its line.
TEST_F(ApplyTest, JsonGivesOneObjectPerRow) {
    start();
    const std::string path =
        plan(std::string(kHeader) + "02:00:00:00:00:02,static,198.51.100.22,255.255.255.0,"
                                    "198.51.100.1\n"
                                    "02:00:00:00:00:03,dhcp,,,\n"
                                    "02:00:00:00:00:04,dhcp,,,\n");
    const RunResult applied = run(applyArgs(path, {"--json", "--jobs", "1"}));
    EXPECT_EQ(applied.status, 1) << applied.err;
    EXPECT_EQ(applied.out,
              "[\n"
              "  {\"line\": 4, \"mac\": \"02:00:00:00:00:04\", \"mode\": \"dhcp\", \"result\": "
              "\"not found\"},\n"
              "  {\"line\": 2, \"mac\": \"02:00:00:00:00:02\", \"mode\": \"static\", \"ip\": "
              "\"198.51.100.22\", \"mask\": \"255.255.255.0\", \"gateway\": \"198.51.100.1\", "
              "\"result\": \"done\", \"restarted\": true},\n"
              "  {\"line\": 3, \"mac\": \"02:00:00:00:00:03\", \"mode\": \"dhcp\", \"result\": "
              "\"refused\", \"step\": \"set-dhcp\", \"error\": 7, \"message\": \"Configuration "
              "locked\"}\n"
              "]\n");

    // Device 2 has its row's settings now: --force shows what would be sent all the same.
    const RunResult dry = run(applyArgs(path, {"--json", "--dry-run", "--no-reboot", "--force"}));
    EXPECT_EQ(dry.status, 1) << dry.err;
    const std::vector<std::string> objects = lines(dry.out);
    ASSERT_EQ(objects.size(), 5u) << dry.out;
    EXPECT_TRUE(contains(objects[1], "\"result\": \"would send\", \"commands\": "
                                     "[\"set-network 198.51.100.22 255.255.255.0 198.51.100.1\"]"))
        << objects[1];
    EXPECT_TRUE(contains(objects[2], "\"result\": \"would send\", \"commands\": [\"set-dhcp on\"]"))
        << objects[2];
    // Without --force its row is left alone.
    const RunResult again = run(applyArgs(path, {"--json", "--jobs", "1"}));
    EXPECT_TRUE(contains(again.out, "{\"line\": 2, \"mac\": \"02:00:00:00:00:02\", \"mode\": "
                                    "\"static\", \"ip\": \"198.51.100.22\", \"mask\": "
                                    "\"255.255.255.0\", \"gateway\": \"198.51.100.1\", \"result\": "
                                    "\"unchanged\"}"))
        << again.out;

    const RunResult restart = run(applyArgs(path, {"--json", "--dry-run", "--force"}));
    EXPECT_TRUE(contains(restart.out, "\"commands\": [\"set-dhcp on\", \"reboot\"]"))
        << restart.out;
}

TEST_F(ApplyTest, CtrlCDuringTheSearchSendsNothing) {
    start();
    // Device 9 is not there, so the search waits out its quiet time.
    const std::string path =
        plan(std::string(kHeader) + "02:00:00:00:00:02,dhcp,,,\n02:00:00:00:00:09,dhcp,,,\n");
    ConsoleProcess program(addpctl(applyArgs(path, {"--timeout-ms", "120000"}, "60000")),
                           ConsoleProcess::Stream::Pipe, ConsoleProcess::Stream::Pipe);
    const auto end = Clock::now() + 20s;
    while (requestsOfType(kDiscoveryRequest).empty() && Clock::now() < end) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(requestsOfType(kDiscoveryRequest).empty());
    program.signal(SIGINT);
    EXPECT_EQ(program.finish(20s), 130) << program.err();
    EXPECT_EQ(program.out(), "");
    EXPECT_TRUE(contains(program.err(), "interrupted; nothing was sent")) << program.err();

    ASSERT_EQ(run({"info", "02:00:00:00:00:02"}).status, 0);
    EXPECT_TRUE(requestsOfType(kSetDhcpRequest).empty());
    EXPECT_TRUE(requestsOfType(kRebootRequest).empty());
}

// discover --csv writes a plan that apply takes as it is; devices whose
// current settings a plan may not hold come out as comments.
TEST_F(ApplyTest, DiscoverCsvIsAPlanApplyAccepts) {
    auto dhcp = deviceOf(4);
    dhcp.dhcp = true;
    dhcp.ip = ipv4("203.0.113.40");
    addDevice(dhcp);
    auto unset = deviceOf(5);
    unset.ip = 0;
    unset.mask = 0;
    unset.gateway = 0;
    addDevice(unset);
    auto twin = deviceOf(6);
    twin.ip = ipv4("192.0.2.22"); // device 2's address
    addDevice(twin);
    start();

    const RunResult csv = run({"--quiet-ms", "300", "discover", "--csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> written = lines(csv.out);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.front(), "mac,mode,ip,mask,gateway");
    auto has = [&written](const std::string& line) {
        return std::find(written.begin(), written.end(), line) != written.end();
    };
    EXPECT_TRUE(has("02:00:00:00:00:01,static,192.0.2.21,255.255.255.0,192.0.2.1")) << csv.out;
    EXPECT_TRUE(has("02:00:00:00:00:04,dhcp,,,")) << csv.out;
    EXPECT_TRUE(has("# 02:00:00:00:00:05,static,0.0.0.0,0.0.0.0,0.0.0.0")) << csv.out;
    // Of two devices with one address, the second to answer is left to the user.
    const bool twoFirst = has("02:00:00:00:00:02,static,192.0.2.22,255.255.255.0,192.0.2.1");
    const bool sixFirst = has("02:00:00:00:00:06,static,192.0.2.22,255.255.255.0,192.0.2.1");
    EXPECT_NE(twoFirst, sixFirst) << csv.out;
    EXPECT_TRUE(contains(csv.out, "is already given to a device above")) << csv.out;

    // The plan says what the devices already have: nothing to send, unless forced.
    simulator().clearRequests();
    const std::string found = folder_.file("found.csv", csv.out);
    const RunResult dry = run(applyArgs(found, {"--dry-run"}));
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(lines(dry.out).size(), 4u) << dry.out;
    EXPECT_TRUE(contains(dry.out, "02:00:00:00:00:01 unchanged (line ")) << dry.out;
    EXPECT_TRUE(contains(dry.out, "02:00:00:00:00:04 unchanged (line ")) << dry.out;
    const RunResult forced = run(applyArgs(found, {"--dry-run", "--force"}));
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_TRUE(contains(forced.out, "02:00:00:00:00:01 would send: set-network 192.0.2.21 "
                                     "255.255.255.0 192.0.2.1; reboot (line "))
        << forced.out;
    EXPECT_TRUE(contains(forced.out, "02:00:00:00:00:04 would send: set-dhcp on; reboot (line "))
        << forced.out;
    EXPECT_FALSE(contains(dry.out + forced.out, "02:00:00:00:00:05")) << dry.out;
    EXPECT_TRUE(commandsReceived().empty());
}

TEST_F(ApplyTest, MisplacedOptionsAndUnreadablePlansAreUsageErrors) {
    start();
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"--csv", "--json", "discover"}, "--csv goes with discover"},
        {{"--csv", "info", "02:00:00:00:00:02"}, "--csv goes with discover"},
        {{"--dry-run", "discover"}, "--dry-run, --no-reboot, --force and --jobs go with apply"},
        {{"--force", "info", "02:00:00:00:00:02"}, "go with apply"},
        {{"--jobs", "4", "discover"}, "go with apply"},
        {{"--no-reboot", "reboot", "02:00:00:00:00:02"}, "go with apply"},
        {{"apply"}, "apply takes 1 argument"},
        {{"apply", "a.csv", "b.csv"}, "apply takes 1 argument"},
        {{"apply", "/nonexistent/plan.csv"}, "cannot read the plan '/nonexistent/plan.csv'"},
        {{"apply", "/tmp"}, "it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const RunResult result = run(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(contains(result.err, c.says)) << result.err;
    }
    ASSERT_EQ(run({"info", "02:00:00:00:00:02"}).status, 0);
    EXPECT_EQ(simulator().requests().size(), 1u);
}

} // namespace
} // namespace addp::test
