#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// While it lives, the given signals do not end the program: each one that
// arrives is noted and makes native() ready, so a wait can watch it beside
// its other waitables (common::waitForAny), or a loop can take the signals
// one at a time with next(). No work is done in the handler itself.
//
// Off Windows the signals arrive as bytes on a pipe. On Windows the console's
// control events stand in for them: Ctrl-C and Ctrl-Break arrive as SIGINT,
// closing the console window, logging off and shutting down as SIGTERM.
//
// A signal taken `Once` goes back to its default action after its first
// arrival: if stopping ever hangs, a second Ctrl-C still ends the program.
// One SignalPipe at a time in a process.
class SignalPipe {
public:
    enum class Repeat { Once, Always };
    struct Taken {
        int signal;
        Repeat repeat = Repeat::Once;
    };

    // Takes the signals over; valid() tells whether that worked (it fails
    // only when the process has no descriptors or handlers to spare).
    explicit SignalPipe(std::vector<Taken> signals);
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;
    ~SignalPipe();

    bool valid() const;
    // Ready once a signal has arrived: the pipe's reading descriptor, or on
    // Windows an event's HANDLE value.
    std::intptr_t native() const;
    // Takes the next signal that arrived, waiting up to `time` for one (no
    // time: as long as it takes); nothing when none came.
    std::optional<int> next(std::optional<std::chrono::milliseconds> time) const;

private:
    struct State;
    std::unique_ptr<State> state;
};
