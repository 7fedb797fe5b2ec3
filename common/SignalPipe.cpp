/*
 * Signals reach the program as one-byte numbers that the handler writes into a non-blocking pipe,
 * and next() reads them back one at a time. The handler finds the write end through handlerWriter,
 * and restore() puts each earlier action back and withdraws that descriptor.
 */
#include "common/SignalPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

SignalPipe::SignalPipe(std::vector<Taken> signals) {
    int ends[2];
    // On failure nothing is installed and both ends stay invalid.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    reader = FileDescriptor(ends[0]);
    writer = FileDescriptor(ends[1]);
    handlerWriter.store(writer.get());
    for (const Taken& taken : signals) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // Restarted calls: a signal never makes another thread's read fail.
        action.sa_flags = SA_RESTART | (taken.repeat == Repeat::Once ? SA_RESETHAND : 0);
        struct sigaction before {};
        // A refused signal undoes every install made so far, so the program keeps its earlier
        // actions.
        if (::sigaction(taken.signal, &action, &before) != 0) {
            restore();
            return;
        }
        previous.emplace_back(taken.signal, before);
    }
}

SignalPipe::~SignalPipe() {
    restore();
}

std::optional<int> SignalPipe::next(std::optional<std::chrono::milliseconds> time) const {
    using Clock = std::chrono::steady_clock;
    const auto end = time ? std::optional(Clock::now() + *time) : std::nullopt;
    for (;;) {
        unsigned char number = 0;
        if (::read(reader.get(), &number, 1) == 1) {
            return number;
        }
        int timeout = -1;
        if (end) {
            // The wait is rounded up so poll never wakes just before the deadline, and a deadline
            // already passed gives 0, one last look. With 250 ms asked and 100 ms gone, poll waits
            // 150.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*end - Clock::now());
            timeout = static_cast<int>(std::max<long long>(left.count(), 0));
        }
        pollfd p{reader.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, timeout);
        if (ready == 0 || (ready < 0 && errno != EINTR)) {
            return std::nullopt;
        }
    }
}

// Runs on whichever thread the signal lands on (a library's or a link's
// thread included): it only writes one byte, which is safe in a handler.
void SignalPipe::onSignal(int signal) {
    // The write may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const int fd = handlerWriter.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void SignalPipe::restore() {
    for (const auto& [signal, before] : previous) {
        ::sigaction(signal, &before, nullptr);
    }
    // It is emptied so that a second call changes nothing.
    previous.clear();
    handlerWriter.store(-1);
}
