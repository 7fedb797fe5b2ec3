/*
 * Drives PollCycle by hand with a wait that does not sleep. pollEnded reports each poll as
 * Answered, Failed or Lost, and failures in a row count toward kFailLimit. Any success, whether a
 * poll or answered(), resets that count, and stopWhenLost decides whether a loss stops the cycle.
 * Further tests cover start, toggle and stop, when outputsDue asks for an output read, the settle
 * wait, and how timerPeriod turns the poll-period text into milliseconds.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "manager/link/PollCycle.h"

using kavrel::PollCycle;
using namespace std::chrono_literals;
using Outcome = PollCycle::Outcome;

namespace {

// Takes the requested wait but returns at once, so no test pauses.
void noWait(std::chrono::milliseconds) {}

// Polls of a started cycle, each one that succeeded ('o') or failed ('x'),
// what each meant, and where the cycle stands at the end.
struct PollCase {
    const char* name;
    bool stopWhenLost;
    std::string polls;
    std::string outcomes; // 'a' answered, 'f' failed, 'L' lost
    bool runningAtEnd;
    int failedAtEnd;
};

class PollTest : public ::testing::TestWithParam<PollCase> {};

// The countdown is checked against max(kFailLimit - failed, 0): seven failures with stopWhenLost
// false leave failedInARow at 7 and the countdown at 0, not negative.
TEST_P(PollTest, FailuresInARowLoseTheModuleAndASuccessForgivesThem) {
    const PollCase& c = GetParam();
    PollCycle cycle({.outputsEvery = 0, .stopWhenLost = c.stopWhenLost}, noWait);
    cycle.start();
    std::string outcomes;
    for (char poll : c.polls) {
        // 'o' marks a poll that succeeded; any other character is a failure.
        switch (cycle.pollEnded(poll == 'o')) {
        case Outcome::Answered:
            outcomes += 'a';
            break;
        case Outcome::Failed:
            outcomes += 'f';
            break;
        case Outcome::Lost:
            outcomes += 'L';
            break;
        }
    }
    EXPECT_EQ(outcomes, c.outcomes);
    EXPECT_EQ(cycle.running(), c.runningAtEnd);
    EXPECT_EQ(cycle.failedInARow(), c.failedAtEnd);
    EXPECT_EQ(cycle.failCountdown(), std::max(PollCycle::kFailLimit - c.failedAtEnd, 0));
}

INSTANTIATE_TEST_SUITE_P(
    PollCycle, PollTest,
    ::testing::Values(
        PollCase{"answers", true, "ooo", "aaa", true, 0},
        PollCase{"four failures keep polling", true, "xxxx", "ffff", true, 4},
        PollCase{"the fifth failure stops", true, "xxxxx", "ffffL", false, 5},
        PollCase{"a success refills the allowance", true, "xxxxoxxxx", "ffffaffff", true, 4},
        PollCase{"the allowance is five in a row, not in all", true, "xxoxxoxxxxx", "ffaffaffffL",
                 false, 5},
        // The bridge and `kavrelctl watch --keep-going` poll on.
        PollCase{"polling on, the module is lost once", false, "xxxxxxx", "ffffLff", true, 7},
        PollCase{"polling on, an answer after the loss", false, "xxxxxoxxxxx", "ffffLaffffL", true,
                 5}),
    [](const ::testing::TestParamInfo<PollCase>& param) {
        // Parameter names may hold only letters, digits and underscores, so every other character
        // becomes '_'; the cast keeps isalnum defined for negative char values.
        std::string name;
        for (char ch : std::string(param.param.name)) {
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

TEST(PollCycle, StartPauseResumeAndStop) {
    PollCycle cycle({}, noWait);
    EXPECT_FALSE(cycle.running()) << "nothing polls before a module is chosen";
    cycle.start();
    EXPECT_TRUE(cycle.running());
    cycle.pollEnded(false);
    EXPECT_FALSE(cycle.toggle()) << "the picture pauses a running cycle";
    EXPECT_TRUE(cycle.toggle()) << "and resumes a paused one";
    // One failure happened before the pause, and kFailLimit - 1 = 4, so the pause neither added
    // nor removed one.
    EXPECT_EQ(cycle.failCountdown(), 4) << "a pause forgives no failure";
    cycle.stop();
    EXPECT_FALSE(cycle.running());
    cycle.start();
    EXPECT_EQ(cycle.failCountdown(), PollCycle::kFailLimit) << "a new module starts afresh";
}

TEST(PollCycle, AnotherExchangeThatSucceededForgivesTheFailures) {
    PollCycle cycle({.outputsEvery = 10, .stopWhenLost = false}, noWait);
    cycle.start();
    for (int i = 0; i < 4; ++i) {
        cycle.pollEnded(false);
    }
    // answered() resets the count like a successful poll, so the next four failures stay Failed
    // and only the fifth is Lost.
    cycle.answered();
    EXPECT_EQ(cycle.failedInARow(), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cycle.pollEnded(false), Outcome::Failed);
    }
    EXPECT_EQ(cycle.pollEnded(false), Outcome::Lost) << "five failures in a row after the switch";
}

// Which polls read the outputs: 'O' where the poll reads them; in `polls`,
// 'o' a poll whose reads succeeded, 'i' one whose inputs were read but not
// its outputs, 'x' one that failed at its inputs, 's' a switch between polls
// that read the outputs.
struct OutputsCase {
    const char* name;
    int every;
    std::string polls;
    std::string reads;
};

TEST(PollCycle, OutputsAtTheFirstPollAndEveryNthOne) {
    // In "due until read" the fourth poll is due, three polls after the first read; the 'x' and
    // 'i' polls read nothing, so polls five and six are still due, and the read at poll six starts
    // a new count of three.
    const OutputsCase cases[] = {
        {"every tenth", 10, std::string(21, 'o'), "O.........O.........O"},
        {"never", 0, std::string(12, 'o'), "............"},
        {"every third", 3, "ooooooo", "O..O..O"},
        {"due until read", 3, "oooxiooo", "O..OOO.."},
        {"a switch reads them too", 3, "oosoooo", "O.-...O"},
        {"a failed first poll", 10, "xxoo", "OOO."},
    };
    for (const OutputsCase& c : cases) {
        PollCycle cycle({.outputsEvery = c.every, .stopWhenLost = false}, noWait);
        cycle.start();
        std::string reads;
        for (const char poll : c.polls) {
            if (poll == 's') {
                cycle.outputsRead();
                reads += '-';
                continue;
            }
            const bool due = cycle.outputsDue();
            reads += due ? 'O' : '.';
            // Only a due poll that succeeded marks the outputs read; a failed or inputs-only poll
            // leaves them due.
            if (due && poll == 'o') {
                cycle.outputsRead();
            }
            cycle.pollEnded(poll != 'x');
        }
        EXPECT_EQ(reads, c.reads) << c.name;
    }
    // A restart after a read must make the next poll read the outputs again.
    PollCycle restarted({.outputsEvery = 10, .stopWhenLost = true}, noWait);
    restarted.start();
    restarted.outputsRead();
    restarted.pollEnded(true);
    restarted.start();
    EXPECT_TRUE(restarted.outputsDue()) << "a new start reads the outputs first";
}

TEST(PollCycle, SettleWaitsThePauseTheModuleNeeds) {
    std::vector<std::chrono::milliseconds> waits;
    PollCycle cycle({}, [&](std::chrono::milliseconds d) { waits.push_back(d); });
    // Each settle hands 200 ms to the wait it was given, the same on every call.
    cycle.settle();
    cycle.settle();
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{200ms, 200ms}));
}

TEST(PollCycle, TimerPeriodFromThePollPeriodText) {
    struct Case {
        const char* text;
        int period;
    };
    // Per the table, texts below 10, including empty and zero, give 10, and a negative text gives
    // 0x7FFFFFFF.
    const Case cases[] = {
        {"500", 500}, {"5000", 5000}, {"10", 10},         {"9", 10},
        {"0", 10},    {"", 10},       {"-1", 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PollCycle::timerPeriod(c.text), c.period) << '"' << c.text << '"';
    }
}

} // namespace
