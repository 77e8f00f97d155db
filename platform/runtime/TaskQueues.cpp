/*
 * Runs tasks on main, serial and global queues and offers group, semaphore and once primitives
 * beside them. Main and global queues hand their tasks to RuntimeCore, while a serial queue feeds
 * a detached thread of its own. Queue, group and semaphore state is guarded by RuntimeCore's
 * single mutex, which is not recursive, so code here leaves the lock before it runs a task or
 * calls a queue's async. Serial queues and dedicated threads also keep RuntimeCore's busy count,
 * which TaskEnvironment watches to decide that nothing is left running. Group and semaphore waits
 * park a Waiter that ends by signal or by the platform clock, whereas sync waits on a plain
 * condition variable.
 */
#include "platform/runtime/TaskQueues.h"

#include "platform/foundation/Clock.h"
#include "platform/runtime/RuntimeCore.h"

#include <algorithm>
#include <array>
#include <list>
#include <mutex>
#include <pthread.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vyra {

using detail::RuntimeCore;

namespace {

// The kernel's thread id rather than pthread_self, because isMainThread compares it with a process
// id or with the id TaskEnvironment stored from the same system call.
long currentThreadId()
{
    return static_cast<long>(::syscall(SYS_gettid));
}

void setThreadName(const std::string& name)
{
    // Linux allows 15 characters plus the terminator and rejects a longer name outright, so it is
    // cut: "com.vyra.example" (16) becomes "com.vyra.exampl".
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

// Blocks until `done` is set under the runtime lock. A plain wait, not a platform timed wait: the thread
// waits for work that itself counts as busy.
void waitUntilDone(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, const bool& done)
{
    // `done` is a reference into shared state, read only with the lock held. The predicate covers
    // both a spurious wakeup and a task that finished before the wait began.
    cv.wait(lock, [&] { return done; });
}

// Parks the caller on `waiters` until signalled or timed out; a zero or negative timeout does not block.
bool blockOnWaiters(
    RuntimeCore& core, std::unique_lock<std::mutex>& lock, std::list<detail::Waiter*>& waiters, double timeoutSeconds)
{
    // Written as a negation so that NaN also counts as "do not block".
    if (!(timeoutSeconds > 0))
        return false;
    detail::Waiter waiter;
    // The list holds a pointer to this stack object, so the entry must be gone before the function
    // returns, whichever way the wait ends.
    waiters.push_back(&waiter);
    // A waiter that was signalled has been taken off the list by the signaller, which may already have
    // destroyed the list's owner: only a timed-out waiter touches it again.
    if (core.blockLocked(lock, waiter, timeoutSeconds) == detail::Waiter::State::Signalled)
        return true;
    waiters.remove(&waiter);
    return false;
}

// Shared by the posted closure and the waiting caller, so the condition variable outlives
// whichever of the two finishes last.
struct SyncState {
    std::condition_variable cv;
    bool done = false;
};

// Every queue's sync: inline on the queue itself, else posted and waited for.
void runAndWait(TaskQueue& queue, Task task)
{
    // Posting from a serial queue's own thread and then waiting would block that thread on itself.
    // Running inline also means the task overtakes those already queued.
    if (queue.isCurrent()) {
        task();
        return;
    }
    auto& core = RuntimeCore::shared();
    auto state = std::make_shared<SyncState>();
    queue.async([state, task = std::move(task)]() mutable {
        task();
        // Destroys the captures on the queue before the caller is released, and before the lock is
        // taken: a captured object's destructor may need that lock, as SerialQueue's does.
        task = nullptr;
        std::lock_guard lock(RuntimeCore::shared().mutex);
        state->done = true;
        state->cv.notify_all();
    });
    // Locked only now because async takes the same mutex. If the task has already finished, `done`
    // is true and the wait returns at once.
    std::unique_lock lock(core.mutex);
    waitUntilDone(lock, state->cv, state->done);
}

// asyncAfter of the queues that live as long as the process (the main one and the global ones).
void asyncAfterOnLastingQueue(TaskQueue& queue, double delaySeconds, Task task)
{
    if (!(delaySeconds > 0))
        return queue.async(std::move(task));
    auto& core = RuntimeCore::shared();
    std::lock_guard lock(core.mutex);
    // The closure keeps a bare reference to the queue, which is valid only because main() and
    // global() never delete theirs. A serial queue must capture a shared pointer instead.
    core.scheduleLocked(
        Clock::now() + delaySeconds, [&queue, task = std::move(task)]() mutable { queue.async(std::move(task)); });
}

class MainQueue final : public TaskQueue, public std::enable_shared_from_this<MainQueue> {
public:
    const std::string& label() const override { return m_label; }
    bool isMain() const override { return true; }
    bool isSerial() const override { return true; }

    void async(Task task) override
    {
        auto& core = RuntimeCore::shared();
        std::lock_guard lock(core.mutex);
        core.postMainLocked({ std::move(task), nullptr });
    }

    void asyncAfter(double delaySeconds, Task task) override
    {
        asyncAfterOnLastingQueue(*this, delaySeconds, std::move(task));
    }

    void sync(Task task) override { runAndWait(*this, std::move(task)); }

    bool isCurrent() const override { return TaskQueues::isMainThread(); }

private:
    std::string m_label = "com.vyra.main-thread";
};

// State shared by a SerialQueue and its thread. The thread holds its own reference, so it can
// finish the remaining tasks after the queue object is gone.
struct SerialCore {
    std::string label;
    std::deque<Task> tasks;
    std::condition_variable cv;
    bool closed = false;
    bool started = false;
    // The thread has something to do: tasks, or ending once the queue is gone. An active queue counts as
    // one unit of busy work (none while its task blocks in a platform wait), however many tasks it holds.
    bool active = false;
    // Weak, since the queue owns this core: a strong pointer would form a cycle and the queue's
    // destructor would never run.
    std::weak_ptr<TaskQueue> handle;
    // Serves as an identity to compare against. It may outlive the queue, so it must not be
    // dereferenced.
    const TaskQueue* raw = nullptr;

    // The flag makes repeated calls harmless: three async calls on an idle queue raise the busy
    // count by one, and the single deactivation after the last task lowers it by one.
    void activateLocked(RuntimeCore& core)
    {
        if (active)
            return;
        active = true;
        core.addBusyLocked(1);
    }
    void deactivateLocked(RuntimeCore& core)
    {
        if (!active)
            return;
        active = false;
        core.addBusyLocked(-1);
    }
};

void serialThreadMain(std::shared_ptr<SerialCore> serial)
{
    setThreadName(serial->label);
    auto& core = RuntimeCore::shared();
    std::unique_lock lock(core.mutex);
    for (;;) {
        serial->cv.wait(lock, [&] { return !serial->tasks.empty() || serial->closed; });
        // Reached with no tasks only when the queue is closed, so closing never drops queued work.
        // The thread count and the busy unit change under one lock, so nobody sees the queue idle
        // with its thread still counted.
        if (serial->tasks.empty()) {
            --core.liveSerialThreads;
            serial->deactivateLocked(core);
            return;
        }
        Task task = std::move(serial->tasks.front());
        serial->tasks.pop_front();
        auto handle = serial->handle;
        lock.unlock();
        {
            detail::CurrentQueueScope scope(std::move(handle), serial->raw);
            RuntimeCore::setTrackedThread(true, false);
            task();
            // Done outside the lock and inside the queue scope: the captures may hold the last
            // reference to a SerialQueue, whose destructor takes the lock.
            task = nullptr;
            RuntimeCore::setTrackedThread(false, false);
        }
        lock.lock();
        // A closed queue stays active here, and the exit branch above gives the unit back once the
        // thread really ends.
        if (serial->tasks.empty() && !serial->closed)
            serial->deactivateLocked(core);
    }
}

class SerialQueue final : public TaskQueue, public std::enable_shared_from_this<SerialQueue> {
public:
    explicit SerialQueue(std::string label)
        : m_core(std::make_shared<SerialCore>())
    {
        m_core->label = std::move(label);
        m_core->raw = this;
    }

    // Takes the runtime lock, so the last reference to a queue must not be dropped while that lock
    // is held.
    ~SerialQueue() override
    {
        // The thread finishes the tasks still queued, then ends.
        auto& core = RuntimeCore::shared();
        std::lock_guard lock(core.mutex);
        m_core->closed = true;
        // Makes an idle drain wait for the thread to end. A queue that never ran a task has no
        // thread to give the unit back, so activating it would leave the busy count raised for
        // good.
        if (m_core->started)
            m_core->activateLocked(core);
        m_core->cv.notify_all();
    }

    void attach(const std::shared_ptr<SerialQueue>& self) { m_core->handle = self; }

    const std::string& label() const override { return m_core->label; }
    bool isSerial() const override { return true; }

    void async(Task task) override
    {
        auto& core = RuntimeCore::shared();
        std::lock_guard lock(core.mutex);
        m_core->tasks.push_back(std::move(task));
        m_core->activateLocked(core);
        if (!m_core->started) {
            // Set under the lock, so concurrent callers start one thread only. The new thread
            // blocks on the lock until this call returns, then finds the task through its wait
            // predicate, so no notify is needed.
            m_core->started = true;
            ++core.liveSerialThreads;
            std::thread(serialThreadMain, m_core).detach();
            return;
        }
        m_core->cv.notify_one();
    }

    void asyncAfter(double delaySeconds, Task task) override
    {
        if (!(delaySeconds > 0))
            return async(std::move(task));
        auto& core = RuntimeCore::shared();
        std::lock_guard lock(core.mutex);
        // The pending task keeps the queue alive, as any queued task does.
        core.scheduleLocked(Clock::now() + delaySeconds,
            [self = shared_from_this(), task = std::move(task)]() mutable { self->async(std::move(task)); });
    }

    void sync(Task task) override { runAndWait(*this, std::move(task)); }

    bool isCurrent() const override { return detail::CurrentQueueScope::currentRaw() == this; }

private:
    std::shared_ptr<SerialCore> m_core;
};

class GlobalQueue final : public TaskQueue, public std::enable_shared_from_this<GlobalQueue> {
public:
    GlobalQueue(int priority, std::string label)
        : m_priority(priority)
        , m_label(std::move(label))
    {
    }

    const std::string& label() const override { return m_label; }
    bool isSerial() const override { return false; }

    void async(Task task) override
    {
        auto& core = RuntimeCore::shared();
        std::lock_guard lock(core.mutex);
        core.postGlobalLocked(m_priority, { std::move(task), weak_from_this(), this });
    }

    void asyncAfter(double delaySeconds, Task task) override
    {
        asyncAfterOnLastingQueue(*this, delaySeconds, std::move(task));
    }

    void sync(Task task) override { runAndWait(*this, std::move(task)); }

    bool isCurrent() const override { return detail::CurrentQueueScope::currentRaw() == this; }

private:
    int m_priority;
    std::string m_label;
};

}

TaskQueuePtr TaskQueues::main()
{
    // The pointer is never deleted, so the queue object stays valid even while static destructors
    // run.
    static auto* queue = new std::shared_ptr<MainQueue>(std::make_shared<MainQueue>());
    return *queue;
}

TaskQueuePtr TaskQueues::createSerial(std::string label)
{
    auto queue = std::make_shared<SerialQueue>(std::move(label));
    // The handle is set after construction because no shared pointer to the queue exists inside
    // its constructor.
    queue->attach(queue);
    return queue;
}

TaskQueuePtr TaskQueues::global(Priority priority)
{
    static auto* queues = new std::array<std::shared_ptr<GlobalQueue>, 4> {
        std::make_shared<GlobalQueue>(0, "com.vyra.root.high"),
        std::make_shared<GlobalQueue>(1, "com.vyra.root.default"),
        std::make_shared<GlobalQueue>(2, "com.vyra.root.low"),
        std::make_shared<GlobalQueue>(3, "com.vyra.root.background"),
    };
    // The array order must match the Priority enum. A value outside it is clamped: 7 gives the
    // background queue, -1 the high one.
    return (*queues)[static_cast<size_t>(std::clamp(static_cast<int>(priority), 0, 3))];
}

TaskQueuePtr TaskQueues::current()
{
    if (auto queue = detail::CurrentQueueScope::current())
        return queue;
    // A raw pointer without a handle means a task of some other queue is running, so the main
    // queue must not be reported even on the main thread.
    if (!detail::CurrentQueueScope::currentRaw() && isMainThread())
        return main();
    return nullptr;
}

bool TaskQueues::isMainThread()
{
    // Zero means no override. On Linux the initial thread's id equals the process id: in process
    // 4200, thread 4200 is the main one and 4207 is not.
    long mainThread = RuntimeCore::shared().mainThreadOverride.load(std::memory_order_acquire);
    if (!mainThread)
        mainThread = static_cast<long>(::getpid());
    return currentThreadId() == mainThread;
}

void TaskQueues::onMain(Task task)
{
    if (isMainThread()) {
        task();
        return;
    }
    main()->async(std::move(task));
}

void TaskQueues::sleepFor(double seconds)
{
    if (!(seconds > 0))
        return;
    // Nobody else can reach this semaphore, so the wait ends only by its timeout.
    Semaphore never(0);
    (void)never.wait(seconds);
}

void TaskQueues::startThread(std::string name, Task body)
{
    auto& core = RuntimeCore::shared();
    {
        std::lock_guard lock(core.mutex);
        // Counted before the thread exists, otherwise a drain right after this call could find
        // nothing busy and return too early.
        core.addBusyLocked(1);
    }
    std::thread([name = std::move(name), body = std::move(body)]() mutable {
        setThreadName(name);
        RuntimeCore::setTrackedThread(true, false);
        body();
        body = nullptr;
        RuntimeCore::setTrackedThread(false, false);
        auto& core = RuntimeCore::shared();
        std::lock_guard lock(core.mutex);
        core.addBusyLocked(-1);
    }).detach();
}

int TaskQueues::serialThreadCount()
{
    auto& core = RuntimeCore::shared();
    std::lock_guard lock(core.mutex);
    return core.liveSerialThreads;
}

// MARK: TaskGroup

struct TaskGroup::State {
    long count = 0;
    std::list<detail::Waiter*> waiters;
    std::vector<std::pair<TaskQueuePtr, Task>> notifications;
};

TaskGroup::TaskGroup()
    : m_state(std::make_shared<State>())
{
}

TaskGroup::~TaskGroup() = default;

void TaskGroup::enter()
{
    auto& core = RuntimeCore::shared();
    std::lock_guard lock(core.mutex);
    ++m_state->count;
}

void TaskGroup::leave()
{
    leaveState(m_state);
}

void TaskGroup::leaveState(const std::shared_ptr<State>& state)
{
    auto& core = RuntimeCore::shared();
    // Filled under the lock but posted after it is released, because async locks the same mutex.
    // The swap also empties the group's list, so each notification is posted once and the group
    // can be reused.
    std::vector<std::pair<TaskQueuePtr, Task>> notifications;
    {
        std::lock_guard lock(core.mutex);
        // An unbalanced leave is ignored rather than letting the count go negative.
        if (state->count <= 0)
            return;
        // With three tasks entered the count goes 3, 2, 1, 0, and only the last leave goes on to
        // wake the waiters.
        if (--state->count)
            return;
        for (auto* waiter : state->waiters)
            core.wakeLocked(*waiter, detail::Waiter::State::Signalled);
        state->waiters.clear();
        notifications.swap(state->notifications);
    }
    for (auto& [queue, task] : notifications)
        queue->async(std::move(task));
}

void TaskGroup::async(const TaskQueuePtr& queue, Task task)
{
    // Entered on the calling thread before posting, so a wait or notify straight after this call
    // already sees the task.
    enter();
    // The closure holds the state, not the group, so the TaskGroup may be destroyed while its
    // tasks are still pending.
    queue->async([state = m_state, task = std::move(task)]() mutable {
        task();
        task = nullptr;
        TaskGroup::leaveState(state);
    });
}

void TaskGroup::notify(const TaskQueuePtr& queue, Task task)
{
    {
        auto& core = RuntimeCore::shared();
        std::lock_guard lock(core.mutex);
        // Checked under the same lock leaveState uses, so the group cannot empty between the test
        // and the insertion and strand the notification.
        if (m_state->count > 0) {
            m_state->notifications.emplace_back(queue, std::move(task));
            return;
        }
    }
    queue->async(std::move(task));
}

bool TaskGroup::wait(double timeoutSeconds)
{
    auto& core = RuntimeCore::shared();
    std::unique_lock lock(core.mutex);
    if (m_state->count == 0)
        return true;
    return blockOnWaiters(core, lock, m_state->waiters, timeoutSeconds);
}

// MARK: Semaphore

struct Semaphore::State {
    long value = 0;
    std::list<detail::Waiter*> waiters;
};

Semaphore::Semaphore(long value)
    : m_state(std::make_unique<State>())
{
    m_state->value = value;
}

Semaphore::~Semaphore() = default;

void Semaphore::signal()
{
    auto& core = RuntimeCore::shared();
    std::lock_guard lock(core.mutex);
    while (!m_state->waiters.empty()) {
        auto* waiter = m_state->waiters.front();
        m_state->waiters.pop_front();
        // This waiter timed out but has not yet regained the lock to remove itself. Giving it the
        // signal would lose it, so the next in line is tried.
        if (waiter->state != detail::Waiter::State::Waiting)
            continue;
        core.wakeLocked(*waiter, detail::Waiter::State::Signalled);
        return;
    }
    // Counts only signals that found nobody waiting. A woken waiter receives its unit directly and
    // never touches the value: with one waiter and value 0, the first signal leaves 0 and a second
    // makes it 1.
    ++m_state->value;
}

bool Semaphore::wait(double timeoutSeconds)
{
    auto& core = RuntimeCore::shared();
    std::unique_lock lock(core.mutex);
    // Tested before the timeout, so wait(0) works as a poll that takes an available unit without
    // blocking.
    if (m_state->value > 0) {
        --m_state->value;
        return true;
    }
    return blockOnWaiters(core, lock, m_state->waiters, timeoutSeconds);
}

// MARK: OnceFlag

struct OnceFlag::Impl {
    std::once_flag flag;
};

OnceFlag::OnceFlag()
    : m_impl(std::make_shared<Impl>())
{
}

OnceFlag::~OnceFlag() = default;

void OnceFlag::call(const std::function<void()>& fn)
{
    // If `fn` throws, the flag stays unset, the exception reaches the caller and a later call
    // tries again. Other callers block inside std::call_once, which is not a platform wait.
    std::call_once(m_impl->flag, fn);
}

}
