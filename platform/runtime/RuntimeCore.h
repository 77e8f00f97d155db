#pragma once

#include "platform/runtime/TaskQueues.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vyra::detail {

// A task on the main queue. Timer firings carry their timer's modes: they run only while the main run
// loop is in one of them.
struct MainEntry {
    Task task;
    std::shared_ptr<std::set<std::string>> modes;
};

// A task waiting for a later platform-clock time. `post` hands the work to its queue when it falls due;
// `cancelLocked` (optional) runs under the runtime lock when the item is cancelled wholesale.
struct DelayedItem {
    double due = 0;
    uint64_t id = 0;
    Task post;
    std::function<void()> cancelLocked;
};

// A thread blocked in a platform timed wait (semaphore, group).
struct Waiter {
    enum class State { Waiting, Signalled, TimedOut };
    std::condition_variable cv;
    State state = State::Waiting;
    bool tracked = false;
    bool manual = false;
    bool poolWorker = false;
    double deadline = std::numeric_limits<double>::infinity();
};

struct PoolEntry {
    Task task;
    std::weak_ptr<TaskQueue> queue;
    const TaskQueue* raw = nullptr;
};

// The shared state of every queue, timer and wait of the process, behind one lock. One lock keeps the
// idle test of the manual clock exact: a task is queued, running or blocked, never in between. No task
// runs and no task is destroyed while the lock is held.
class RuntimeCore {
public:
    static RuntimeCore& shared();

    std::mutex mutex;
    // Signalled whenever work appears or worker activity drops.
    std::condition_variable idleCondition;

    // Tasks queued on or running on serial and global queues, less those blocked in platform waits.
    int64_t busy = 0;
    void addBusyLocked(int64_t delta);

    // Main queue.
    std::deque<MainEntry> mainEntries;
    std::condition_variable mainCondition;
    std::string currentMode = "default";
    bool stopRequested = false;
    void postMainLocked(MainEntry entry);
    bool hasRunnableMainLocked() const;
    bool popRunnableMainLocked(MainEntry& out);

    // Delayed items, in (due, id) order. In real mode a scheduler thread posts them; on the manual clock
    // testing::TaskEnvironment does.
    bool manualMode = false;
    bool environmentActive = false;
    uint64_t scheduleLocked(double due, Task post, std::function<void()> cancelLocked = {});
    // Removes the item; its closure moves to `out` so that it is destroyed after the lock is released.
    bool cancelLocked(uint64_t id, std::vector<DelayedItem>& out);
    void cancelAllLocked(std::vector<DelayedItem>& out);
    bool popDueLocked(double now, DelayedItem& out);
    double earliestDueLocked() const;
    size_t delayedCountLocked() const { return m_delayed.size(); }

    // Platform waits. The caller keeps `waiter` in its own list of waiters; wakeLocked() ends the wait.
    Waiter::State blockLocked(std::unique_lock<std::mutex>& lock, Waiter& waiter, double timeoutSeconds);
    void wakeLocked(Waiter& waiter, Waiter::State state);
    double earliestWaiterDeadlineLocked() const;
    void timeOutWaitersLocked(double now);
    void timeOutAllManualWaitersLocked();

    // The pool behind the global queues.
    void postGlobalLocked(int priority, PoolEntry entry);

    // Serial-queue threads still running.
    int liveSerialThreads = 0;
    int activeTimers = 0;

    // The thread that counts as the main thread (0: the process's initial thread).
    std::atomic<long> mainThreadOverride { 0 };

    // True on a serial-queue or pool thread while it runs a task.
    static bool isTrackedThread();
    static void setTrackedThread(bool tracked, bool poolWorker);

private:
    RuntimeCore() = default;
    void ensureSchedulerLocked();
    void schedulerMain();
    void spawnPoolWorkerLocked();
    void maybeGrowPoolLocked();
    void poolWorkerMain();

    std::map<std::pair<double, uint64_t>, DelayedItem> m_delayed;
    std::unordered_map<uint64_t, double> m_dueById;
    uint64_t m_nextId = 1;
    bool m_schedulerStarted = false;
    std::condition_variable m_schedulerCondition;

    std::list<Waiter*> m_manualWaiters;

    std::array<std::deque<PoolEntry>, 4> m_poolTasks;
    size_t m_poolPending = 0;
    int m_poolThreads = 0;
    int m_poolIdle = 0;
    int m_poolBlocked = 0;
    std::condition_variable m_poolCondition;
};

// Marks the calling thread as running a task of `queue` for the scope's lifetime.
class CurrentQueueScope {
public:
    CurrentQueueScope(std::weak_ptr<TaskQueue> queue, const TaskQueue* raw);
    ~CurrentQueueScope();
    CurrentQueueScope(const CurrentQueueScope&) = delete;
    CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;

    static const TaskQueue* currentRaw();
    static std::shared_ptr<TaskQueue> current();

private:
    std::weak_ptr<TaskQueue> m_previous;
    const TaskQueue* m_previousRaw;
};

}
