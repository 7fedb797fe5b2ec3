#pragma once

#include "common/SignalPipe.h"

#include <csignal>

// While it lives, Ctrl-C (SIGINT) does not end the program but makes fd()
// readable, so a wait can watch it beside its other descriptors. A second
// Ctrl-C ends the program as usual. One at a time.
class InterruptSignal {
public:
    // Throws std::runtime_error when the signal cannot be taken over.
    InterruptSignal() : pipe({SIGINT}) {}

    int fd() const { return pipe.descriptor(); }

private:
    SignalPipe pipe;
};
