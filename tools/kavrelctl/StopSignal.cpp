/*
 * Waits on the signal pipe's descriptor with poll() until it becomes readable or the deadline
 * passes, retrying after EINTR with whatever time is still left.
 */
#include "tools/kavrelctl/StopSignal.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>

bool StopSignal::waitFor(std::chrono::milliseconds time) const {
    const auto end = std::chrono::steady_clock::now() + time;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd p{pipe.descriptor(), POLLIN, 0};
        // An overdue deadline clamps to zero, so the pipe is still checked once without blocking.
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}
