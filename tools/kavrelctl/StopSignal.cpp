#include "StopSignal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace {

std::atomic<int> gWriteEnd{-1};

// Runs on whichever thread the signal lands on (the link's receive thread
// included): it only writes one byte, which is safe in a signal handler.
void onStop(int) {
    const int savedErrno = errno;
    const int fd = gWriteEnd.load();
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

StopSignal::StopSignal() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("cannot watch for Ctrl-C");
    }
    readEnd = ends[0];
    writeEnd = ends[1];
    gWriteEnd.store(writeEnd);
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    // Back to the default after the first one: if ending ever hangs, a second
    // Ctrl-C still ends the program.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    if (::sigaction(SIGINT, &action, &previousInterrupt) != 0 ||
        ::sigaction(SIGTERM, &action, &previousTerminate) != 0) {
        gWriteEnd.store(-1);
        ::close(readEnd);
        ::close(writeEnd);
        throw std::runtime_error("cannot watch for Ctrl-C");
    }
}

StopSignal::~StopSignal() {
    ::sigaction(SIGINT, &previousInterrupt, nullptr);
    ::sigaction(SIGTERM, &previousTerminate, nullptr);
    gWriteEnd.store(-1);
    ::close(readEnd);
    ::close(writeEnd);
}

bool StopSignal::waitFor(std::chrono::milliseconds time) const {
    const auto end = std::chrono::steady_clock::now() + time;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd p{readEnd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}
