#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace vyra {

using Task = std::function<void()>;

// A queue of tasks: the main queue (run by the main run loop on the main thread), a serial queue (one
// thread of its own, tasks in order) or a global queue (a pool, tasks concurrently).
class TaskQueue {
public:
    virtual ~TaskQueue() = default;

    virtual const std::string& label() const = 0;
    virtual bool isMain() const { return false; }
    virtual bool isSerial() const = 0;

    virtual void async(Task task) = 0;
    // Runs the task once `delaySeconds` have passed on the platform clock.
    virtual void asyncAfter(double delaySeconds, Task task) = 0;
    // Runs the task on this queue and waits for it; on the queue's own thread it runs inline.
    virtual void sync(Task task) = 0;
    // True while the calling thread runs a task of this queue.
    virtual bool isCurrent() const = 0;
};

using TaskQueuePtr = std::shared_ptr<TaskQueue>;

class TaskQueues {
public:
    enum class Priority { High, Default, Low, Background };

    static TaskQueuePtr main();
    // The queue keeps its thread while it is referenced or has tasks left; then the thread ends.
    static TaskQueuePtr createSerial(std::string label);
    static TaskQueuePtr global(Priority priority = Priority::Default);
    // The queue whose task the calling thread runs, or nullptr. On the main thread outside any other
    // queue's task: the main queue.
    static TaskQueuePtr current();

    // The process's main thread (the thread that runs main(), or the thread of a live TaskEnvironment).
    static bool isMainThread();
    // Runs the task now when on the main thread, otherwise posts it to the main queue.
    static void onMain(Task task);

    // Blocks the calling thread for `seconds` on the platform clock (a timed wait: on the manual clock it
    // ends when the clock is advanced past it).
    static void sleepFor(double seconds);
    // Starts a dedicated thread running `body`. It counts as busy for TaskEnvironment::runUntilIdle except
    // while it blocks in a platform wait.
    static void startThread(std::string name, Task body);

    // Threads of serial queues still running (for tests and diagnostics).
    static int serialThreadCount();
};

// Tracks a set of tasks and tells when all are done.
class TaskGroup {
public:
    TaskGroup();
    ~TaskGroup();
    void enter();
    void leave();
    void async(const TaskQueuePtr& queue, Task task);
    // Posts `task` to `queue` once the group is empty (at once if it is empty now).
    void notify(const TaskQueuePtr& queue, Task task);
    // Waits until the group is empty or `timeoutSeconds` pass on the platform clock; true when empty.
    bool wait(double timeoutSeconds = std::numeric_limits<double>::infinity());

private:
    struct State;
    static void leaveState(const std::shared_ptr<State>& state);
    std::shared_ptr<State> m_state;
};

// A counting semaphore whose timed wait runs on the platform clock.
class Semaphore {
public:
    explicit Semaphore(long value = 0);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
    void signal();
    // True when signalled, false when `timeoutSeconds` passed first.
    bool wait(double timeoutSeconds = std::numeric_limits<double>::infinity());

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Runs a function once per flag, whichever thread gets there first; the others wait for it.
class OnceFlag {
public:
    OnceFlag();
    ~OnceFlag();
    void call(const std::function<void()>& fn);

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

}
