/*
 * Tests `PollCycle` in four parts: a table of failed and successful reads against the failure
 * allowance and the timer decision; start, pause, resume and stop; `settle`, which hands its pause
 * to a wait function injected at construction; and `timerPeriod`, which turns poll-period text
 * into a timer period. Most tests pass a wait function that does nothing, so no test ever sleeps.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "manager/console/PollCycle.h"

using kavrel::PollCycle;
using namespace std::chrono_literals;
using Next = PollCycle::Next;

namespace {

// Ticks of a started cycle, each a read that succeeded ('o') or failed ('x'),
// and what the timer must do after each and at the end.
struct TickCase {
    // Used for the test's name once it is made alphanumeric.
    const char* name;
    // One character per tick: 'o' is a read that succeeded, any other character a read that
    // failed.
    std::string reads;
    std::vector<Next> after;
    bool runningAtEnd;
    // Failures still allowed. The "answers" row shows it starts at 5, and each failure takes one
    // away.
    int countdownAtEnd;
};

class TickTest : public ::testing::TestWithParam<TickCase> {};

// Worked example for "xxxxoxxxx": four failures take the countdown from 5 to 1. The success
// refills it to 5, and four more failures leave it at 1, so every tick returns Rearm and the cycle
// still runs.
TEST_P(TickTest, FailuresInARowStopTheCycleAndASuccessForgivesThem) {
    const TickCase& c = GetParam();
    PollCycle cycle([](std::chrono::milliseconds) {});
    cycle.start();
    std::vector<Next> after;
    for (char read : c.reads) {
        after.push_back(cycle.tick(read == 'o'));
    }
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(cycle.running(), c.runningAtEnd);
    EXPECT_EQ(cycle.failCountdown(), c.countdownAtEnd);
}

constexpr Next kR = Next::Rearm; // short, so that a table row reads as the ticks do
constexpr Next kS = Next::Stop;

INSTANTIATE_TEST_SUITE_P(
    PollCycle, TickTest,
    ::testing::Values(TickCase{"answers", "ooo", {kR, kR, kR}, true, 5},
                      TickCase{"four failures keep polling", "xxxx", {kR, kR, kR, kR}, true, 1},
                      TickCase{"the fifth failure stops", "xxxxx", {kR, kR, kR, kR, kS}, false, 0},
                      TickCase{"a success refills the allowance",
                               "xxxxoxxxx",
                               {kR, kR, kR, kR, kR, kR, kR, kR, kR},
                               true,
                               1},
                      TickCase{"the allowance is five in a row, not in all",
                               "xxoxxoxxxxx",
                               {kR, kR, kR, kR, kR, kR, kR, kR, kR, kR, kS},
                               false,
                               0}),
    [](const ::testing::TestParamInfo<TickCase>& param) {
        // Test names may hold only letters, digits and '_', so spaces and commas become '_'. The
        // names in the table stay distinct after this.
        std::string name;
        for (char ch : std::string(param.param.name)) {
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

// The single `tick(false)` leaves the countdown at 4. `toggle` returns whether the cycle runs
// afterwards.
TEST(PollCycle, StartPauseResumeAndStop) {
    PollCycle cycle([](std::chrono::milliseconds) {});
    EXPECT_FALSE(cycle.running()) << "nothing polls before a module is chosen";
    cycle.start();
    EXPECT_TRUE(cycle.running());
    cycle.tick(false);
    EXPECT_FALSE(cycle.toggle()) << "the picture pauses a running cycle";
    EXPECT_TRUE(cycle.toggle()) << "and resumes a paused one";
    EXPECT_EQ(cycle.failCountdown(), 4) << "a pause forgives no failure";
    cycle.stop();
    EXPECT_FALSE(cycle.running());
    cycle.start();
    EXPECT_EQ(cycle.failCountdown(), PollCycle::kFailLimit) << "a new module starts afresh";
}

// Both calls pass the same 200 ms, so consecutive settles do not add up or grow.
TEST(PollCycle, SettleWaitsThePauseTheModuleNeeds) {
    std::vector<std::chrono::milliseconds> waits;
    PollCycle cycle([&](std::chrono::milliseconds d) { waits.push_back(d); });
    cycle.settle();
    cycle.settle();
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{200ms, 200ms}));
}

// Periods below 10, zero and empty text all give 10; "-1" gives 0x7FFFFFFF.
TEST(PollCycle, TimerPeriodFromThePollPeriodText) {
    struct Case {
        const char* text;
        int period;
    };
    const Case cases[] = {
        {"500", 500}, {"5000", 5000}, {"10", 10},         {"9", 10},
        {"0", 10},    {"", 10},       {"-1", 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PollCycle::timerPeriod(c.text), c.period) << '"' << c.text << '"';
    }
}

} // namespace
