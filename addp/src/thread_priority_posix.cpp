#include "addp/src/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace addp {

#if defined(__linux__)
namespace {

// The kernel's struct sched_attr (the C library may not declare it).
struct SchedulingAttributes {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime; // for the normal policy: the time slice asked for
    std::uint64_t deadline;
    std::uint64_t period;
};

long currentThread() {
    return ::syscall(SYS_gettid);
}

} // namespace
#endif

void preferPromptWakeups() {
#if defined(__linux__) && defined(SYS_sched_setattr)
    // Linux 6.12 and later take a normal thread's slice from `runtime`
    // (0.1 ms is the shortest); earlier ones accept and ignore it.
    constexpr std::uint64_t kSliceNs = 100'000;
    SchedulingAttributes attributes{};
    attributes.size = sizeof attributes;
    attributes.policy = 0; // SCHED_OTHER
    attributes.nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(currentThread()));
    attributes.runtime = kSliceNs;
    [[maybe_unused]] const long result =
        ::syscall(SYS_sched_setattr, currentThread(), &attributes, 0U);
#endif
}

} // namespace addp
