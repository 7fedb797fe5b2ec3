#include "InterruptSignal.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace {

std::atomic<int> gWriteEnd{-1};

// Runs on whichever thread the signal lands on, the library's included: it
// only writes one byte, which is safe in a signal handler.
void onInterrupt(int /*signal*/) {
    const int savedErrno = errno;
    const int fd = gWriteEnd.load();
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

InterruptSignal::InterruptSignal() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("cannot watch for Ctrl-C");
    }
    readEnd_ = FileDescriptor(ends[0]);
    writeEnd_ = FileDescriptor(ends[1]);
    gWriteEnd.store(writeEnd_.get());

    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Back to the default after the first one: if stopping ever hangs, a
    // second Ctrl-C still ends the program.
    action.sa_flags = SA_RESETHAND;
    if (::sigaction(SIGINT, &action, &previous_) != 0) {
        gWriteEnd.store(-1);
        throw std::runtime_error("cannot watch for Ctrl-C");
    }
}

InterruptSignal::~InterruptSignal() {
    ::sigaction(SIGINT, &previous_, nullptr);
    gWriteEnd.store(-1);
}
