/*
 * Checks ModuleClient against a KavrelSimulator on loopback. Each test sets the simulator's input
 * and output masks and a Behaviour, then runs readInputs, readOutputs or setOutputs. It checks the
 * 1 or 0 result, the ModuleState left behind, the request frames the simulator recorded, the
 * simulator's connection stats, elapsed time and, in the last two tests, lastFailure(). The
 * fixture builds a new simulator and client for every test; only the static waits set through
 * ModuleClient::setWaits outlive a test, so the test that changes them puts the defaults back.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "manager/link/ModuleClient.h"
#include "tools/kavrel-sim/KavrelSimulator.h"

using kavrel::ModuleClient;
using kavrel::ModuleRecord;
using kavrel::ModuleState;
using kavrel::sim::Behaviour;
using kavrel::sim::KavrelSimulator;
using kavrel::sim::Mode;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

namespace {

class ModuleClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // Port 0 goes to start and the real port is read back from port(), so no fixed port number
        // is needed.
        ASSERT_TRUE(module.start("127.0.0.1", 0, &error)) << error;
        client.setModule(record("127.0.0.1", std::to_string(module.port())));
    }

    // The port is passed as text because ModuleRecord holds it as a string; later tests pass
    // malformed port text through this helper.
    static ModuleRecord record(const std::string& address, const std::string& port) {
        ModuleRecord r;
        r.setName("sim");
        r.setIpAddress(address);
        r.setTcpPort(port);
        return r;
    }

    // Each array holds one 0 or 1 per channel, channel 1 first.
    static ModuleState stateWith(std::array<int, 5> inputs, std::array<int, 5> outputs) {
        ModuleState s;
        s.inputs = inputs;
        s.outputs = outputs;
        return s;
    }

    // Uses steady_clock so a change to the wall clock during a test cannot skew the measured time.
    template <typename F> static std::chrono::milliseconds timed(F&& f) {
        const auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
    }

    KavrelSimulator module;
    ModuleClient client;
};

} // namespace

TEST_F(ModuleClientTest, ReadsInputsAndOutputs) {
    // Channel n maps to bit n-1: 0x12 sets bits 1 and 4, giving inputs {0,1,0,0,1}, and 0x05 sets
    // bits 0 and 2, giving outputs {1,0,1,0,0}.
    module.setInputs(0x12);
    module.setOutputs(0x05);
    ModuleState state = stateWith({1, 1, 1, 1, 1}, {0, 1, 0, 1, 0});
    ASSERT_EQ(client.readInputs(state), 1);
    EXPECT_EQ(state.inputs, (std::array<int, 5>{0, 1, 0, 0, 1}));
    // readInputs writes only the inputs array, so the preset outputs must survive it.
    EXPECT_EQ(state.outputs, (std::array<int, 5>{0, 1, 0, 1, 0})) << "outputs untouched";
    ASSERT_EQ(client.readOutputs(state), 1);
    EXPECT_EQ(state.outputs, (std::array<int, 5>{1, 0, 1, 0, 0}));
    // requests() lists every frame received, in order, one per exchange: the read of inputs first,
    // then the read of outputs.
    EXPECT_EQ(module.requests(), (std::vector<Bytes>{{0x02, 0x01, 0x3F, 0x40, 0x00, 0x0D},
                                                     {0x02, 0x01, 0x3A, 0x3B, 0x00, 0x0D}}));
}

TEST_F(ModuleClientTest, SetsOutputsAndSendsTheDocumentedFrame) {
    ModuleState state = stateWith({}, {1, 0, 1, 0, 0});
    // Outputs {1,0,1,0,0} make mask 0x05, which the simulator must hold afterwards.
    ASSERT_EQ(client.setOutputs(state), 1);
    EXPECT_EQ(module.outputs(), 0x05);
    EXPECT_EQ(module.requests(), (std::vector<Bytes>{{0x02, 0x02, 0x49, 0x05, 0x50, 0x00, 0x0D}}));
}

TEST_F(ModuleClientTest, InputsWithACrValuedDataByteStillRead) {
    // 0x0D has the same value as the byte that ends every frame, so the client must not treat it
    // as the end of the answer.
    module.setInputs(0x0D); // channels 1, 3 and 4
    ModuleState state;
    ASSERT_EQ(client.readInputs(state), 1);
    EXPECT_EQ(state.inputs, (std::array<int, 5>{1, 0, 1, 1, 0}));
}

TEST_F(ModuleClientTest, FailuresLeaveTheStateAlone) {
    const struct {
        const char* what;
        Behaviour behaviour;
    } cases[] = {
        {"NAK", {Mode::Nak, Mode::Nak}},
        {"bad checksum", {Mode::BadChecksum, Mode::BadChecksum}},
        {"closes at once", {Mode::Close, Mode::Close}},
        {"closes after the request", {Mode::Close, Mode::Normal}},
        {"flood of garbage", {Mode::Flood, Mode::Flood, false, 0ms, 1 << 20}},
        {"too slow for the answer window", {Mode::Normal, Mode::Normal, false, 200ms}},
    };
    // All five inputs are set, so a failure that still copied data into the state would show up as
    // ones.
    module.setInputs(0x1F);
    for (const auto& c : cases) {
        // In a Behaviour, the first mode applies to read requests and the second to set requests.
        // The optional third field makes the simulator echo the request, the fourth delays the
        // answer, and the fifth sizes the flood.
        module.setBehaviour(c.behaviour);
        ModuleState state = stateWith({0, 0, 0, 0, 0}, {0, 1, 0, 1, 0});
        EXPECT_EQ(client.readInputs(state), 0) << c.what;
        EXPECT_EQ(state.inputs, (std::array<int, 5>{0, 0, 0, 0, 0})) << c.what;
        EXPECT_EQ(state.outputs, (std::array<int, 5>{0, 1, 0, 1, 0})) << c.what;
    }
    // Reads behave normally here but a set is refused with a NAK, so the set path is checked on
    // its own.
    module.setBehaviour({Mode::Normal, Mode::Nak});
    ModuleState state = stateWith({}, {1, 1, 0, 0, 0});
    EXPECT_EQ(client.setOutputs(state), 0);
    EXPECT_EQ(state.outputs, (std::array<int, 5>{1, 1, 0, 0, 0}));
    // A refused set must change neither the state nor the simulator's outputs.
    EXPECT_EQ(module.outputs(), 0);
}

TEST_F(ModuleClientTest, SlowButTimelyModuleIsRead) {
    // A 30 ms delay is still answered in time, while the 200 ms delay in the failure cases is not.
    module.setBehaviour({Mode::Normal, Mode::Normal, false, 30ms});
    module.setInputs(0x03);
    ModuleState state;
    ASSERT_EQ(client.readInputs(state), 1);
    EXPECT_EQ(state.inputs, (std::array<int, 5>{1, 1, 0, 0, 0}));
}

TEST_F(ModuleClientTest, EchoIsSkippedBySetButFailsARead) {
    // The third Behaviour field makes the simulator send the request back before its answer.
    module.setBehaviour({Mode::Normal, Mode::Normal, true});
    ModuleState state = stateWith({}, {0, 0, 1, 1, 0}); // mask 0x0C
    EXPECT_EQ(client.setOutputs(state), 1);
    EXPECT_EQ(module.outputs(), 0x0C);
    state.outputs = {1, 0, 1, 1, 0}; // mask 0x0D: the echo carries a CR-valued data byte
    EXPECT_EQ(client.setOutputs(state), 1);
    EXPECT_EQ(module.outputs(), 0x0D);

    module.setInputs(0x01);
    // A read does not skip the echo the way a set does, so it fails and leaves the inputs at their
    // zero start.
    EXPECT_EQ(client.readInputs(state), 0);
    EXPECT_EQ(state.inputs, (std::array<int, 5>{0, 0, 0, 0, 0}));
}

TEST_F(ModuleClientTest, MismatchedConfirmationShowsWhatTheModuleReports) {
    module.setOutputs(0x10);
    // Stuck makes the simulator confirm the outputs it already holds, 0x10, instead of the
    // requested 0x11.
    module.setBehaviour({Mode::Normal, Mode::Stuck});
    ModuleState state = stateWith({}, {1, 0, 0, 0, 1});
    EXPECT_EQ(client.setOutputs(state), 0);
    // On a mismatch the client writes what the module reports into the state: 0x10 is channel 5
    // only.
    EXPECT_EQ(state.outputs, (std::array<int, 5>{0, 0, 0, 0, 1}));
}

TEST_F(ModuleClientTest, SilentModuleTimesOutAfterAboutOnePointOneSeconds) {
    module.setBehaviour({Mode::Silent, Mode::Silent});
    ModuleState state;
    int result = -1;
    const auto took = timed([&] { result = client.readInputs(state); });
    EXPECT_EQ(result, 0);
    // The lower bound checks that the client waits its full default time; the upper bound leaves
    // slack for a slow test host.
    EXPECT_GE(took, 1100ms);
    EXPECT_LT(took, 2500ms);
}

TEST_F(ModuleClientTest, WaitsSetForTestsApplyToClientsMadeAfterwards) {
    ModuleClient::Waits waits;
    waits.connectPause = 5ms;
    waits.pollInterval = 1ms;
    waits.pollCount = 20;
    waits.settlePause = 600ms;
    // setWaits is static, so it affects every client constructed while it is in force.
    ModuleClient::setWaits(waits);
    ModuleClient shortened;
    // Restoring the defaults right after construction shows the waits are taken when the client is
    // made. It also keeps this change from reaching later tests.
    ModuleClient::setWaits({}); // the client keeps the waits it was made with
    shortened.setModule(record("127.0.0.1", std::to_string(module.port())));

    ModuleState state = stateWith({}, {1, 0, 0, 0, 0});
    int result = -1;
    const auto set = timed([&] { result = shortened.setOutputs(state); });
    EXPECT_EQ(result, 1);
    // The only wait that can add 600 ms to a prompt, confirmed set is the settle pause.
    EXPECT_GE(set, 600ms) << "the settle pause after a confirmed set";

    module.setBehaviour({Mode::Silent, Mode::Silent});
    const auto silent = timed([&] { result = shortened.readInputs(state); });
    EXPECT_EQ(result, 0);
    EXPECT_GE(silent, 25ms) << "20 polls of 1 ms after a 5 ms pause";
    EXPECT_LT(silent, 1000ms) << "not the module's own 1.1 s";

    // Made after the defaults were restored, this client waits the default time again.
    ModuleClient later;
    later.setModule(record("127.0.0.1", std::to_string(module.port())));
    const auto usual = timed([&] { result = later.readInputs(state); });
    EXPECT_EQ(result, 0);
    EXPECT_GE(usual, 1100ms) << "waits back to the module's own";
}

TEST_F(ModuleClientTest, NoModuleMarkerAndBadAddressesFailWithoutConnecting) {
    const struct {
        const char* address;
        const char* port;
    } cases[] = {{"0.0.0.0", "0"}, {"no.such.host.invalid", "2101"}, {"127.0.0.1", "abc"}};
    for (const auto& c : cases) {
        client.setModule(record(c.address, c.port));
        ModuleState state;
        int result = -1;
        const auto took = timed([&] { result = client.readInputs(state); });
        EXPECT_EQ(result, 0) << c.address;
        // Each case must fail before any connect is attempted, so it stays well under the 100 ms
        // bound and the simulator accepts nothing.
        EXPECT_LT(took, 100ms) << c.address << ": fails at once, before the connect pause";
    }
    EXPECT_EQ(module.stats().accepted, 0);
}

TEST_F(ModuleClientTest, OneConnectionPerExchangeAndNoneLeftOpen) {
    ModuleState state;
    for (int i = 0; i < 4; ++i) {
        // Odd values of i read inputs and even values set outputs, giving two of each and four
        // connections in all.
        ASSERT_EQ(i % 2 ? client.readInputs(state) : client.setOutputs(state), 1);
    }
    module.setBehaviour({Mode::Silent, Mode::Silent});
    EXPECT_EQ(client.readInputs(state), 0);
    module.setBehaviour({Mode::Normal, Mode::Normal});
    EXPECT_EQ(client.readOutputs(state), 1);
    // Waiting for the simulator to go idle makes sure the last connection has been closed before
    // the stats are read.
    EXPECT_TRUE(module.waitUntilIdle(2000ms)) << "the last connection was closed";
    const auto stats = module.stats();
    // The four loop exchanges, the silent read and the final read of outputs make six connections,
    // one each.
    EXPECT_EQ(stats.accepted, 6);
    EXPECT_EQ(stats.maxOpen, 1) << "each exchange's connection closed before the next opened";
}

TEST_F(ModuleClientTest, PortTextIsReadAsADecimalNumber) {
    // Leading spaces, a leading zero and trailing letters are all tolerated. A port of 40123, for
    // instance, becomes "  040123xyz" and is still read as 40123, not as an octal value.
    client.setModule(record("127.0.0.1", "  0" + std::to_string(module.port()) + "xyz"));
    ModuleState state;
    EXPECT_EQ(client.readInputs(state), 1);
}

namespace {

// A listening socket that never accepts, with its queue filled: a connect to
// it stays unanswered, as to a host that drops the first packet.
class FullListener {
public:
    FullListener() {
        listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listenFd, 0);
        // The bind asked for port 0, so getsockname is the only way to learn which port was bound.
        socklen_t len = sizeof a;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // Connections the queue holds; later ones get no answer at all.
        for (int& fd : fillers) {
            // Non-blocking, so a connect that the full queue leaves pending returns at once
            // instead of hanging the constructor.
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
    }
    ~FullListener() {
        for (const int fd : fillers) {
            ::close(fd);
        }
        ::close(listenFd);
    }
    // The object owns raw descriptors, and a copy would close them a second time.
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    int port = 0;

private:
    int listenFd = -1;
    std::array<int, 4> fillers{};
};

} // namespace

TEST_F(ModuleClientTest, EachFailureSaysWhy) {
    using Failure = ModuleClient::Failure;
    enum class Exchange { Read, Set };
    const struct {
        const char* what;
        Behaviour behaviour;
        Exchange exchange;
        Failure expected;
    } cases[] = {
        {"NAK to a read", {Mode::Nak, Mode::Normal}, Exchange::Read, Failure::Nak},
        {"NAK to a set", {Mode::Normal, Mode::Nak}, Exchange::Set, Failure::Nak},
        {"bad checksum on a read",
         {Mode::BadChecksum, Mode::Normal},
         Exchange::Read,
         Failure::BadChecksum},
        {"bad checksum on a set",
         {Mode::Normal, Mode::BadChecksum},
         Exchange::Set,
         Failure::BadChecksum},
        {"silent", {Mode::Silent, Mode::Silent}, Exchange::Read, Failure::NoAnswer},
        {"closes at once", {Mode::Close, Mode::Close}, Exchange::Read, Failure::Closed},
        {"closes mid-answer", {Mode::CloseMidFrame, Mode::Normal}, Exchange::Read, Failure::Closed},
        {"a read's own echo",
         {Mode::Normal, Mode::Normal, true},
         Exchange::Read,
         Failure::UnexpectedAnswer},
        {"confirms other outputs",
         {Mode::Normal, Mode::Stuck},
         Exchange::Set,
         Failure::NotConfirmed},
        {"success after failures", {Mode::Normal, Mode::Normal}, Exchange::Read, Failure::None},
    };
    // With inputs at 0x0D, a read that wrongly ends at the data byte would be reported as the
    // wrong failure.
    module.setInputs(0x0D); // a CR-valued data byte ends no frame and is no bad checksum
    for (const auto& c : cases) {
        module.setBehaviour(c.behaviour);
        // Resetting to 0x00 means a Stuck set confirms 0x00 against the requested 0x01, a
        // mismatch.
        module.setOutputs(0x00);
        ModuleState state = stateWith({}, {1, 0, 0, 0, 0});
        const int result =
            c.exchange == Exchange::Read ? client.readInputs(state) : client.setOutputs(state);
        // The last case succeeds after nine failures, so lastFailure must go back to None rather
        // than keep the previous failure.
        EXPECT_EQ(result, c.expected == Failure::None ? 1 : 0) << c.what;
        EXPECT_EQ(client.lastFailure(), c.expected)
            << c.what << ": " << ModuleClient::describe(client.lastFailure());
    }
}

TEST_F(ModuleClientTest, ConnectionFailuresSayWhy) {
    using Failure = ModuleClient::Failure;
    FullListener full;
    int closedPort = 0;
    {
        // The simulator is destroyed at the end of this block, so its port is likely to refuse
        // connections afterwards.
        KavrelSimulator gone; // a port that was in use a moment ago and is closed now
        ASSERT_TRUE(gone.start("127.0.0.1", 0, nullptr));
        closedPort = gone.port();
    }
    const struct {
        const char* what;
        std::string address;
        std::string port;
        Failure expected;
    } cases[] = {
        {"nothing listens", "127.0.0.1", std::to_string(closedPort), Failure::Refused},
        {"the connect is never answered", "127.0.0.1", std::to_string(full.port),
         Failure::ConnectTimedOut},
        {"a name that does not resolve", "no.such.host.invalid", "2101", Failure::NoAddress},
        {"the no-module marker", "0.0.0.0", "0", Failure::NoAddress},
    };
    for (const auto& c : cases) {
        client.setModule(record(c.address, c.port));
        ModuleState state;
        // A failure to connect happens before any frame is sent, so a read and a set report the
        // same cause.
        EXPECT_EQ(client.readInputs(state), 0) << c.what;
        EXPECT_EQ(client.lastFailure(), c.expected)
            << c.what << ": " << ModuleClient::describe(client.lastFailure());
        EXPECT_EQ(client.setOutputs(state), 0) << c.what;
        EXPECT_EQ(client.lastFailure(), c.expected) << c.what << " (set)";
    }
}
