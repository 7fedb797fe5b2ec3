/*
 * Blocks SIGHUP, SIGTERM and SIGINT for the calling thread and reads them one siginfo record at a
 * time from a signalfd; if the mask or signalfd fails, fd stays -1 and valid() is false.
 */
#include "tools/kavrel-bridge/SignalWaiter.h"

#include <cerrno>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace kavrel::bridge {

SignalWaiter::SignalWaiter() {
    sigemptyset(&signals);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) == 0) {
        fd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    }
}

SignalWaiter::~SignalWaiter() {
    if (fd >= 0) {
        ::close(fd);
    }
}

int SignalWaiter::next() {
    for (;;) {
        signalfd_siginfo info{};
        const ssize_t n = ::read(fd, &info, sizeof info);
        if (n == static_cast<ssize_t>(sizeof info)) {
            return static_cast<int>(info.ssi_signo);
        }
        // A read failure other than EINTR is reported as SIGTERM, so the caller stops.
        if (n < 0 && errno != EINTR) {
            return SIGTERM;
        }
    }
}

} // namespace kavrel::bridge
