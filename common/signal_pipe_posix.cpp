/*
 * Signals reach the program as one-byte numbers that State::onSignal writes into a non-blocking
 * pipe, and next() reads them back one at a time, while native() hands the read end to a wait. The
 * handler finds the write end through the static handlerWriter, which is stored before any handler
 * is installed. restore() puts each earlier action back and withdraws that descriptor.
 */
#include "common/SignalPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

#include "common/FileDescriptor.h"

struct SignalPipe::State {
    static void onSignal(int signal);
    void restore();

    // It is static and atomic because the handler has no object to reach, and -1 makes it write
    // nothing.
    static inline std::atomic<int> handlerWriter{-1};
    FileDescriptor reader;
    FileDescriptor writer;
    // Each taken signal with the action it had before, for restore().
    std::vector<std::pair<int, struct sigaction>> previous;
};

SignalPipe::SignalPipe(std::vector<Taken> signals) : state(std::make_unique<State>()) {
    int ends[2];
    // On failure the ends stay invalid and valid() is false.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    state->reader = FileDescriptor(ends[0]);
    state->writer = FileDescriptor(ends[1]);
    State::handlerWriter.store(state->writer.get());
    for (const Taken& taken : signals) {
        struct sigaction action {};
        action.sa_handler = State::onSignal;
        sigemptyset(&action.sa_mask);
        // Restarted calls: a signal never makes another thread's read fail.
        action.sa_flags = SA_RESTART | (taken.repeat == Repeat::Once ? SA_RESETHAND : 0);
        struct sigaction before {};
        // A refused signal undoes every install made so far.
        if (::sigaction(taken.signal, &action, &before) != 0) {
            state->restore();
            return;
        }
        state->previous.emplace_back(taken.signal, before);
    }
}

SignalPipe::~SignalPipe() {
    state->restore();
}

bool SignalPipe::valid() const {
    // An empty signal list also counts as failure.
    return state->reader.valid() && !state->previous.empty();
}

std::intptr_t SignalPipe::native() const {
    return state->reader.get();
}

std::optional<int> SignalPipe::next(std::optional<std::chrono::milliseconds> time) const {
    using Clock = std::chrono::steady_clock;
    const auto end = time ? std::optional(Clock::now() + *time) : std::nullopt;
    for (;;) {
        unsigned char number = 0;
        if (::read(state->reader.get(), &number, 1) == 1) {
            return number;
        }
        int timeout = -1;
        if (end) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*end - Clock::now());
            timeout = static_cast<int>(std::max<long long>(left.count(), 0));
        }
        pollfd p{state->reader.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, timeout);
        // A signal that cuts poll short only loops back to read again.
        if (ready == 0 || (ready < 0 && errno != EINTR)) {
            return std::nullopt;
        }
    }
}

// Runs on whichever thread the signal lands on (a library's or a link's
// thread included): it only writes one byte, which is safe in a handler.
void SignalPipe::State::onSignal(int signal) {
    const int savedErrno = errno;
    const int fd = handlerWriter.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        // The pipe is non-blocking, so a full pipe drops the byte instead of stalling the handler.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void SignalPipe::State::restore() {
    for (const auto& [signal, before] : previous) {
        ::sigaction(signal, &before, nullptr);
    }
    previous.clear();
    handlerWriter.store(-1);
}
