#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/FileDescriptor.h"

// While it lives, the given signals do not end the program but make
// descriptor() readable, so a wait can watch for them beside its other
// descriptors. The handler goes back to the default after its first signal:
// if stopping ever hangs, a second Ctrl-C still ends the program. One at a
// time in a process.
class SignalPipe {
public:
    // Throws std::runtime_error when the signals cannot be taken over.
    // `flags` are added to the handler's (SA_RESTART, say).
    explicit SignalPipe(std::initializer_list<int> signals, int flags = 0) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            throw std::runtime_error("cannot watch for Ctrl-C");
        }
        reader = FileDescriptor(ends[0]);
        writer = FileDescriptor(ends[1]);
        handlerWriter.store(writer.get());
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | flags;
        for (const int signal : signals) {
            struct sigaction before {};
            if (::sigaction(signal, &action, &before) != 0) {
                restore();
                throw std::runtime_error("cannot watch for Ctrl-C");
            }
            previous.emplace_back(signal, before);
        }
    }
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;
    ~SignalPipe() { restore(); }

    int descriptor() const { return reader.get(); }

private:
    // Runs on whichever thread the signal lands on (a library's or a link's
    // thread included): it only writes one byte, which is safe in a handler.
    static void onSignal(int /*signal*/) {
        const int savedErrno = errno;
        const int fd = handlerWriter.load();
        if (fd >= 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
        }
        errno = savedErrno;
    }

    void restore() {
        for (const auto& [signal, before] : previous) {
            ::sigaction(signal, &before, nullptr);
        }
        previous.clear();
        handlerWriter.store(-1);
    }

    static inline std::atomic<int> handlerWriter{-1};
    FileDescriptor reader;
    FileDescriptor writer;
    std::vector<std::pair<int, struct sigaction>> previous;
};
