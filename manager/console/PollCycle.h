#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace kavrel {

// The console's polling cycle without its window: whether it runs, how many
// failed reads it still takes, the timer's period, and the pause the module
// needs between two exchanges. The console shows what it decides.
class PollCycle {
public:
    using Wait = std::function<void(std::chrono::milliseconds)>;

    // Failed reads in a row after which the module counts as gone.
    static constexpr int kFailLimit = 5;
    // The module takes this long between two exchanges.
    static constexpr std::chrono::milliseconds kSettle{200};

    // What the poll timer does after a tick.
    enum class Next { Rearm, Stop };

    PollCycle() = default;
    // `wait` stands in for the real pause (tests record it instead).
    explicit PollCycle(Wait waitFunction) : wait(std::move(waitFunction)) {}

    // A module was chosen: the cycle runs with its whole allowance of failures.
    void start();
    // No module, or a module dialog took over: the cycle stops.
    void stop() { isRunning = false; }
    // The start/stop picture: pauses a running cycle, resumes a paused one.
    // Returns whether it runs now.
    bool toggle();
    // One tick's read: a success refills the allowance; the last allowed
    // failure stops the cycle.
    Next tick(bool readSucceeded);
    // Waits the pause the module needs before the next exchange.
    void settle() const { wait(kSettle); }

    bool running() const { return isRunning; }
    int failCountdown() const { return countdown; }

    // The timer period for a record's poll period text: below 10 ms it runs at
    // 10 ms, and a text that reads as negative gives the longest period.
    static int timerPeriod(const std::string& text);

private:
    Wait wait = [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); };
    bool isRunning = false;
    int countdown = 0;
};

} // namespace kavrel
