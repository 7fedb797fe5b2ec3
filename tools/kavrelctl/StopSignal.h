#pragma once

#include "common/SignalPipe.h"

#include <chrono>
#include <csignal>

// While it lives, SIGINT (Ctrl-C) and SIGTERM do not end the program but are
// noted, so that a loop can end cleanly: a wait with waitFor() returns early.
// A second signal of the same kind ends the program as usual. One at a time.
class StopSignal {
public:
    // Throws std::runtime_error when the signals cannot be taken over.
    StopSignal() : pipe({SIGINT, SIGTERM}, SA_RESTART) {}

    // Waits up to `time`; true as soon as a stop was asked for (also before).
    bool waitFor(std::chrono::milliseconds time) const;
    bool requested() const { return waitFor(std::chrono::milliseconds(0)); }

private:
    SignalPipe pipe;
};
