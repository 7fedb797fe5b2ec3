#pragma once

#include "FileDescriptor.h"

#include <csignal>

// While it lives, Ctrl-C (SIGINT) does not end the program but makes fd()
// readable, so a wait can watch it beside its other descriptors. A second
// Ctrl-C ends the program as usual. One at a time.
class InterruptSignal {
public:
    // Throws std::runtime_error when the signal cannot be taken over.
    InterruptSignal();
    InterruptSignal(const InterruptSignal&) = delete;
    InterruptSignal& operator=(const InterruptSignal&) = delete;
    ~InterruptSignal();

    int fd() const { return readEnd_.get(); }

private:
    FileDescriptor readEnd_;
    FileDescriptor writeEnd_;
    struct sigaction previous_ {};
};
