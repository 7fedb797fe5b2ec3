#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace kavrel {

// The one polling policy for a module, which the console, `kavrelctl watch`
// and the bridge all follow, each with its own timing: whether the cycle
// runs, which polls also read the outputs, and when the module counts as
// lost. The cycle decides; its owner does the exchanges and shows the result.
class PollCycle {
public:
    using Wait = std::function<void(std::chrono::milliseconds)>;

    // Failed polls in a row after which the module counts as lost.
    static constexpr int kFailLimit = 5;
    // Polls between two reads of the outputs, for the programs that read
    // them while polling (the console reads them only when a module is
    // chosen and before a switch).
    static constexpr int kOutputsEvery = 10;
    // The module takes this long between two exchanges.
    static constexpr std::chrono::milliseconds kSettle{200};

    struct Policy {
        // The first poll and then every Nth one also read the outputs, and
        // so does every poll after one whose outputs could not be read;
        // 0: polls read the inputs only.
        int outputsEvery = 0;
        // Whether the cycle stops when the module is lost, or polls on.
        bool stopWhenLost = true;
    };

    // What a poll's outcome means.
    enum class Outcome {
        Answered, // the module answered; the failures before are forgiven
        Failed,   // a failure, but the module is not (newly) lost
        Lost,     // the kFailLimit-th failure in a row: the module is lost
    };

    PollCycle() = default;
    // `wait` stands in for the real pause (tests record it instead).
    explicit PollCycle(Policy policy, Wait waitFunction = sleep)
        : rules(policy), wait(std::move(waitFunction)) {}

    // A module was chosen: the cycle runs, no failure counted, and the first
    // poll reads the outputs (where the policy reads them).
    void start();
    // No module, or something else took over: the cycle stops.
    void stop() { runs = false; }
    // Pauses a running cycle, resumes a paused one; whether it runs now.
    // A pause forgives no failure.
    bool toggle();
    bool running() const { return runs; }

    // Whether the poll about to run reads the outputs as well.
    bool outputsDue() const;
    // The outputs were read, by a poll or by another exchange (a switch).
    void outputsRead() {
        outputsKnown = true;
        pollsSinceOutputs = 0;
    }
    // The end of one poll; stops the cycle when the module is lost and the
    // policy says so.
    Outcome pollEnded(bool succeeded);
    // Another exchange with the module (a switch) succeeded: as a poll's
    // success, the failures so far are forgiven.
    void answered() { failures = 0; }

    // Failed polls in a row so far (on past kFailLimit where the cycle polls on).
    int failedInARow() const { return failures; }
    // Failed polls still allowed before the module counts as lost.
    int failCountdown() const { return failures < kFailLimit ? kFailLimit - failures : 0; }

    // Waits the pause the module needs before the next exchange.
    void settle() const { wait(kSettle); }

    // The period of a timer armed with a record's poll period text, as a
    // window timer takes it: below 10 ms it runs at 10 ms, and a text that
    // reads as negative gives the longest period.
    static int timerPeriod(const std::string& text);

private:
    static void sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

    Policy rules;
    Wait wait = sleep;
    bool runs = false;
    int failures = 0;
    bool outputsKnown = false;
    int pollsSinceOutputs = 0;
};

} // namespace kavrel
