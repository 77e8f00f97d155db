/*
 * Gives the calling thread real-time scheduling in two steps, if the process-wide switch is on.
 * The switch starts off and must be set before a thread asks, as it is read once per call.
 */
#include "brindlowd/BrindlowThreadPriority.h"

#include "brindlowd/BrindlowLog.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brindlowd {

namespace {

std::atomic<bool> s_applies { false };

// The kernel's sched_attr (no C library wrapper here).
struct SchedulingAttributes {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
};
constexpr uint32_t kSchedDeadline = 6;
constexpr uint64_t kSchedFlagResetOnFork = 0x01;

}

void BrindlowThreadPriority::setAppliesToThreads(bool applies)
{
    s_applies = applies;
}

bool BrindlowThreadPriority::appliesToThreads()
{
    return s_applies;
}

void BrindlowThreadPriority::raiseThreadPriority()
{
    if (!s_applies)
        return;
    int policy = 0;
    sched_param parameters {};
    // Reads the current parameters first, so that only the priority is changed.
    pthread_getschedparam(pthread_self(), &policy, &parameters);
    parameters.sched_priority = kFifoPriority;
    if (int err = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters))
        brindlowLog("Failed to set thread priority: %s", std::strerror(err));

    // Tried even if the first step failed. If this one is refused, a thread already moved to
    // first-in-first-out stays there.
    SchedulingAttributes attributes {};
    // Tells the kernel how much of the structure to read, 48 bytes here.
    attributes.size = sizeof attributes;
    attributes.policy = kSchedDeadline;
    attributes.flags = kSchedFlagResetOnFork;
    attributes.runtime = kRuntimeNanoseconds;
    attributes.deadline = kPeriodNanoseconds;
    attributes.period = kPeriodNanoseconds;
    // The first 0 means the calling thread.
    if (::syscall(SYS_sched_setattr, 0, &attributes, 0) != 0)
        brindlowLog("Failed to set thread CPU limit: %s", std::strerror(errno));
}

}
