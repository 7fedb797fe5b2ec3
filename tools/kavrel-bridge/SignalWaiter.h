#pragma once

#include <csignal>

namespace kavrel::bridge {

// Takes SIGHUP, SIGTERM and SIGINT away from asynchronous delivery (for this
// thread and every thread started after it) and hands them over one at a time
// through a signalfd, so that no work is ever done in a signal handler.
class SignalWaiter {
public:
    SignalWaiter();
    SignalWaiter(const SignalWaiter&) = delete;
    SignalWaiter& operator=(const SignalWaiter&) = delete;
    ~SignalWaiter();

    bool valid() const { return fd >= 0; }
    // Blocks until one of the signals arrives and returns its number.
    int next();

private:
    sigset_t signals{};
    int fd = -1;
};

} // namespace kavrel::bridge
