// Short scheduler turns through sched_setattr, which the C library does not wrap.
#include "platform/win/short_turns.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace {

// The scheduling attributes of a thread (the kernel's struct sched_attr, first version).
struct SchedulingAttributes {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;    // for the fair policies: the slice asked for, in nanoseconds
    std::uint64_t deadline;
    std::uint64_t period;
};
constexpr std::uint64_t kResetOnFork = 0x01;          // SCHED_FLAG_RESET_ON_FORK
constexpr std::uint64_t kShortSliceNs = 100 * 1000;   // the shortest slice the kernel grants

}  // namespace

namespace win {

// 'AskShortTurns()' - the calling thread's slice set short, reset in what it starts.
void AskShortTurns()
{
    const int policy = sched_getscheduler(0);
    if (policy != SCHED_OTHER && policy != SCHED_BATCH)
        return;
    SchedulingAttributes attributes{};
    attributes.size = sizeof attributes;
    attributes.policy = static_cast<std::uint32_t>(policy);
    attributes.flags = kResetOnFork;
    attributes.nice = getpriority(PRIO_PROCESS, 0);
    attributes.runtime = kShortSliceNs;
    syscall(SYS_sched_setattr, 0, &attributes, 0);
}

}  // namespace win
