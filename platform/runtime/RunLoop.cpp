#include "platform/runtime/RunLoop.h"

#include "platform/foundation/Clock.h"
#include "platform/runtime/RuntimeCore.h"

#include <chrono>

namespace vyra {

using detail::MainEntry;
using detail::RuntimeCore;

namespace {

// Moves the delayed items that are due to their queues (the scheduler thread does this on the real clock;
// on the manual clock only the main loop and the test environment do).
bool postOneDueItem(std::unique_lock<std::mutex>& lock)
{
    auto& core = RuntimeCore::shared();
    detail::DelayedItem item;
    if (!core.popDueLocked(Clock::now(), item))
        return false;
    lock.unlock();
    item.post();
    item = {};
    lock.lock();
    return true;
}

bool runOneMainEntry(std::unique_lock<std::mutex>& lock)
{
    auto& core = RuntimeCore::shared();
    MainEntry entry;
    if (!core.popRunnableMainLocked(entry))
        return false;
    lock.unlock();
    entry.task();
    entry = {};
    lock.lock();
    return true;
}

}

RunLoop& RunLoop::main()
{
    static RunLoop* loop = new RunLoop;
    return *loop;
}

void RunLoop::run()
{
    auto& core = RuntimeCore::shared();
    std::unique_lock lock(core.mutex);
    while (!core.stopRequested) {
        if (core.manualMode && postOneDueItem(lock))
            continue;
        if (runOneMainEntry(lock))
            continue;
        core.mainCondition.wait(lock);
    }
    core.stopRequested = false;
}

bool RunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    auto& core = RuntimeCore::shared();
    if (done())
        return true;
    std::unique_lock lock(core.mutex);
    if (core.manualMode) {
        // The manual clock does not move by itself: run what can run now, then answer.
        for (;;) {
            bool ran = postOneDueItem(lock) || runOneMainEntry(lock);
            if (ran) {
                lock.unlock();
                bool finished = done();
                lock.lock();
                if (finished)
                    return true;
                continue;
            }
            if (core.busy <= 0)
                break;
            core.idleCondition.wait(lock, [&] {
                return core.busy <= 0 || core.hasRunnableMainLocked() || core.earliestDueLocked() <= Clock::now();
            });
        }
        lock.unlock();
        return done();
    }

    double deadline = Clock::now() + timeoutSeconds;
    auto steadyDeadline = std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(deadline)));
    for (;;) {
        if (runOneMainEntry(lock)) {
            lock.unlock();
            bool finished = done();
            lock.lock();
            if (finished)
                return true;
            continue;
        }
        if (Clock::now() >= deadline)
            break;
        core.mainCondition.wait_until(lock, steadyDeadline);
    }
    lock.unlock();
    return done();
}

void RunLoop::runOnce()
{
    auto& core = RuntimeCore::shared();
    std::unique_lock lock(core.mutex);
    while (postOneDueItem(lock)) { }
    // Only what is queued now: tasks that queue more tasks do not keep this call going.
    size_t budget = core.mainEntries.size();
    while (budget-- && runOneMainEntry(lock)) { }
}

void RunLoop::stop()
{
    stopModeRun();
    if (!isMain())
        return;
    auto& core = RuntimeCore::shared();
    std::lock_guard lock(core.mutex);
    core.stopRequested = true;
    core.mainCondition.notify_all();
}

std::string RunLoop::currentMode() const
{
    auto& core = RuntimeCore::shared();
    std::lock_guard lock(core.mutex);
    return core.currentMode;
}

void RunLoop::setCurrentMode(std::string mode)
{
    auto& core = RuntimeCore::shared();
    std::lock_guard lock(core.mutex);
    core.currentMode = std::move(mode);
    // Timers held back by the previous mode may run now.
    core.mainCondition.notify_all();
    core.idleCondition.notify_all();
}

}
