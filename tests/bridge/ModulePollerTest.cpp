// The switch queue of one module as a face of the bridge uses it: requests
// with completions, against a simulated module (kavrel-sim) on loopback.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/FileDescriptor.h"
#include "manager/model/Channels.h"
#include "tests/support/ChildProcess.h"
#include "tools/kavrel-bridge/ModulePoller.h"

using namespace std::chrono_literals;
using kavrel::ChannelValues;
using kavrel::ModuleRecord;
using kavrel::bridge::ModulePoller;
using kavrel::bridge::PollListener;
using kavrel::bridge::PollResult;
using kavrel::bridge::SwitchOutcome;
using kavrel::bridge::SwitchRequest;
using kavrel::test::ChildProcess;

namespace {

// Upper bound for every wait in this file: the simulator's start, outcomes and output. A wait that
// runs out fails nothing by itself; the size assertion that follows does.
constexpr auto kSettle = 30s;

// `ModulePoller` takes a `PollListener` reference. These tests check only switch outcomes, so poll
// results are dropped.
class NoListener : public PollListener {
public:
    void pollResult(const ModulePoller&, const PollResult&) override {}
};

// The outcomes of the requests of one test, in the order they ended.
class Outcomes {
public:
    // The completion captures `this` and may run on another thread, hence the mutex. The
    // `Outcomes` object must therefore outlive the poller; each test declares it before the poller
    // for that reason.
    SwitchRequest request(int channel, bool on, const std::string& label) {
        return SwitchRequest{channel, on, [this, label](const SwitchOutcome& outcome) {
                                 std::lock_guard guard(mutex);
                                 ended.push_back({label, outcome});
                                 changed.notify_all();
                             }};
    }

    // Waits until `count` requests have ended; their outcomes in that order.
    std::vector<std::pair<std::string, SwitchOutcome>> wait(std::size_t count) {
        std::unique_lock lock(mutex);
        // Returns after `kSettle` even when fewer than `count` have ended. It returns a copy of
        // everything ended so far, which can be more than `count`, so callers check the size
        // exactly.
        changed.wait_for(lock, kSettle, [&] { return ended.size() >= count; });
        return ended;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, SwitchOutcome>> ended;
};

ModuleRecord moduleAt(int port) {
    ModuleRecord record;
    record.setName("Banco");
    record.setIpAddress("127.0.0.1");
    record.setTcpPort(std::to_string(port));
    record.setPollPeriod("5000"); // a switch never waits behind a poll for long
    return record;
}

// A simulated module; its port.
int startSim(std::unique_ptr<ChildProcess>& sim, const std::string& log,
             const std::vector<std::string>& options) {
    // Port 0 lets the simulator choose a port; the chosen one is read back from its "listening on"
    // line.
    std::vector<std::string> argv{KAVREL_SIM_PATH, "--port", "0"};
    argv.insert(argv.end(), options.begin(), options.end());
    sim = std::make_unique<ChildProcess>(argv, log);
    // `EXPECT` rather than `ASSERT`, because gtest's `ASSERT` macros compile only in functions
    // returning void. On a timeout the search below finds nothing and 0 is returned.
    EXPECT_TRUE(sim->waitForOutput("listening on 127.0.0.1:", kSettle));
    std::smatch match;
    const std::string out = sim->output();
    static const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
    return std::regex_search(out, match, listening) ? std::stoi(match[1]) : 0;
}

// A port of 127.0.0.1 where nothing listens.
int closedPort() {
    // Binding to port 0 on loopback makes the kernel choose a free port, which `getsockname` reads
    // back. The socket never calls `listen`, so nothing accepts on that port.
    const FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

// Each test gets its own temporary directory for simulator logs. `TearDown` releases the simulator
// before removing that directory, and passes an error code so that a failed removal does not
// throw.
class ModulePollerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // `mkdtemp` replaces the Xs in place, so the pattern must be a writable array, not a
        // literal.
        char pattern[] = "/tmp/kavrel-poller-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        sim.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::string dir;
    std::unique_ptr<ChildProcess> sim;
    NoListener listener;
};

// Each case starts a fresh simulator whose answer to a set is `setMode`, or uses a closed port,
// then asks for channel 4 on. With outputs "10000" and channel 4 switched on, the outputs become
// {1,0,0,1,0}. A Done outcome carries no message; every other result must explain itself.
TEST_F(ModulePollerTest, EachRequestEndsOnceWithWhatTheModuleDid) {
    struct Case {
        const char* setMode; // kavrel-sim's answer to a set; "" when no module listens
        SwitchOutcome::Result result;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"normal", SwitchOutcome::Result::Done, ""},
        {"silent", SwitchOutcome::Result::NoAnswer, "timeout"},
        {"nak", SwitchOutcome::Result::Failed, "nak"},
        {"stuck", SwitchOutcome::Result::Failed, "not-confirmed"},
        {"", SwitchOutcome::Result::Failed, "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setMode);
        const std::string mode = c.setMode;
        // An empty mode starts no simulator, so the connection is refused.
        const int port = mode.empty() ? closedPort()
                                      : startSim(sim, dir + "/sim-" + mode + ".log",
                                                 {"--outputs", "10000", "--set-mode", mode});
        Outcomes outcomes;
        {
            // The poller lives only in this block, so the check after the block runs once it has
            // been destroyed.
            ModulePoller poller("banco", moduleAt(port), listener);
            poller.start();
            ASSERT_TRUE(poller.requestSwitch(outcomes.request(4, true, "4 on")));
            const auto ended = outcomes.wait(1);
            ASSERT_EQ(ended.size(), 1U);
            const SwitchOutcome& outcome = ended[0].second;
            EXPECT_EQ(outcome.result, c.result);
            EXPECT_EQ(outcome.error, c.error);
            if (c.result == SwitchOutcome::Result::Done) {
                EXPECT_EQ(outcome.outputs, (ChannelValues{1, 0, 0, 1, 0}));
                EXPECT_TRUE(outcome.message.empty());
            } else {
                EXPECT_FALSE(outcome.message.empty());
            }
        }
        // One outcome has already ended, so this returns at once. Because `wait` returns
        // everything recorded, a size of 1 shows that destroying the poller did not end the
        // request a second time.
        EXPECT_EQ(outcomes.wait(1).size(), 1U) << "ended more than once";
        // Stops this case's simulator before the next case starts its own.
        sim.reset();
    }
}

// Queued before `start`: 4 on, 2 on, 4 off, 4 on again. Each newer request for channel 4 ends the
// waiting one as Replaced and takes its place ahead of 2 on. After `start`, "4 on again" and then
// "2 on" run, so "00000" becomes 01010.
TEST_F(ModulePollerTest, ANewerRequestForAnOutputReplacesTheWaitingOneAndKeepsItsPlace) {
    const int port = startSim(sim, dir + "/sim.log", {"--outputs", "00000"});
    Outcomes outcomes;
    ModulePoller poller("banco", moduleAt(port), listener);
    // Not started yet: everything waits in the queue.
    ASSERT_TRUE(poller.requestSwitch(outcomes.request(4, true, "4 on")));
    ASSERT_TRUE(poller.requestSwitch(outcomes.request(2, true, "2 on")));
    ASSERT_TRUE(poller.requestSwitch(outcomes.request(4, false, "4 off")));
    ASSERT_TRUE(poller.requestSwitch(outcomes.request(4, true, "4 on again")));
    // Channel 0 and `kChannelCount + 1` are refused at once, and their completions never run; that
    // is why only 4 outcomes are awaited.
    EXPECT_FALSE(poller.requestSwitch(outcomes.request(0, true, "no channel")));
    EXPECT_FALSE(poller.requestSwitch(outcomes.request(kavrel::kChannelCount + 1, true, "none")));
    poller.start();

    const auto ended = outcomes.wait(4);
    ASSERT_EQ(ended.size(), 4U);
    const std::vector<std::pair<std::string, SwitchOutcome::Result>> expected = {
        {"4 on", SwitchOutcome::Result::Replaced},
        {"4 off", SwitchOutcome::Result::Replaced},
        {"4 on again", SwitchOutcome::Result::Done}, // in the place of the first
        {"2 on", SwitchOutcome::Result::Done},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(ended[i].first, expected[i].first) << i;
        EXPECT_EQ(ended[i].second.result, expected[i].second) << ended[i].first;
    }
    EXPECT_EQ(ended[3].second.outputs, (ChannelValues{0, 1, 0, 1, 0}));
    // Asks the simulator itself, so the check covers the module's state and not only what the
    // poller reported.
    sim->write("status\n");
    EXPECT_TRUE(sim->waitForOutput("outputs 01010", kSettle));
}

// The poller is never started and points at a closed port. Both queued requests, and one accepted
// after `stop`, must end as Failed with "stopped". The wait runs after the poller's block has
// closed.
TEST_F(ModulePollerTest, RequestsStillWaitingWhenPollingStopsEndAsStopped) {
    Outcomes outcomes;
    {
        ModulePoller poller("banco", moduleAt(closedPort()), listener);
        ASSERT_TRUE(poller.requestSwitch(outcomes.request(1, true, "1 on")));
        ASSERT_TRUE(poller.requestSwitch(outcomes.request(5, false, "5 off")));
        poller.stop();
        // One that was on its way while polling stopped.
        ASSERT_TRUE(poller.requestSwitch(outcomes.request(3, true, "3 on, late")));
    }
    const auto ended = outcomes.wait(3);
    ASSERT_EQ(ended.size(), 3U);
    for (const auto& [label, outcome] : ended) {
        EXPECT_EQ(outcome.result, SwitchOutcome::Result::Failed) << label;
        EXPECT_EQ(outcome.error, "stopped") << label;
    }
}

} // namespace
