// kavrel-bridge as it is run: its command line, a real mosquitto broker of the
// test's own, simulated modules (kavrel-sim) and the broker's own clients.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "manager/model/Channels.h"
#include "tests/bridge/LocalPrograms.h"
#include "tests/bridge/MqttProbe.h"
#include "tests/support/ChildProcess.h"

using namespace std::chrono_literals;
using kavrel::test::ChildProcess;
using kavrel::test::findProgram;
using kavrel::test::MqttProbe;
using kavrel::test::portAccepts;

namespace {

// A deadline, not a delay: every wait below ends as soon as its condition holds, so kSettle only
// bounds how long a failing condition takes to show.
constexpr auto kSettle = 30s; // the longest any awaited condition may take

// One module of a list file: the name as Windows-1252 bytes.
struct ListEntry {
    // Written as the record's first line exactly as given, so a test can put non-UTF-8 bytes here
    // and check how the bridge turns them into ids and JSON names.
    std::string name;
    // The module's TCP port, written as the third line; 0 until a test sets it, normally from
    // SimModule::port.
    int port = 0;
    // Written as text on the record's last line, just before the empty line.
    std::string period = "500";
    // Only channel 1 has a settable label; writeList gives channels 2 to kChannelCount the fixed
    // labels "INPUT n" and "OUTPUT n".
    std::string inputLabel1 = "INPUT 1";
    std::string outputLabel1 = "OUTPUT 1";
};

// A simulated module on a free port of 127.0.0.1.
struct SimModule {
    // Owns the simulator's child process; the SimModule is moved into BridgeTest::modules, which
    // keeps it for the rest of the test.
    std::unique_ptr<ChildProcess> process;
    int port = 0;
};

// Each test gets its own temporary folder, broker port and log files; child processes live in the
// members below and are released in TearDown.
class BridgeTest : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp stops the test before its body runs, so no test needs its own check for
    // mosquitto.
    void SetUp() override {
        mosquitto = findProgram("mosquitto");
        mosquittoPub = findProgram("mosquitto_pub");
        if (mosquitto.empty() || mosquittoPub.empty()) {
            GTEST_SKIP() << "mosquitto and mosquitto-clients are not installed";
        }
        // mkdtemp replaces the six X characters in place, so after the call pattern holds the name
        // of the folder it created.
        char pattern[] = "/tmp/kavrel-bridge-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        // The counter is static, so it is shared by every test in the run: the first test gets
        // port 18830, the next 18831, and so on. Whether that port is free is not checked here.
        static std::atomic<int> next{0};
        brokerPort = 18830 + next++;
    }

    // Released in the order bridge, then the modules it polls, then the broker it publishes to.
    void TearDown() override {
        bridge.reset();
        modules.clear();
        broker.reset();
        if (!dir.empty()) {
            // The error_code overload reports a failed removal through ignored instead of throwing
            // out of TearDown.
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }

    // Every file a test writes or a child logs to is named through this, so all of it lands in the
    // per-test folder.
    std::string path(const std::string& name) const { return dir + "/" + name; }

    void writeFile(const std::string& name, const std::string& content) const {
        // Binary mode keeps writeList's CR LF bytes as written, and trunc makes a rewrite replace
        // the old list whole, which the SIGHUP reload tests rely on.
        std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
        out << content;
    }

    // A non-empty extraConfig replaces the "allow_anonymous true" line; the password test passes
    // "allow_anonymous false" plus a password_file line this way.
    void startBroker(const std::string& extraConfig = "") {
        writeFile("mosquitto.conf",
                  "listener " + std::to_string(brokerPort) +
                      " 127.0.0.1\npersistence false\nuser root\n" +
                      (extraConfig.empty() ? "allow_anonymous true\n" : extraConfig));
        broker = std::make_unique<ChildProcess>(
            std::vector<std::string>{mosquitto, "-c", path("mosquitto.conf")}, path("broker.log"));
        // Polls every 10 ms until the broker takes connections. A failed ASSERT inside a helper
        // returns only from the helper, so the calling test goes on after recording the failure.
        const auto deadline = std::chrono::steady_clock::now() + kSettle;
        while (!portAccepts(brokerPort)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << broker->output();
            std::this_thread::sleep_for(10ms);
        }
    }

    // After this, broker is null: a test must call startBroker again before it touches broker, as
    // the restart tests do.
    void stopBroker() {
        broker->signal(SIGTERM);
        ASSERT_TRUE(broker->wait(kSettle).has_value());
        broker.reset();
    }

    // "--port 0" lets the simulator choose a free port; the real one is parsed from its output.
    // Each simulator logs to sim0.log, sim1.log and so on, numbered by how many modules exist
    // already.
    SimModule& startModule(const std::vector<std::string>& options = {}) {
        const std::string log = path("sim" + std::to_string(modules.size()) + ".log");
        std::vector<std::string> argv{KAVREL_SIM_PATH, "--port", "0"};
        argv.insert(argv.end(), options.begin(), options.end());
        SimModule sim;
        sim.process = std::make_unique<ChildProcess>(argv, log);
        // EXPECT rather than ASSERT, so a simulator that never reports a port still gets stored,
        // with port 0.
        EXPECT_TRUE(sim.process->waitForOutput("listening on 127.0.0.1:", kSettle));
        std::smatch match;
        const std::string out = sim.process->output();
        static const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
        if (std::regex_search(out, match, listening)) {
            sim.port = std::stoi(match[1]);
        }
        // std::deque keeps references to its elements valid across push_back, so the reference
        // returned here survives later startModule calls.
        modules.push_back(std::move(sim));
        return modules.back();
    }

    // The list as KavrelManager writes it: fourteen lines and an empty one, CR LF.
    void writeList(const std::vector<ListEntry>& entries, const std::string& name = "devices.txt") {
        // Record order: name, host, port, the input labels, the output labels, the period, then an
        // empty line. With the five channels the tests' five-digit states imply, that is 4 + 2·5 =
        // 14 lines.
        std::string text;
        for (const ListEntry& e : entries) {
            std::vector<std::string> lines{e.name, "127.0.0.1", std::to_string(e.port),
                                           e.inputLabel1};
            for (int n = 2; n <= kavrel::kChannelCount; ++n) {
                lines.push_back("INPUT " + std::to_string(n));
            }
            lines.push_back(e.outputLabel1);
            for (int n = 2; n <= kavrel::kChannelCount; ++n) {
                lines.push_back("OUTPUT " + std::to_string(n));
            }
            lines.push_back(e.period);
            // The empty separator line, so every record, the last one included, ends in CR LF CR
            // LF.
            lines.emplace_back();
            for (const std::string& line : lines) {
                text += line + "\r\n";
            }
        }
        // An empty entries vector writes an empty file; the certificate test uses that for a list
        // holding no module.
        writeFile(name, text);
    }

    // The list is always devices.txt in the test folder and the broker the test's own port;
    // options come after both, so a test can add flags but not drop these two.
    void startBridge(const std::vector<std::string>& options = {}) {
        std::vector<std::string> argv{KAVREL_BRIDGE_PATH, "--list", path("devices.txt"), "--broker",
                                      "127.0.0.1:" + std::to_string(brokerPort)};
        argv.insert(argv.end(), options.begin(), options.end());
        // Assigning a new ChildProcess releases any earlier one, which lets a test start the
        // bridge several times with different flags.
        bridge = std::make_unique<ChildProcess>(argv, path("bridge.log"));
    }

    // The default filter "#" receives every topic, the homeassistant/ discovery configs included.
    std::unique_ptr<MqttProbe> subscribe(const std::string& filter = "#") {
        auto probe = std::make_unique<MqttProbe>(brokerPort, filter);
        // The subscription is awaited before returning, so what the test does next happens after
        // it.
        EXPECT_TRUE(probe->waitSubscribed(kSettle));
        return probe;
    }

    // mosquitto_pub, as a person or a script would send a command.
    void publish(const std::string& topic, const std::string& payload, bool retain = false) {
        std::vector<std::string> argv{
            mosquittoPub, "-h", "127.0.0.1", "-p", std::to_string(brokerPort), "-t", topic};
        if (payload.empty()) {
            argv.emplace_back("-n");
        } else {
            argv.insert(argv.end(), {"-m", payload});
        }
        if (retain) {
            argv.emplace_back("-r");
        }
        // A fatal failure here returns only from publish; the calling test carries on.
        ASSERT_EQ(kavrel::test::runProgram(argv).status, 0) << "mosquitto_pub failed on " << topic;
    }

    // Empty before any bridge is started and after the bridge pointer is reset.
    std::string bridgeLog() const { return bridge ? bridge->output() : std::string(); }

    std::string mosquitto;
    std::string mosquittoPub;
    std::string dir;
    int brokerPort = 0;
    std::unique_ptr<ChildProcess> broker;
    std::deque<SimModule> modules; // references stay valid as it grows
    std::unique_ptr<ChildProcess> bridge;
};

// Builds topics under the default "kavrel" prefix, e.g. topic("quadro", "output/3/set") gives
// "kavrel/quadro/output/3/set".
std::string topic(const std::string& id, const std::string& leaf) {
    return "kavrel/" + id + "/" + leaf;
}

// Every list entry points at the same simulator, so all seven modules report the same channels and
// any one of them shows what was discovered.
TEST_F(BridgeTest, ModulesGetIdsFromTheirNamesAndTheirChannelsAreDiscovered) {
    startBroker();
    // Inputs "10010" turn on inputs 1 and 4 only; outputs "00001" turn on output 5 only, which the
    // loop further down checks channel by channel.
    const int port = startModule({"--inputs", "10010", "--outputs", "00001"}).port;
    struct Case {
        std::string name; // Windows-1252 bytes as the list holds them
        std::string id;
    };
    // The expected ids cover: "module-3" for a name with no letters or digits, named by its
    // position counted from 1; "pompa-nord-2" for a slug already taken by the first entry;
    // "bridge-2" because "bridge" is the level of kavrel/bridge/status; and "x" with the outer
    // hyphens dropped.
    const std::vector<Case> cases = {
        {"Pompa Nord", "pompa-nord"},
        {"Citt\xE0 Alta", "citta-alta"},  // accents dropped
        {"  ***  ", "module-3"},          // nothing left: the position
        {"POMPA  nord!", "pompa-nord-2"}, // same slug as an earlier one
        {"Bridge", "bridge-2"},           // the bridge's own level
        {"Stra\xDF"
         "e \x8C"
         "uvre",
         "strasse-oeuvre"}, // letters that become two
        {"-x-", "x"},
    };
    std::vector<ListEntry> list;
    for (const Case& c : cases) {
        list.push_back({c.name, port});
    }
    // A label holding a double quote, a Windows-1252 accented byte and a backslash, and one
    // holding a tab, so the discovery configs below show how each is escaped.
    list[1].inputLabel1 = "Porta \"A\" \xE8 \\ ok";
    list[1].outputLabel1 = "Luce\tscala";
    writeList(list);
    auto probe = subscribe();
    startBridge();

    for (const Case& c : cases) {
        // The bridge's log is printed with any failure, so a missing id comes with the bridge's
        // own account of it.
        EXPECT_TRUE(probe->waitFor(topic(c.id, "availability"), "online", kSettle)) << c.id << "\n"
                                                                                    << bridgeLog();
    }
    EXPECT_TRUE(probe->waitFor("kavrel/bridge/status", "online", kSettle));
    // States are checked under pompa-nord only; the other ids poll the same simulator.
    for (const auto& [channel, value] :
         std::vector<std::pair<std::string, std::string>>{{"input/1", "ON"},
                                                          {"input/2", "OFF"},
                                                          {"input/4", "ON"},
                                                          {"output/4", "OFF"},
                                                          {"output/5", "ON"}}) {
        EXPECT_TRUE(probe->waitFor(topic("pompa-nord", channel), value, kSettle)) << channel;
    }

    // Names and labels arrive as UTF-8 JSON strings, quotes and controls escaped.
    EXPECT_TRUE(probe->waitFor(
        "homeassistant/binary_sensor/kavrel_citta-alta_in1/config",
        R"({"name":"Porta \"A\" è \\ ok","unique_id":"kavrel_citta-alta_in1",)"
        R"("state_topic":"kavrel/citta-alta/input/1","payload_on":"ON","payload_off":"OFF",)"
        R"("availability_topic":"kavrel/citta-alta/availability",)"
        R"("device":{"identifiers":["kavrel_citta-alta"],"name":"Città Alta"}})",
        kSettle))
        << probe->last("homeassistant/binary_sensor/kavrel_citta-alta_in1/config").value_or("");
    EXPECT_TRUE(probe->waitFor(
        "homeassistant/switch/kavrel_citta-alta_out1/config",
        R"({"name":"Luce\u0009scala","unique_id":"kavrel_citta-alta_out1",)"
        R"("state_topic":"kavrel/citta-alta/output/1",)"
        R"("command_topic":"kavrel/citta-alta/output/1/set","payload_on":"ON","payload_off":"OFF",)"
        R"("availability_topic":"kavrel/citta-alta/availability",)"
        R"("device":{"identifiers":["kavrel_citta-alta"],"name":"Città Alta"}})",
        kSettle))
        << probe->last("homeassistant/switch/kavrel_citta-alta_out1/config").value_or("");
    // Channel 5 keeps the fixed label writeList gives it, so its config names it "OUTPUT 5".
    EXPECT_TRUE(probe->waitForTopic("homeassistant/switch/kavrel_module-3_out5/config", kSettle));
    EXPECT_NE(probe->last("homeassistant/switch/kavrel_module-3_out5/config")
                  .value_or("")
                  .find(R"("name":"OUTPUT 5")"),
              std::string::npos);
}

// With --no-discovery the bridge must publish states but no homeassistant/ config at all.
TEST_F(BridgeTest, InputChangesReachSubscribersAndNoDiscoveryMeansNoConfigs) {
    startBroker();
    SimModule& sim = startModule({"--inputs", "00000"});
    writeList({{"Linea 1", sim.port}});
    auto probe = subscribe();
    startBridge({"--no-discovery"});
    ASSERT_TRUE(probe->waitFor(topic("linea-1", "availability"), "online", kSettle)) << bridgeLog();
    ASSERT_TRUE(probe->waitFor(topic("linea-1", "input/2"), "OFF", kSettle));

    // "01001" turns on inputs 2 and 5; the next write, "00001", turns input 2 off again and leaves
    // input 5 on.
    sim.process->write("inputs 01001\n");
    EXPECT_TRUE(probe->waitFor(topic("linea-1", "input/2"), "ON", kSettle));
    EXPECT_TRUE(probe->waitFor(topic("linea-1", "input/5"), "ON", kSettle));
    sim.process->write("inputs 00001\n");
    EXPECT_TRUE(probe->waitFor(topic("linea-1", "input/2"), "OFF", kSettle));

    // Published on change only: input 5 stayed on, so it went out once.
    int input5 = 0;
    for (const MqttProbe::Message& m : probe->messages()) {
        // rfind with position 0 is a prefix test: it finds something only when the topic starts
        // with "homeassistant/".
        EXPECT_EQ(m.topic.rfind("homeassistant/", 0), std::string::npos) << m.topic;
        // The bool adds 1 for each ON message on input 5, so the count shows how many times it was
        // published.
        input5 += m.topic == topic("linea-1", "input/5") && m.payload == "ON";
    }
    EXPECT_EQ(input5, 1);
}

TEST_F(BridgeTest, SetSwitchesOnlyThatOutputAndStrangePayloadsAreIgnored) {
    startBroker();
    SimModule& sim = startModule({"--outputs", "00000"});
    writeList({{"Quadro", sim.port}});
    // A command kept on the broker from before must not switch anything.
    publish(topic("quadro", "output/2/set"), "ON", true);
    auto probe = subscribe();
    startBridge();
    ASSERT_TRUE(probe->waitFor(topic("quadro", "output/1"), "OFF", kSettle)) << bridgeLog();
    ASSERT_TRUE(bridge->waitForOutput("ignored a retained command", kSettle)) << bridgeLog();
    // An empty retained publish removes the stored command from the broker.
    publish(topic("quadro", "output/2/set"), "", true); // delete it

    // Someone else switches outputs 1 and 5 at the module; the set of output 3
    // must send them on as the module has them, not as last published.
    sim.process->write("outputs 10001\n");
    ASSERT_TRUE(sim.process->waitForOutput("outputs 10001", kSettle));
    publish(topic("quadro", "output/3/set"), "ON");
    EXPECT_TRUE(probe->waitFor(topic("quadro", "output/3"), "ON", kSettle)) << bridgeLog();
    // The module's state after the switch is published as one snapshot, in no
    // promised order: wait for each output rather than read it at once.
    EXPECT_TRUE(probe->waitFor(topic("quadro", "output/1"), "ON", kSettle)) << bridgeLog();
    EXPECT_TRUE(probe->waitFor(topic("quadro", "output/5"), "ON", kSettle)) << bridgeLog();
    EXPECT_EQ(probe->last(topic("quadro", "output/2")), "OFF");
    sim.process->write("status\n");
    // "10101" is outputs 1, 3 and 5: the set of output 3 kept the two the simulator had switched
    // on.
    EXPECT_TRUE(sim.process->waitForOutput("outputs 10101", kSettle));

    struct Case {
        std::string payload;
        std::string state;
    };
    // Accepted words match ON or OFF without regard to case, plus "1" and "0". They alternate OFF
    // and ON, starting from output 3's ON, so each one changes the output; the last leaves output
    // 3 OFF.
    const std::vector<Case> accepted = {{"off", "OFF"}, {"1", "ON"},    {"FALSE", "OFF"},
                                        {"True", "ON"}, {"0", "OFF"},   {"On", "ON"},
                                        {"OFF", "OFF"}, {"true", "ON"}, {"false", "OFF"}};
    for (const Case& c : accepted) {
        publish(topic("quadro", "output/3/set"), c.payload);
        EXPECT_TRUE(probe->waitFor(topic("quadro", "output/3"), c.state, kSettle)) << c.payload;
    }

    // Refused payloads, each on a topic of its own (a topic's lines are held
    // to one a minute) and all of them on output 3, which must not move.
    struct Refused {
        std::string payload;
        std::string shown;
    };
    // Shown forms: bytes outside printable ASCII appear as \xHH, and a payload over 32 bytes is
    // cut to its first 32 and followed by "...", e.g. 100 ones show as 32 ones and "...".
    const std::vector<Refused> refused = {
        {"yes", "'yes'"},
        {"ON\n", "'ON\\x0A'"},
        {" on", "' on'"},
        {"2", "'2'"},
        {"onn", "'onn'"},
        {"0x1", "'0x1'"},
        {"\xC3\xA8", "'\\xC3\\xA8'"},
        {std::string(100, '1'), "'" + std::string(32, '1') + "...'"},
    };
    // Each payload goes twice: to a prova-i topic, whose log line is checked afterwards, and to
    // quadro's output 3, which must stay OFF.
    for (std::size_t i = 0; i < refused.size(); ++i) {
        publish(topic("prova-" + std::to_string(i), "output/3/set"), refused[i].payload);
        publish(topic("quadro", "output/3/set"), refused[i].payload);
    }
    // Topics that are no command of a listed module, each with its reason.
    struct BadTopic {
        std::string topic;
        std::string logged;
    };
    // Output numbers out of the 1 to 5 range (0, 6, 99, -1) and an id with an upper-case letter,
    // each with the log text expected for it.
    const std::vector<BadTopic> badTopics = {
        {topic("nessuno", "output/3/set"), "a command for nessuno: no such module"},
        {topic("quadro", "output/6/set"), "kavrel/quadro/output/6/set: there is no output '6'"},
        {topic("quadro", "output/0/set"), "kavrel/quadro/output/0/set: there is no output '0'"},
        {topic("quadro", "output/99/set"), "kavrel/quadro/output/99/set: there is no output '99'"},
        {topic("quadro", "output/-1/set"), "kavrel/quadro/output/-1/set: there is no output '-1'"},
        {topic("Quadro", "output/3/set"),
         "kavrel/Quadro/output/3/set: a module id holds only a-z, 0-9 and '-'"},
    };
    for (const BadTopic& bad : badTopics) {
        publish(bad.topic, "ON");
    }
    // Commands are taken in order: once this one is done, all the above were seen.
    publish(topic("quadro", "output/4/set"), "on");
    // Once output 4 reads ON, every command published before it has been handled.
    EXPECT_TRUE(probe->waitFor(topic("quadro", "output/4"), "ON", kSettle)) << bridgeLog();
    EXPECT_EQ(probe->last(topic("quadro", "output/3")), "OFF");
    EXPECT_EQ(probe->last(topic("quadro", "output/2")), "OFF");
    const std::string log = bridgeLog();
    for (std::size_t i = 0; i < refused.size(); ++i) {
        EXPECT_NE(log.find("ignored " + refused[i].shown + " on kavrel/prova-" + std::to_string(i) +
                           "/output/3/set: not ON, OFF"),
                  std::string::npos)
            << refused[i].shown << "\n"
            << log;
    }
    for (const BadTopic& bad : badTopics) {
        EXPECT_NE(log.find(bad.logged), std::string::npos) << bad.logged << "\n" << log;
    }
    sim.process->write("status\n");
    // "10011" is outputs 1, 4 and 5: none of the refused or misaddressed commands moved output 2
    // or 3.
    EXPECT_TRUE(sim.process->waitForOutput("outputs 10011", kSettle));
}

// 2,000 commands to one output; the module must end OFF and the bridge log must grow by only a few
// lines.
TEST_F(BridgeTest, UnderACommandFloodTheLastCommandWinsAndTheLogStaysShort) {
    startBroker();
    SimModule& sim = startModule({"--outputs", "00000"});
    writeList({{"Pompa", sim.port}});
    auto probe = subscribe();
    startBridge();
    ASSERT_TRUE(probe->waitFor(topic("pompa", "output/4"), "OFF", kSettle)) << bridgeLog();
    // The log's length before the flood; substr(seen) further down keeps only the lines the flood
    // caused.
    const std::size_t seen = bridgeLog().size();

    // 1,999 times ON, then OFF, as fast as the broker takes them.
    ASSERT_EQ(kavrel::test::runProgram({"/bin/sh", "-c",
                                        "(yes ON | head -n 1999; echo OFF) | '" + mosquittoPub +
                                            "' -h 127.0.0.1 -p " + std::to_string(brokerPort) +
                                            " -l -q 1 -t " + topic("pompa", "output/4/set")},
                                       {}, kSettle)
                  .status,
              0);
    // The bridge is expected to say it dropped the pending ON commands and to switch to OFF
    // instead.
    ASSERT_TRUE(bridge->waitForOutput("before being sent, now switching OFF", kSettle, seen))
        << bridgeLog();
    EXPECT_TRUE(probe->waitFor(topic("pompa", "output/4"), "OFF", kSettle)) << bridgeLog();
    // The simulator's output length before the status request, so an "outputs 00000" printed
    // earlier, when the outputs started at 00000, does not answer this wait.
    const std::size_t simSeen = sim.process->output().size();
    sim.process->write("status\n");
    EXPECT_TRUE(sim.process->waitForOutput("outputs 00000", kSettle, simSeen));

    const std::string flood = bridgeLog().substr(seen);
    const auto lines = std::count(flood.begin(), flood.end(), '\n');
    // At most 5 new log lines for 2,000 commands.
    EXPECT_LE(lines, 5) << flood;
}

// 500 bad payloads on one topic and 500 commands for unknown modules must each yield a bounded
// number of log lines.
TEST_F(BridgeTest, IgnoredCommandsAreLoggedAtMostOncePerTopicAndTheLogStaysBounded) {
    startBroker();
    SimModule& sim = startModule();
    writeList({{"Pompa", sim.port}});
    auto probe = subscribe();
    startBridge();
    ASSERT_TRUE(probe->waitFor(topic("pompa", "availability"), "online", kSettle)) << bridgeLog();
    const std::size_t seen = bridgeLog().size();

    // 500 bad payloads on one topic, then a command on each of 500 topics;
    // the last command, from the same client, comes after all of them.
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(probe->publish(topic("pompa", "output/2/set"), "maybe"));
    }
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(probe->publish(topic("fantasma-" + std::to_string(i), "output/1/set"), "ON"));
    }
    ASSERT_TRUE(probe->publish(topic("pompa", "output/5/set"), "ON"));
    ASSERT_TRUE(probe->waitFor(topic("pompa", "output/5"), "ON", kSettle)) << bridgeLog();
    const std::string log = bridgeLog().substr(seen);
    // find equal to rfind means the text appears at most once; the next check shows it appears at
    // least once.
    EXPECT_EQ(log.find("ignored 'maybe'"), log.rfind("ignored 'maybe'")) << log;
    EXPECT_NE(log.find("ignored 'maybe' on kavrel/pompa/output/2/set"), std::string::npos) << log;
    // Only the first unknown module is named; the 500th must not reach the log.
    EXPECT_NE(log.find("fantasma-0: no such module"), std::string::npos) << log;
    EXPECT_EQ(log.find("fantasma-499"), std::string::npos) << log;
    // Both floods together may add at most 30 lines.
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 30) << log;
}

// The peak resident memory of a process, in kB, as the kernel counts it.
long peakResidentKb(pid_t pid) {
    // A /proc status line reads like "VmHWM:    1234 kB"; after the 6-character key, stol skips
    // the spaces and stops at " kB". The function returns -1 when no such line is read.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// Memory, not time: a 20 MB message on the command topic must not reach the
// bridge's memory, whatever the broker lets through, nor after a reconnection.
TEST_F(BridgeTest, AHugeCommandMessageCostsTheBridgeNoMemory) {
    startBroker();
    SimModule& sim = startModule();
    writeList({{"Vasca", sim.port}});
    auto probe = subscribe("kavrel/+/availability");
    startBridge();
    ASSERT_TRUE(probe->waitFor(topic("vasca", "availability"), "online", kSettle)) << bridgeLog();
    // 20 × 1024 × 1024 = 20,971,520 bytes of 'A', sent from a file with mosquitto_pub -f.
    writeFile("huge", std::string(20 * 1024 * 1024, 'A'));
    const long before = peakResidentKb(bridge->id());
    ASSERT_GT(before, 0);
    // The same check twice: on the first connection and again on the one made after the broker
    // restarts.
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "after the broker restarted" : "first connection");
        if (restarted) {
            const std::size_t seen = bridgeLog().size();
            stopBroker();
            startBroker();
            // Only a "connected" line logged after the restart counts here.
            ASSERT_TRUE(bridge->waitForOutput("connected to the broker", kSettle, seen))
                << bridgeLog();
        }
        ASSERT_EQ(kavrel::test::runProgram({mosquittoPub, "-h", "127.0.0.1", "-p",
                                            std::to_string(brokerPort), "-q", "1", "-t",
                                            topic("vasca", "output/1/set"), "-f", path("huge")})
                      .status,
                  0);
        // A refused payload on a topic of its own, sent after it: once it is
        // logged the huge one has come or been dropped.
        const std::string marker = restarted ? "dopo" : "prima";
        // A different output topic on each round, since the bridge holds a topic's log lines to
        // one a minute and a second line on the same topic could be held back.
        publish(topic("vasca", restarted ? "output/3/set" : "output/2/set"), marker);
        ASSERT_TRUE(bridge->waitForOutput("ignored '" + marker + "'", kSettle)) << bridgeLog();
    }
    const long after = peakResidentKb(bridge->id());
    RecordProperty("peak_rss_growth_kb", std::to_string(after - before));
    // The peak may grow by less than 4 × 1024 kB, a fifth of the 20 MiB payload. The growth is
    // also recorded as a test property.
    EXPECT_LT(after - before, 4 * 1024) << "peak RSS " << before << " kB -> " << after << " kB";
}

TEST_F(BridgeTest, ModuleGoesOfflineAfterFiveFailedPollsAndBackOnline) {
    startBroker();
    SimModule& sim = startModule();
    writeList({{"Cabina", sim.port}});
    auto probe = subscribe();
    startBridge();
    ASSERT_TRUE(probe->waitFor(topic("cabina", "availability"), "online", kSettle)) << bridgeLog();

    // In silent mode the simulator stops answering polls; the log must give the count of failed
    // polls that took the module offline.
    sim.process->write("mode silent\n");
    EXPECT_TRUE(probe->waitFor(topic("cabina", "availability"), "offline", kSettle)) << bridgeLog();
    EXPECT_NE(bridgeLog().find("cabina: offline (5 polls failed in a row)"), std::string::npos);
    // Inputs changed while silent: once the module answers again, input 3 must come through as ON.
    sim.process->write("inputs 00100\n");
    sim.process->write("mode normal\n");
    EXPECT_TRUE(probe->waitFor(topic("cabina", "availability"), "online", kSettle)) << bridgeLog();
    EXPECT_TRUE(probe->waitFor(topic("cabina", "input/3"), "ON", kSettle));
}

TEST_F(BridgeTest, SigtermPublishesOfflineAndExitsZero) {
    startBroker();
    SimModule& sim = startModule();
    writeList({{"Forno", sim.port}});
    auto probe = subscribe();
    startBridge();
    ASSERT_TRUE(probe->waitFor(topic("forno", "availability"), "online", kSettle)) << bridgeLog();
    ASSERT_TRUE(probe->waitFor("kavrel/bridge/status", "online", kSettle));

    bridge->signal(SIGTERM);
    const auto status = bridge->wait(kSettle);
    ASSERT_TRUE(status.has_value());
    // SIGTERM is an orderly stop: exit status 0.
    EXPECT_EQ(*status, 0) << bridgeLog();
    // Retained: a subscriber that comes later learns it too.
    auto later = subscribe();
    EXPECT_TRUE(later->waitFor("kavrel/bridge/status", "offline", kSettle));
    EXPECT_TRUE(later->waitFor(topic("forno", "availability"), "offline", kSettle));
    EXPECT_TRUE(later->waitFor(topic("forno", "input/1"), "OFF", kSettle));
}

TEST_F(BridgeTest, LastWillSaysOfflineWhenTheBridgeDies) {
    startBroker();
    SimModule& sim = startModule();
    writeList({{"Forno", sim.port}});
    auto probe = subscribe();
    startBridge();
    ASSERT_TRUE(probe->waitFor("kavrel/bridge/status", "online", kSettle)) << bridgeLog();
    // SIGKILL leaves the bridge no chance to publish anything, so the offline status can come only
    // from the last will the broker holds for it.
    bridge->signal(SIGKILL);
    EXPECT_TRUE(probe->waitFor("kavrel/bridge/status", "offline", kSettle));
}

TEST_F(BridgeTest, WaitsForTheBrokerAndPublishesEverythingAgainAfterItRestarts) {
    SimModule& sim = startModule({"--inputs", "00010"});
    writeList({{"Silo", sim.port}});
    // The bridge starts before any broker exists and must keep trying until one appears.
    startBridge(); // no broker yet
    ASSERT_TRUE(bridge->waitForOutput("no connection to the broker", kSettle)) << bridgeLog();
    startBroker();
    {
        // This probe lives only inside the block; a new one is subscribed to the restarted broker
        // below.
        auto probe = subscribe();
        EXPECT_TRUE(probe->waitFor(topic("silo", "input/4"), "ON", kSettle)) << bridgeLog();
        EXPECT_TRUE(probe->waitFor("kavrel/bridge/status", "online", kSettle));
    }
    // Without persistence the broker forgets every retained value.
    const std::size_t seen = bridgeLog().size();
    stopBroker();
    ASSERT_TRUE(bridge->waitForOutput("no connection to the broker", kSettle, seen)) << bridgeLog();
    startBroker();
    auto probe = subscribe();
    // The restarted broker holds no retained value, so each of these arrives only if the bridge
    // publishes everything again after reconnecting.
    EXPECT_TRUE(probe->waitFor("kavrel/bridge/status", "online", kSettle)) << bridgeLog();
    EXPECT_TRUE(probe->waitFor(topic("silo", "availability"), "online", kSettle));
    EXPECT_TRUE(probe->waitFor(topic("silo", "input/4"), "ON", kSettle));
    EXPECT_TRUE(probe->waitFor(topic("silo", "output/5"), "OFF", kSettle));
    EXPECT_TRUE(probe->waitForTopic("homeassistant/switch/kavrel_silo_out5/config", kSettle));
    // Commands work on the new connection too.
    publish(topic("silo", "output/5/set"), "ON");
    EXPECT_TRUE(probe->waitFor(topic("silo", "output/5"), "ON", kSettle)) << bridgeLog();
}

TEST_F(BridgeTest, SighupReloadsTheList) {
    startBroker();
    // The two simulators differ: the first has input 1 on, the second input 2 on, so the input
    // that reads ON shows which simulator an id polls.
    SimModule& first = startModule({"--inputs", "10000"});
    SimModule& second = startModule({"--inputs", "01000"});
    const int firstPort = first.port;
    const int secondPort = second.port;
    // Both ids start on the first simulator.
    writeList({{"Vecchio", firstPort}, {"Fisso", firstPort}});
    auto probe = subscribe();
    startBridge();
    ASSERT_TRUE(probe->waitFor(topic("vecchio", "input/1"), "ON", kSettle)) << bridgeLog();
    ASSERT_TRUE(probe->waitFor(topic("fisso", "availability"), "online", kSettle));

    // "Vecchio" goes, "Nuovo" comes, "Fisso" moves to the other module.
    writeList({{"Fisso", secondPort}, {"Nuovo", secondPort}});
    bridge->signal(SIGHUP);
    EXPECT_TRUE(probe->waitFor(topic("nuovo", "input/2"), "ON", kSettle)) << bridgeLog();
    EXPECT_TRUE(probe->waitFor(topic("fisso", "input/2"), "ON", kSettle)) << bridgeLog();
    // An empty payload is a deleted retained value: the removed module's availability, state and
    // discovery config must all be cleared.
    EXPECT_TRUE(probe->waitFor(topic("vecchio", "availability"), "", kSettle)) << bridgeLog();
    EXPECT_TRUE(probe->waitFor(topic("vecchio", "input/1"), "", kSettle));
    EXPECT_TRUE(
        probe->waitFor("homeassistant/binary_sensor/kavrel_vecchio_in1/config", "", kSettle));
    // A later subscriber on vecchio's topics receives every retained value left there; the marker,
    // sent without retain, marks the end, so any other topic seen means something was kept.
    auto later = subscribe("kavrel/vecchio/#");
    publish("kavrel/vecchio/marker", "x");
    EXPECT_TRUE(later->waitFor("kavrel/vecchio/marker", "x", kSettle));
    for (const MqttProbe::Message& m : later->messages()) {
        EXPECT_EQ(m.topic, "kavrel/vecchio/marker") << "still kept: " << m.topic;
    }

    // A list that cannot be read leaves the modules polling.
    ASSERT_EQ(std::remove(path("devices.txt").c_str()), 0);
    bridge->signal(SIGHUP);
    ASSERT_TRUE(bridge->waitForOutput("no such file", kSettle)) << bridgeLog();
    second.process->write("inputs 00001\n");
    EXPECT_TRUE(probe->waitFor(topic("nuovo", "input/5"), "ON", kSettle)) << bridgeLog();

    // A list read in part is polled as far as it was read; the log says what
    // a save of it would leave out.
    ListEntry overlong{"Nuovo", secondPort};
    // A 40-byte label, longer than the 31 bytes a label line may hold.
    overlong.inputLabel1 = std::string(40, 'L');
    writeList({{"Fisso", secondPort}, overlong});
    const std::size_t seen = bridgeLog().size();
    bridge->signal(SIGHUP);
    ASSERT_TRUE(bridge->waitForOutput(
        "was read only in part; left out: 1 line longer than 31 bytes", kSettle, seen))
        << bridgeLog();
    // The label as far as it was read: its first 31 bytes.
    EXPECT_TRUE(probe->waitFor(
        "homeassistant/binary_sensor/kavrel_nuovo_in1/config",
        "{\"name\":\"" + std::string(31, 'L') +
            "\",\"unique_id\":\"kavrel_nuovo_in1\",\"state_topic\":\"kavrel/nuovo/input/1\","
            "\"payload_on\":\"ON\",\"payload_off\":\"OFF\",\"availability_topic\":"
            "\"kavrel/nuovo/availability\",\"device\":{\"identifiers\":[\"kavrel_nuovo\"],"
            "\"name\":\"Nuovo\"}}",
        kSettle))
        << bridgeLog();
    second.process->write("inputs 10000\n");
    EXPECT_TRUE(probe->waitFor(topic("nuovo", "input/1"), "ON", kSettle)) << bridgeLog();
}

// Files a careless save, a full disk or a hostile hand may leave: none of them
// may remove a module that a list read whole still holds.
TEST_F(BridgeTest, OnlyAListReadWholeRemovesModules) {
    startBroker();
    SimModule& sim = startModule();
    const std::vector<ListEntry> three = {
        {"Primo", sim.port}, {"Secondo", sim.port}, {"Terzo", sim.port}};
    writeList(three, "whole.txt");
    std::ifstream wholeFile(path("whole.txt"), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(wholeFile)), {});
    std::string crOnly = whole;
    // Removing every LF leaves lines ended by CR alone.
    crOnly.erase(std::remove(crOnly.begin(), crOnly.end(), '\n'), crOnly.end());
    std::vector<ListEntry> crowded;
    // 50 extra modules and then Terzo: 51 records, one more than the limit of 50, so Terzo is the
    // one left out.
    for (int n = 1; n <= 50; ++n) {
        crowded.push_back({"Extra " + std::to_string(n), sim.port});
    }
    crowded.push_back({"Terzo", sim.port});
    writeList(crowded, "crowded.txt");
    std::ifstream crowdedFile(path("crowded.txt"), std::ios::binary);
    const std::string beyondLimit((std::istreambuf_iterator<char>(crowdedFile)), {});

    struct Case {
        const char* what;
        std::string content;
        std::string logged;             // the reload's own words
        std::vector<std::string> added; // ids of modules the damaged list adds
    };
    // "added" lists the ids a damaged list may bring in; only the crowded list adds any, its first
    // and last extra.
    const std::vector<Case> cases = {
        {"cut at 70 bytes", whole.substr(0, 70), "left out: unfinished text at the end", {}},
        {"cut inside the last record",
         whole.substr(0, whole.size() - 40),
         "left out: unfinished text at the end",
         {}},
        {"CR-only line ends", crOnly, "was read only in part", {}},
        {"NUL garbage", std::string(4096, '\0'), "was read only in part", {}},
        {"NUL garbage after the first module",
         whole.substr(0, whole.size() / 3) + std::string(300, '\0'),
         "was read only in part",
         {}},
        {"more modules than a list holds",
         beyondLimit,
         "left out: 1 module beyond the limit of 50",
         {"extra-1", "extra-50"}},
        {"an empty file", "", "holds no module; the modules stay as they are", {}},
    };
    writeFile("devices.txt", whole);
    auto probe = subscribe();
    startBridge();
    for (const char* id : {"primo", "secondo", "terzo"}) {
        ASSERT_TRUE(probe->waitFor(topic(id, "availability"), "online", kSettle)) << bridgeLog();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What the last whole list deleted has all arrived after this round trip.
        publish("kavrel/marker", std::string("before ") + c.what);
        ASSERT_TRUE(probe->waitFor("kavrel/marker", std::string("before ") + c.what, kSettle));
        probe->clear();
        writeFile("devices.txt", c.content);
        std::size_t seen = bridgeLog().size();
        bridge->signal(SIGHUP);
        ASSERT_TRUE(bridge->waitForOutput(c.logged, kSettle, seen)) << bridgeLog().substr(seen);
        for (const std::string& id : c.added) {
            EXPECT_TRUE(probe->waitFor(topic(id, "availability"), "online", kSettle));
        }
        // Anything the bridge deleted went out before this marker's round trip.
        publish("kavrel/marker", c.what);
        ASSERT_TRUE(probe->waitFor("kavrel/marker", c.what, kSettle));
        // "no longer listed" is the log's word for a removal; none may follow a partial or empty
        // read.
        EXPECT_EQ(bridgeLog().find("no longer listed", seen), std::string::npos)
            << bridgeLog().substr(seen);
        for (const MqttProbe::Message& m : probe->messages()) {
            // Any empty payload received here would be a deleted retained value.
            EXPECT_FALSE(m.payload.empty()) << "deleted: " << m.topic;
        }

        // The whole list again: now what it does not hold goes.
        writeFile("devices.txt", whole);
        seen = bridgeLog().size();
        bridge->signal(SIGHUP);
        // The whole list again: polling 3 modules, and the ids the damaged list added lose their
        // retained availability.
        ASSERT_TRUE(bridge->waitForOutput("polling 3 modules", kSettle, seen))
            << bridgeLog().substr(seen);
        for (const std::string& id : c.added) {
            EXPECT_TRUE(probe->waitFor(topic(id, "availability"), "", kSettle));
        }
    }
    // At the end all three modules of the whole list must still be retained as online.
    auto later = subscribe("kavrel/+/availability");
    for (const char* id : {"primo", "secondo", "terzo"}) {
        EXPECT_TRUE(later->waitFor(topic(id, "availability"), "online", kSettle)) << id;
    }
}

TEST_F(BridgeTest, AListReadInPartAtStartStartsWhatWasReadAndSaysSo) {
    startBroker();
    SimModule& sim = startModule();
    writeList({{"Alfa", sim.port}, {"Beta", sim.port}}, "whole.txt");
    std::ifstream wholeFile(path("whole.txt"), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(wholeFile)), {});
    // Cutting the last 30 bytes leaves Beta's record unfinished; only Alfa is polled and the log
    // must say why.
    writeFile("devices.txt", whole.substr(0, whole.size() - 30)); // Beta cut short
    auto probe = subscribe();
    startBridge();
    EXPECT_TRUE(probe->waitFor(topic("alfa", "availability"), "online", kSettle)) << bridgeLog();
    EXPECT_TRUE(bridge->waitForOutput("was read only in part; left out: unfinished text at the end",
                                      kSettle))
        << bridgeLog();
    EXPECT_TRUE(bridge->waitForOutput("polling 1 modules", kSettle)) << bridgeLog();
}

// A list missing at start must be waited for, with its path logged once, and picked up when it
// appears without any signal.
TEST_F(BridgeTest, AListMissingAtStartIsWaitedForAndNamedOnce) {
    startBroker();
    SimModule& sim = startModule();
    auto probe = subscribe();
    startBridge();
    ASSERT_TRUE(bridge->waitForOutput("cannot read the module list " + path("devices.txt") +
                                          ": no such file; waiting for it",
                                      kSettle))
        << bridgeLog();
    // "stay as they are" belongs to the reload of a list holding no module, not to the wait for a
    // missing file.
    EXPECT_EQ(bridgeLog().find("stay as they are"), std::string::npos) << bridgeLog();
    writeList({{"Tardivo", sim.port}});
    EXPECT_TRUE(probe->waitFor(topic("tardivo", "availability"), "online", kSettle)) << bridgeLog();
    const std::string log = bridgeLog();
    // find equal to rfind: "no such file" was logged only once during the whole wait.
    EXPECT_EQ(log.find("no such file"), log.rfind("no such file")) << log;
}

// A --cafile holding no PEM certificate ends the start with status 1; the three files are plain
// text, empty, and PEM markers around content that is no certificate.
TEST_F(BridgeTest, ACaFileWithoutACertificateEndsTheStart) {
    writeList({});
    writeFile("text.pem", "not a certificate\n");
    writeFile("empty.pem", "");
    writeFile("garbled.pem", "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydA==\n"
                             "-----END CERTIFICATE-----\n");
    for (const char* file : {"text.pem", "empty.pem", "garbled.pem"}) {
        startBridge({"--cafile", path(file)});
        EXPECT_EQ(bridge->wait(kSettle), 1) << file << ": " << bridgeLog();
        EXPECT_NE(bridgeLog().find("--cafile " + path(file) + " holds no PEM certificate"),
                  std::string::npos)
            << bridgeLog();
    }
    // A real certificate is taken: the bridge goes on to its broker (which
    // speaks no TLS here, so the handshake fails).
    startBroker();
    const std::string openssl = findProgram("openssl");
    // Without openssl the part with a real certificate is left out and the test ends here.
    if (openssl.empty()) {
        return;
    }
    ASSERT_EQ(kavrel::test::runProgram({openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                        "-keyout", path("ca.key"), "-out", path("ca.pem"), "-days",
                                        "2", "-subj", "/CN=kavrel test CA"})
                  .status,
              0);
    // The certificate is accepted, so the bridge reaches its connection attempt; the test broker
    // speaks plain MQTT, so the handshake fails.
    startBridge({"--cafile", path("ca.pem")});
    EXPECT_TRUE(bridge->waitForOutput("no connection to the broker at 127.0.0.1:", kSettle))
        << bridgeLog();
    EXPECT_EQ(bridgeLog().find("holds no PEM certificate"), std::string::npos) << bridgeLog();
}

TEST_F(BridgeTest, TheLogNamesAnIpv6BrokerInBracketsAndABrokerThatStopsAnswering) {
    startBroker();
    SimModule& sim = startModule();
    writeList({{"Pozzo", sim.port}});
    // Nothing listens there: the address is all this needs.
    bridge = std::make_unique<ChildProcess>(
        std::vector<std::string>{KAVREL_BRIDGE_PATH, "--list", path("devices.txt"), "--broker",
                                 "[::1]:" + std::to_string(brokerPort + 1000)},
        path("bridge6.log"));
    // The address is expected in brackets, followed by the reason in parentheses.
    EXPECT_TRUE(bridge->waitForOutput(
        "the broker at [::1]:" + std::to_string(brokerPort + 1000) + " (", kSettle))
        << bridgeLog();
    bridge.reset();

    // The smallest keepalive the bridge takes, so a stopped broker is detected sooner.
    startBridge({"--keepalive", "5"});
    ASSERT_TRUE(bridge->waitForOutput("connected to the broker at 127.0.0.1:", kSettle))
        << bridgeLog();
    // SIGSTOP freezes the broker with its socket still open; only the keepalive time-out can
    // detect that it stopped answering.
    broker->signal(SIGSTOP);
    EXPECT_TRUE(
        bridge->waitForOutput("(keepalive time-out: the broker stopped answering)", kSettle))
        << bridgeLog();
    broker->signal(SIGCONT);
    const std::size_t seen = bridgeLog().size();
    EXPECT_TRUE(bridge->waitForOutput("connected to the broker", kSettle, seen)) << bridgeLog();
    // The reason for the disconnection must be named in words; the text "Unknown error" must not
    // appear in the log.
    EXPECT_EQ(bridgeLog().find("Unknown error"), std::string::npos) << bridgeLog();
}

TEST_F(BridgeTest, PasswordComesFromItsFileAndIsNeverShown) {
    const std::string password = "s3greta-Kavrel";
    writeFile("passwd", "");
    // mosquitto_passwd -b adds the user "operatore" with the password to the broker's password
    // file.
    ASSERT_EQ(kavrel::test::runProgram(
                  {findProgram("mosquitto_passwd"), "-b", path("passwd"), "operatore", password})
                  .status,
              0);
    // Anonymous clients are refused from here on.
    startBroker("allow_anonymous false\npassword_file " + path("passwd") + "\n");
    SimModule& sim = startModule();
    writeList({{"Serra", sim.port}});
    auto probe = std::make_unique<MqttProbe>(brokerPort, "#");

    // A wrong password: the broker refuses the connection, and SIGTERM still ends the bridge with
    // status 0.
    writeFile("wrong", "sbagliata\n");
    startBridge({"--username", "operatore", "--password-file", path("wrong")});
    ASSERT_TRUE(bridge->waitForOutput("refused the connection", kSettle)) << bridgeLog();
    bridge->signal(SIGTERM);
    ASSERT_EQ(bridge->wait(kSettle), 0);

    // Only the file's first line is the password, so the trailing newline is not part of it.
    writeFile("right", password + "\n");
    startBridge({"--username", "operatore", "--password-file", path("right")});
    ASSERT_TRUE(bridge->waitForOutput("serra: online", kSettle)) << bridgeLog();
    ASSERT_TRUE(bridge->waitForOutput("connected to the broker", kSettle)) << bridgeLog();
    bridge->signal(SIGTERM);
    ASSERT_EQ(bridge->wait(kSettle), 0);
    // The password must never appear in the bridge's log.
    EXPECT_EQ(bridgeLog().find(password), std::string::npos) << bridgeLog();
}

// Every bad command line ends with status 2, a message naming the problem and the usage line.
TEST_F(BridgeTest, UsageErrorsExitWithTwo) {
    writeFile("password", "x\n");
    writeFile("blank", "\nx\n");
    ::mkdir(path("folder").c_str(), 0700);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Arguments holding control characters are echoed with each such byte shown as '?', e.g.
    // "[::1\r" appears as '[::1?'.
    const std::vector<Case> cases = {
        {{"--frobnicate"}, "unknown option"},
        {{"--broker"}, "--broker needs a value"},
        {{"--broker", "host:0"}, "PORT"},
        {{"--broker", "host:65536"}, "PORT"},
        {{"--broker", "host:"}, "PORT is empty"},
        {{"--broker", "host:18x3"}, "PORT"},
        {{"--broker", ":1883"}, "HOST"},
        {{"--broker", "::1"}, "[ADDR]:PORT"},
        {{"--broker", "[::1"}, "']'"},
        {{"--topic-prefix", ""}, "--topic-prefix needs a value"},
        {{"--topic-prefix", "site/#"}, "'+' or '#'"},
        {{"--topic-prefix", "site/+/x"}, "'+' or '#'"},
        {{"--topic-prefix", "/site"}, "empty level"},
        {{"--topic-prefix", "a//b"}, "empty level"},
        {{"--list="}, "--list needs a value"},
        {{"--no-discovery=yes"}, "unknown option"},
        {{"--password-file", path("password")}, "needs --username"},
        {{"--username", "u", "--password-file", path("missing")}, "cannot read"},
        {{"--username", "u", "--password-file", path("folder")}, "is a folder"},
        {{"--username", "u", "--password-file", "/dev/null"}, "is empty"},
        {{"--username", "u", "--password-file", path("blank")}, "empty first line"},
        {{"--cafile", path("missing")}, "--cafile"},
        {{"--cafile", path("folder")}, "--cafile"},
        {{"--topic-prefix", "$SYS"}, "must not start with '$'"},
        {{"--topic-prefix", "$share/g/kavrel"}, "must not start with '$'"},
        {{"--client-id", "ponte\xFF\xFE"}, "--client-id must be UTF-8 text"},
        {{"--client-id", "ponte\x1B[31m"}, "--client-id must not hold control characters"},
        {{"--client-id", "ponte\xC2\x9B"}, "--client-id must not hold control characters"},
        {{"--username", "\xE0"}, "--username must be UTF-8 text"},
        {{"--username", "op\x07"}, "--username must not hold control characters"},
        {{"--broker", "host\x1B[2J:1883"}, "HOST must be"},
        {{"--broker", "[::1\r"}, "'[::1?' lacks its ']'"},
        {{"--frob\x1B]0;x\x07"}, "unknown option '--frob?]0;x?'"},
        {{"--cafile", path("ca\x1B[2J")}, "ca?[2J is not a readable"},
        {{"--username", "u", "--password-file", path("pw\r")}, "pw?"},
        {{"--keepalive", "4"}, "--keepalive must be a number of seconds from 5"},
        {{"--keepalive", "30s"}, "--keepalive must be"},
        {{"--keepalive", "65536"}, "--keepalive must be"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{KAVREL_BRIDGE_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess run(argv, path("usage.log"));
        EXPECT_EQ(run.wait(kSettle), 2) << c.args[0];
        const std::string out = run.output();
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args[0] << ": " << out;
        EXPECT_NE(out.find("usage: kavrel-bridge"), std::string::npos) << out;
        // What it echoes of the command line moves no cursor and ends no line.
        for (const char byte : out) {
            // The cast to unsigned char makes bytes from 0x80 up count as at least 0x20, so only
            // C0 control bytes other than LF are refused.
            EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 || byte == '\n') << out;
        }
    }
    // --help exits with 0, and its text names --password-file.
    ChildProcess help({KAVREL_BRIDGE_PATH, "--help"}, path("help.log"));
    EXPECT_EQ(help.wait(kSettle), 0);
    EXPECT_NE(help.output().find("--password-file"), std::string::npos);
}

} // namespace
