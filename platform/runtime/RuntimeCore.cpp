/*
 * Holds the state shared by the main loop, delayed items, the global thread pool and blocked
 * threads, all under one mutex. Delayed items wait in time order until the scheduler thread, or on
 * the manual clock a caller of popDueLocked(), takes and posts them. Pool entries go to workers
 * that are added on demand, also to stand in for blocked ones. A busy count covers pool work from
 * posting to completion, minus tracked threads that are blocked, so waiting code can tell when the
 * work is idle. Methods ending in Locked expect the mutex to be held; tasks run without it.
 */
#include "platform/runtime/RuntimeCore.h"

#include "platform/foundation/Clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <pthread.h>
#include <thread>

namespace vyra::detail {

namespace {

// Whether this thread's work is part of the busy count, which decides if blocking has to lower it.
thread_local bool t_tracked = false;
thread_local bool t_poolWorker = false;
thread_local std::weak_ptr<TaskQueue> t_currentQueue;
thread_local const TaskQueue* t_currentRaw = nullptr;

constexpr int kMaxPoolThreads = 64;

int poolConcurrency()
{
    // hardware_concurrency() may return 0 when the number is unknown; the result is then 4.
    static const int n = std::max(4, static_cast<int>(std::thread::hardware_concurrency()));
    return n;
}

// Reads the seconds as counted from steady_clock's epoch, so timed waits rely on Clock::now()
// using that epoch on the real clock.
std::chrono::steady_clock::time_point steadyTime(double seconds)
{
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
}

// No set at all means any mode, and so does a set with "common"; an empty set matches nothing.
bool modeMatches(const std::shared_ptr<std::set<std::string>>& modes, const std::string& current)
{
    if (!modes)
        return true;
    return modes->count("common") || modes->count(current);
}

}

RuntimeCore& RuntimeCore::shared()
{
    // Never destroyed: detached queue threads may still use it while the process exits.
    static RuntimeCore* core = new RuntimeCore;
    return *core;
}

bool RuntimeCore::isTrackedThread()
{
    return t_tracked;
}

void RuntimeCore::setTrackedThread(bool tracked, bool poolWorker)
{
    t_tracked = tracked;
    t_poolWorker = poolWorker;
}

void RuntimeCore::addBusyLocked(int64_t delta)
{
    busy += delta;
    // Only a decrease can make things idle, so an increase wakes nobody.
    if (delta < 0 && busy <= 0)
        idleCondition.notify_all();
}

void RuntimeCore::postMainLocked(MainEntry entry)
{
    mainEntries.push_back(std::move(entry));
    // run() waits on the first condition and runUntil() on the manual clock waits on the second,
    // so a new entry has to signal both.
    mainCondition.notify_all();
    idleCondition.notify_all();
}

bool RuntimeCore::hasRunnableMainLocked() const
{
    return std::any_of(mainEntries.begin(), mainEntries.end(),
        [&](const MainEntry& entry) { return modeMatches(entry.modes, currentMode); });
}

bool RuntimeCore::popRunnableMainLocked(MainEntry& out)
{
    // Takes the first entry that fits the mode, so an entry held back by its mode can be overtaken
    // while the runnable ones keep their order. In mode "default", a "tracking" entry posted first
    // stays and a "default" one behind it runs.
    for (auto it = mainEntries.begin(); it != mainEntries.end(); ++it) {
        if (!modeMatches(it->modes, currentMode))
            continue;
        out = std::move(*it);
        mainEntries.erase(it);
        return true;
    }
    return false;
}

uint64_t RuntimeCore::scheduleLocked(double due, Task post, std::function<void()> cancelLocked)
{
    // The id is the second half of the key, so items due at the same time come out in the order
    // they were scheduled. Timer takes 0 to mean no item, so 0 must not be given out.
    uint64_t id = m_nextId++;
    // Must be worked out before the insertion. The scheduler sleeps until the first due time, so
    // it needs waking only when the new item comes before that.
    bool earliest = m_delayed.empty() || std::make_pair(due, id) < m_delayed.begin()->first;
    m_delayed.emplace(std::make_pair(due, id), DelayedItem { due, id, std::move(post), std::move(cancelLocked) });
    m_dueById.emplace(id, due);
    idleCondition.notify_all();
    ensureSchedulerLocked();
    if (earliest)
        m_schedulerCondition.notify_one();
    return id;
}

// Moves the item to `out` without calling its cancel function, so the caller does its own
// bookkeeping. False means it has already been posted or cancelled. `out` should be destroyed
// after unlocking, because the item's captures are released with it.
bool RuntimeCore::cancelLocked(uint64_t id, std::vector<DelayedItem>& out)
{
    auto found = m_dueById.find(id);
    if (found == m_dueById.end())
        return false;
    auto it = m_delayed.find(std::make_pair(found->second, id));
    m_dueById.erase(found);
    if (it == m_delayed.end())
        return false;
    out.push_back(std::move(it->second));
    m_delayed.erase(it);
    return true;
}

void RuntimeCore::cancelAllLocked(std::vector<DelayedItem>& out)
{
    for (auto& [key, item] : m_delayed) {
        // These functions run under the lock and during the walk over the map, so they must
        // neither lock again nor schedule or cancel items.
        if (item.cancelLocked)
            item.cancelLocked();
        out.push_back(std::move(item));
    }
    m_delayed.clear();
    m_dueById.clear();
}

bool RuntimeCore::popDueLocked(double now, DelayedItem& out)
{
    if (m_delayed.empty() || m_delayed.begin()->first.first > now)
        return false;
    auto it = m_delayed.begin();
    out = std::move(it->second);
    // The id is read through the iterator, so this has to come before the item is erased.
    m_dueById.erase(it->first.second);
    m_delayed.erase(it);
    return true;
}

double RuntimeCore::earliestDueLocked() const
{
    if (m_delayed.empty())
        return std::numeric_limits<double>::infinity();
    return m_delayed.begin()->first.first;
}

void RuntimeCore::ensureSchedulerLocked()
{
    if (m_schedulerStarted)
        return;
    m_schedulerStarted = true;
    std::thread([this] { schedulerMain(); }).detach();
}

void RuntimeCore::schedulerMain()
{
    pthread_setname_np(pthread_self(), "vyra.scheduler");
    std::unique_lock lock(mutex);
    for (;;) {
        // On the manual clock the items are left for the main loop and the test environment to
        // take.
        if (manualMode || m_delayed.empty()) {
            m_schedulerCondition.wait(lock);
            continue;
        }
        double due = earliestDueLocked();
        if (due > Clock::now()) {
            // May wake early for an earlier item or for no reason; the loop then works out the due
            // time afresh.
            m_schedulerCondition.wait_until(lock, steadyTime(due));
            continue;
        }
        DelayedItem item;
        if (!popDueLocked(Clock::now(), item))
            continue;
        lock.unlock();
        item.post();
        // Destroys the captures before locking again, since they may hold the last reference to an
        // object whose destructor needs this mutex.
        item = {};
        lock.lock();
    }
}

// The waiter must outlive the call, as its address may be listed in m_manualWaiters until it is
// woken. Its state is reset here, so the caller has to decide that it must wait under the same
// hold of the lock.
Waiter::State RuntimeCore::blockLocked(std::unique_lock<std::mutex>& lock, Waiter& waiter, double timeoutSeconds)
{
    waiter.state = Waiter::State::Waiting;
    // Copied into the waiter because wakeLocked() usually runs on another thread, whose own flags
    // say nothing about this one.
    waiter.tracked = t_tracked;
    waiter.poolWorker = t_tracked && t_poolWorker;
    waiter.manual = manualMode;
    waiter.deadline = std::isinf(timeoutSeconds) ? timeoutSeconds : Clock::now() + timeoutSeconds;
    if (waiter.tracked) {
        addBusyLocked(-1);
        if (waiter.poolWorker) {
            ++m_poolBlocked;
            // A blocked worker does not count as active, so waiting entries may get a new thread
            // now.
            maybeGrowPoolLocked();
        }
    }
    if (waiter.manual)
        m_manualWaiters.push_back(&waiter);

    while (waiter.state == Waiter::State::Waiting) {
        // Manual deadlines are not slept towards: timeOutWaitersLocked() ends these waits for the
        // time it is given.
        if (waiter.manual || std::isinf(waiter.deadline)) {
            waiter.cv.wait(lock);
            continue;
        }
        waiter.cv.wait_until(lock, steadyTime(waiter.deadline));
        if (waiter.state == Waiter::State::Waiting && Clock::now() >= waiter.deadline)
            wakeLocked(waiter, Waiter::State::TimedOut);
    }
    // The busy count was already raised again by wakeLocked(); only the pool's count is left to
    // restore.
    if (waiter.poolWorker)
        --m_poolBlocked;
    return waiter.state;
}

void RuntimeCore::wakeLocked(Waiter& waiter, Waiter::State state)
{
    // The first wake wins. A later one must not change the result or raise the busy count twice.
    if (waiter.state != Waiter::State::Waiting)
        return;
    waiter.state = state;
    // The woken thread counts as busy from now, so an idle check cannot slip in before it runs again.
    if (waiter.tracked)
        addBusyLocked(1);
    if (waiter.manual)
        m_manualWaiters.remove(&waiter);
    waiter.cv.notify_all();
}

double RuntimeCore::earliestWaiterDeadlineLocked() const
{
    double earliest = std::numeric_limits<double>::infinity();
    for (auto* waiter : m_manualWaiters)
        earliest = std::min(earliest, waiter->deadline);
    return earliest;
}

void RuntimeCore::timeOutWaitersLocked(double now)
{
    // Gathered first because wakeLocked() removes the waiter from the list being walked.
    std::vector<Waiter*> due;
    for (auto* waiter : m_manualWaiters) {
        if (waiter->deadline <= now)
            due.push_back(waiter);
    }
    for (auto* waiter : due)
        wakeLocked(*waiter, Waiter::State::TimedOut);
}

void RuntimeCore::timeOutAllManualWaitersLocked()
{
    std::vector<Waiter*> all(m_manualWaiters.begin(), m_manualWaiters.end());
    for (auto* waiter : all)
        wakeLocked(*waiter, Waiter::State::TimedOut);
}

void RuntimeCore::postGlobalLocked(int priority, PoolEntry entry)
{
    // Priority 0 is served first and 3 last; values outside are clamped, so 7 becomes 3 and -1
    // becomes 0.
    m_poolTasks[static_cast<size_t>(std::clamp(priority, 0, 3))].push_back(std::move(entry));
    ++m_poolPending;
    // Counted from posting and not from the start, so an entry still in the queue keeps the core
    // busy. The worker takes the 1 back when the entry is done.
    addBusyLocked(1);
    maybeGrowPoolLocked();
    m_poolCondition.notify_one();
}

void RuntimeCore::maybeGrowPoolLocked()
{
    // With a concurrency of 4 and four threads of which one is blocked, 3 are active, so an entry
    // with no idle worker gets a fifth thread. The total, blocked threads included, stops at 64.
    int active = m_poolThreads - m_poolBlocked;
    if (m_poolPending > static_cast<size_t>(m_poolIdle) && active < poolConcurrency()
        && m_poolThreads < kMaxPoolThreads)
        spawnPoolWorkerLocked();
}

void RuntimeCore::spawnPoolWorkerLocked()
{
    // Counted before the thread starts, so another call under the same lock already sees it.
    ++m_poolThreads;
    std::thread([this] { poolWorkerMain(); }).detach();
}

void RuntimeCore::poolWorkerMain()
{
    pthread_setname_np(pthread_self(), "vyra.global");
    std::unique_lock lock(mutex);
    for (;;) {
        // Searches from priority 0 each time, so lower priorities wait while higher ones have
        // entries.
        auto queue = std::find_if(m_poolTasks.begin(), m_poolTasks.end(), [](auto& q) { return !q.empty(); });
        if (queue == m_poolTasks.end()) {
            ++m_poolIdle;
            m_poolCondition.wait(lock);
            --m_poolIdle;
            continue;
        }
        PoolEntry entry = std::move(queue->front());
        queue->pop_front();
        --m_poolPending;
        lock.unlock();
        {
            CurrentQueueScope scope(entry.queue, entry.raw);
            setTrackedThread(true, true);
            entry.task();
            // The captures are destroyed while the thread is still tracked and the queue still
            // current, and before the busy count goes down, so their destructors count as part of
            // the task.
            entry = {};
            setTrackedThread(false, false);
        }
        lock.lock();
        addBusyLocked(-1);
    }
}

// Saves what was current and puts it back at the end, so scopes can nest; each must end on the
// thread it began on, in reverse order.
CurrentQueueScope::CurrentQueueScope(std::weak_ptr<TaskQueue> queue, const TaskQueue* raw)
    : m_previous(std::move(t_currentQueue))
    , m_previousRaw(t_currentRaw)
{
    t_currentQueue = std::move(queue);
    t_currentRaw = raw;
}

CurrentQueueScope::~CurrentQueueScope()
{
    t_currentQueue = std::move(m_previous);
    t_currentRaw = m_previousRaw;
}

const TaskQueue* CurrentQueueScope::currentRaw()
{
    return t_currentRaw;
}

// Null when no queue is current or when it no longer exists, since the thread keeps only a weak
// reference; currentRaw() makes no such check.
std::shared_ptr<TaskQueue> CurrentQueueScope::current()
{
    return t_currentQueue.lock();
}

}
