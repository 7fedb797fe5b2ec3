#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <utility>
#include <vector>

#include "common/FileDescriptor.h"

// POSIX only: signals as bytes on a pipe. The Windows side of the tools takes
// console control events instead.
//
// While it lives, the given signals do not end the program: each one that
// arrives puts its number on a pipe, so a wait can watch descriptor() beside
// its other descriptors, or a loop can take the signals one at a time with
// next(). No work is done in the handler itself.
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

    bool valid() const { return reader.valid() && !previous.empty(); }
    // Readable once a signal has arrived.
    int descriptor() const { return reader.get(); }
    // Takes the next signal that arrived, waiting up to `time` for one (no
    // time: as long as it takes); nothing when none came.
    std::optional<int> next(std::optional<std::chrono::milliseconds> time) const;

private:
    static void onSignal(int signal);
    void restore();

    static inline std::atomic<int> handlerWriter{-1};
    FileDescriptor reader;
    FileDescriptor writer;
    std::vector<std::pair<int, struct sigaction>> previous;
};
