#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "common/FileDescriptor.h"

// Wakes a thread that waits in poll(2) on descriptor(), so that a stop is seen
// at once. Notifications add up until reset() forgets them.
class Waker {
public:
    Waker() = default;
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    bool valid() const { return fd.valid(); }
    int descriptor() const { return fd.get(); }
    void notify() const {
        const std::uint64_t one = 1;
        (void)!::write(fd.get(), &one, sizeof one);
    }
    void reset() const {
        std::uint64_t value = 0;
        (void)!::read(fd.get(), &value, sizeof value);
    }

private:
    FileDescriptor fd{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
};
