// Modules that misbehave on the wire: every exchange still ends within its
// bound, leaves no connection open, and the next exchange with a healthy
// module works.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "manager/link/ModuleClient.h"
#include "manager/link/ModuleFrames.h"
#include "tools/kavrel-sim/KavrelSimulator.h"

using kavrel::channelValues;
using kavrel::ModuleClient;
using kavrel::ModuleRecord;
using kavrel::ModuleState;
using kavrel::sim::Behaviour;
using kavrel::sim::KavrelSimulator;
using kavrel::sim::Mode;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The exchanges' documented bounds: 100 ms connect pause and 100 polls of
// 10 ms, plus 300 ms after a confirmed set. The slack covers sleeps that
// overrun on a loaded machine; the figures measured go to the reliability
// notes.
constexpr auto kReadBound = 1100ms;
// Read bound worked out: 100 ms connect pause plus 100 polls of 10 ms gives 1100 ms, and a
// confirmed set adds its 300 ms for 1400 ms.
constexpr auto kConfirmedSetBound = 1400ms;
constexpr auto kSchedulingSlack = 600ms;

// The three client calls under test; run() maps each one to its client method and nameOf() labels
// it in failure messages.
enum class Exchange { ReadInputs, ReadOutputs, SetOutputs };
constexpr std::array kExchanges{Exchange::ReadInputs, Exchange::ReadOutputs, Exchange::SetOutputs};

const char* nameOf(Exchange e) {
    switch (e) {
    case Exchange::ReadInputs:
        return "read inputs";
    case Exchange::ReadOutputs:
        return "read outputs";
    case Exchange::SetOutputs:
        return "set outputs";
    }
    // Only reached for a value outside the enum, which the switch does not cover.
    return "?";
}

struct Fault {
    const char* name;
    Behaviour behaviour;
    // Decides what the test expects: result 1 and written state when true, result 0 and untouched
    // state when false.
    bool stillAnswers; // a slow module still gets its answer in within the polls
};

const Fault kFaults[] = {
    {"closes mid-frame", {Mode::CloseMidFrame, Mode::CloseMidFrame}, false},
    {"floods 1 MB of garbage", {Mode::Flood, Mode::Flood, false, 0ms, 1 << 20}, false},
    {"answers one byte every 50 ms", {Mode::Normal, Mode::Normal, false, 50ms}, true},
    {"accepts and never answers", {Mode::Silent, Mode::Silent}, false},
};

// Each test gets its own simulator on the loopback address, and the client is pointed at it before
// any exchange.
class ModuleFaults : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // Port 0 is passed to start, so the record below takes whatever port the simulator then
        // reports.
        ASSERT_TRUE(module.start("127.0.0.1", 0, &error)) << error;
        ModuleRecord record;
        record.setName("faulty");
        record.setIpAddress("127.0.0.1");
        record.setTcpPort(std::to_string(module.port()));
        client.setModule(record);
    }

    // Returns the client call's result unchanged, so the test can compare it against 1 or 0.
    int run(Exchange e, ModuleState& state) {
        switch (e) {
        case Exchange::ReadInputs:
            return client.readInputs(state);
        case Exchange::ReadOutputs:
            return client.readOutputs(state);
        case Exchange::SetOutputs:
            return client.setOutputs(state);
        }
        return -1;
    }

    KavrelSimulator module;
    ModuleClient client;
};

TEST_F(ModuleFaults, EveryExchangeEndsInTimeAndTheNextOneWorks) {
    constexpr int kRounds = 2;
    const std::array<int, 5> untouchedInputs{1, 0, 0, 0, 1};
    // Keyed by fault and exchange name, so across both rounds only the slower run of each case is
    // kept for the report.
    std::map<std::string, Clock::duration> longest;
    int exchanges = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const Fault& fault : kFaults) {
            for (const Exchange e : kExchanges) {
                const std::string what = std::string(fault.name) + ", " + nameOf(e);
                // The values shift with the round, so a stale answer left over from round 0 cannot
                // pass in round 1 (inputs 0x03, then 0x04).
                const std::uint8_t inputs = static_cast<std::uint8_t>(0x03 + round);
                const std::uint8_t outputs = static_cast<std::uint8_t>(0x0C + round);
                const std::uint8_t wanted = static_cast<std::uint8_t>(0x11 + round);
                module.setInputs(inputs);
                module.setOutputs(outputs);
                module.setBehaviour(fault.behaviour);

                ModuleState state;
                // Seeded with values that no exchange should produce, so the test can tell whether
                // the client wrote into the state.
                state.inputs = untouchedInputs;
                state.outputs = channelValues(wanted);
                const auto start = Clock::now();
                const int result = run(e, state);
                const auto took = Clock::now() - start;
                ++exchanges;
                longest[what] = std::max(longest[what], took);

                // Only a set that the module answers pays the extra 300 ms; a failed set is held
                // to the read bound.
                const bool confirmedSet = fault.stillAnswers && e == Exchange::SetOutputs;
                EXPECT_EQ(result, fault.stillAnswers ? 1 : 0) << what;
                EXPECT_LE(took, (confirmedSet ? kConfirmedSetBound : kReadBound) + kSchedulingSlack)
                    << what;
                if (fault.stillAnswers) {
                    // Even with a slow module, only a read of inputs may change the inputs; the
                    // outputs must hold the module's outputs after a read, or the wanted value
                    // otherwise.
                    EXPECT_EQ(state.inputs,
                              e == Exchange::ReadInputs ? channelValues(inputs) : untouchedInputs)
                        << what;
                    EXPECT_EQ(state.outputs,
                              channelValues(e == Exchange::ReadOutputs ? outputs : wanted))
                        << what;
                } else {
                    // A failed exchange must leave the caller's state exactly as it was passed in.
                    EXPECT_EQ(state.inputs, untouchedInputs) << what << ": state untouched";
                    EXPECT_EQ(state.outputs, channelValues(wanted)) << what << ": state untouched";
                }
                // The client closes its end on every way out.
                EXPECT_TRUE(module.waitUntilIdle(2s)) << what << ": connection left open";

                // The next exchange, with the module healthy again, works.
                module.setBehaviour(Behaviour{});
                // Flipping the low five bits (0x03 becomes 0x1C in round 0) makes a late answer
                // from the faulty exchange fail the comparison below.
                module.setInputs(static_cast<std::uint8_t>(inputs ^ 0x1F));
                ModuleState next;
                EXPECT_EQ(client.readInputs(next), 1) << "after " << what;
                EXPECT_EQ(next.inputs, channelValues(static_cast<std::uint8_t>(inputs ^ 0x1F)))
                    << "after " << what;
                ++exchanges;
            }
        }
    }
    // Each pass of the inner loop makes one faulty and one healthy exchange, so half the count is
    // faulty: 2 rounds × 4 faults × 3 exchanges gives 48 exchanges, 24 of them faulty.
    std::printf("%d exchanges (%d with a faulty module); longest per case:\n", exchanges,
                exchanges / 2);
    for (const auto& [what, took] : longest) {
        std::printf("  %-50s %5lld ms\n", what.c_str(),
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    }
    EXPECT_TRUE(module.waitUntilIdle(2s));
    // Over all exchanges, faulty ones included, the simulator must never have seen two connections
    // open at once.
    EXPECT_LE(module.stats().maxOpen, 1) << "one connection at a time";
}

} // namespace
