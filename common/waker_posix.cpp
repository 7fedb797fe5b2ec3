/*
 * The Waker is an eventfd counter: notify() adds one, which makes it readable, and reset() reads
 * the count back to zero. A reset with nothing noted just fails to read, since the descriptor does
 * not block.
 */
#include "common/Waker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

Waker::Waker() : handle(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Waker::~Waker() {
    if (handle >= 0) {
        ::close(static_cast<int>(handle));
    }
}

bool Waker::valid() const {
    return handle >= 0;
}

void Waker::notify() const {
    const std::uint64_t one = 1;
    (void)!::write(static_cast<int>(handle), &one, sizeof one);
}

void Waker::reset() const {
    std::uint64_t value = 0;
    (void)!::read(static_cast<int>(handle), &value, sizeof value);
}

namespace common {

int waitForAny(std::initializer_list<std::intptr_t> waitables,
               std::optional<std::chrono::milliseconds> timeout) {
    std::vector<pollfd> fds;
    for (const std::intptr_t waitable : waitables) {
        fds.push_back({static_cast<int>(waitable), POLLIN, 0});
    }
    const int milliseconds =
        timeout ? static_cast<int>(std::clamp<long long>(timeout->count(), 0, INT_MAX)) : -1;
    // An error, a signal or a timeout all give kNoneReady.
    if (::poll(fds.data(), fds.size(), milliseconds) <= 0) {
        return kNoneReady;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        // Any event counts, an error or a hang-up as well as data.
        if (fds[i].revents != 0) {
            return static_cast<int>(i);
        }
    }
    return kNoneReady;
}

} // namespace common
