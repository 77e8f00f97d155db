#include "platform/runtime/TaskEnvironment.h"

#include "platform/foundation/Clock.h"
#include "platform/runtime/RuntimeCore.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace vyra::testing {

using detail::RuntimeCore;

namespace {

// Runs main-queue tasks until no worker is busy, without moving the clock; with `dueItems` also what is due at
// the current time, else no delayed item. Workers may be waiting for the main queue, so it keeps being drained
// while they finish.
void drainUntilWorkersIdle(std::unique_lock<std::mutex>& lock, bool dueItems)
{
    auto& core = RuntimeCore::shared();
    for (;;) {
        detail::DelayedItem item;
        if (dueItems && core.popDueLocked(Clock::now(), item)) {
            lock.unlock();
            item.post();
            item = {};
            lock.lock();
            continue;
        }
        detail::MainEntry entry;
        if (core.popRunnableMainLocked(entry)) {
            lock.unlock();
            entry.task();
            entry = {};
            lock.lock();
            continue;
        }
        if (core.busy <= 0)
            return;
        core.idleCondition.wait(lock, [&] {
            return core.busy <= 0 || core.hasRunnableMainLocked()
                || (dueItems && core.earliestDueLocked() <= Clock::now());
        });
    }
}

}

TaskEnvironment::TaskEnvironment()
{
    auto& core = RuntimeCore::shared();
    std::vector<detail::DelayedItem> cancelled;
    std::deque<detail::MainEntry> discarded;
    {
        std::unique_lock lock(core.mutex);
        if (core.environmentActive) {
            std::fprintf(stderr, "TaskEnvironment: only one may be alive at a time\n");
            std::abort();
        }
        core.environmentActive = true;
        core.mainThreadOverride.store(static_cast<long>(::syscall(SYS_gettid)), std::memory_order_release);
        drainUntilWorkersIdle(lock, false);
        // What was scheduled on the real clock has no place on the manual one.
        core.cancelAllLocked(cancelled);
        discarded.swap(core.mainEntries);
        core.manualMode = true;
        core.currentMode = "default";
        Clock::useManual(kStartTime, Date::fromUnixTime(kStartWallUnix));
    }
}

TaskEnvironment::~TaskEnvironment()
{
    auto& core = RuntimeCore::shared();
    std::vector<detail::DelayedItem> cancelled;
    std::deque<detail::MainEntry> discarded;
    {
        std::unique_lock lock(core.mutex);
        // Nothing scheduled here may run later; threads still waiting on the manual clock give up now.
        core.cancelAllLocked(cancelled);
        core.timeOutAllManualWaitersLocked();
        lock.unlock();
        cancelled.clear();
        lock.lock();
        drainUntilWorkersIdle(lock, false);
        core.cancelAllLocked(cancelled);
        discarded.swap(core.mainEntries);
        core.manualMode = false;
        core.currentMode = "default";
        core.stopRequested = false;
        Clock::useReal();
        core.mainThreadOverride.store(0, std::memory_order_release);
        core.environmentActive = false;
    }
}

void TaskEnvironment::runUntilIdle()
{
    std::unique_lock lock(RuntimeCore::shared().mutex);
    drainUntilWorkersIdle(lock, true);
}

bool TaskEnvironment::advanceUntil(const std::function<bool()>& done, double realSeconds, double stepSeconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, realSeconds));
    auto& core = RuntimeCore::shared();
    for (;;) {
        advance(stepSeconds);
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // The other process's answer reaches this one as work for the main queue, which wakes this wait.
        std::unique_lock lock(core.mutex);
        if (!core.hasRunnableMainLocked())
            core.mainCondition.wait_for(lock, std::chrono::milliseconds(10));
    }
}

bool TaskEnvironment::advance(double seconds)
{
    // Advancing to infinity would never end, and a NaN target compares false against everything; a finite span
    // can still reach infinity from a late clock.
    double target = Clock::now() + std::max(0.0, seconds);
    if (!std::isfinite(seconds) || !std::isfinite(target))
        return false;
    auto& core = RuntimeCore::shared();
    runUntilIdle();
    for (;;) {
        {
            std::unique_lock lock(core.mutex);
            double next = std::min(core.earliestDueLocked(), core.earliestWaiterDeadlineLocked());
            if (next > target)
                break;
            Clock::advanceManualTo(next);
            // Waits that end at this time end before the items of this time run.
            core.timeOutWaitersLocked(Clock::now());
            detail::DelayedItem item;
            if (core.popDueLocked(Clock::now(), item)) {
                lock.unlock();
                item.post();
                item = {};
            }
        }
        runUntilIdle();
    }
    {
        std::lock_guard lock(core.mutex);
        Clock::advanceManualTo(target);
        core.timeOutWaitersLocked(Clock::now());
    }
    runUntilIdle();
    return true;
}

double TaskEnvironment::now() const
{
    return Clock::now();
}

Date TaskEnvironment::currentDate() const
{
    return Clock::currentDate();
}

size_t TaskEnvironment::pendingDelayedCount() const
{
    auto& core = RuntimeCore::shared();
    std::lock_guard lock(core.mutex);
    return core.delayedCountLocked();
}

bool TaskEnvironment::hasTimedWaiter() const
{
    auto& core = RuntimeCore::shared();
    std::lock_guard lock(core.mutex);
    return std::isfinite(core.earliestWaiterDeadlineLocked());
}

}
