#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace vyra {

// The main run loop runs the main queue and the main-queue timers on the main thread. Every other thread has a
// loop of its own (current()). Any loop also runs the tasks performed in it for a mode, and only while it runs in
// that mode (runInModeUntil); the main loop's default mode is its main queue. A loop in a mode has sources while
// something is scheduled in it for that mode (addSource) or a task waits there.
//
//   auto& loop = RunLoop::current();
//   loop.addSource("private");
//   loop.performInModes([&] { finished = true; }, { "private" });
//   while (!finished && loop.runInModeUntil("private", deadline, true) == RunLoop::RunResult::kHandledSource) { }
class RunLoop {
public:
    enum class RunResult {
        // Nothing is scheduled in the mode and no task waits there.
        kFinished,
        kStopped,
        kTimedOut,
        kHandledSource,
    };

    static constexpr const char* kDefaultMode = "default";
    static constexpr const char* kCommonModes = "common";
    static constexpr const char* kTrackingMode = "tracking";

    static RunLoop& main();
    // The calling thread's loop (main() on the main thread), made on first use; it ends with its thread, so
    // nothing may stay scheduled in it after that.
    static RunLoop& current();
    bool isMain() const;

    // Runs the tasks of `mode` as they come until `deadline` (platform clock); with `returnAfterSourceHandled`
    // it returns after the first task. On the manual clock the deadline passes when a test advances the clock.
    RunResult runInModeUntil(const std::string& mode, double deadline, bool returnAfterSourceHandled);
    // Runs `task` on this loop when it runs in one of `modes`, in the order given. Any thread.
    void performInModes(std::function<void()> task, std::set<std::string> modes);
    // Something scheduled in the loop for a mode (a connection): counted, so the mode has sources.
    void addSource(const std::string& mode);
    void removeSource(const std::string& mode);

    // Runs until stop(). A stop() that comes before run() ends the next run() at once.
    void run();
    // Runs until `done` returns true (checked after each task) or `timeoutSeconds` pass on the platform clock.
    // True when `done` became true.
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds);
    // Runs every task that is due now, then returns.
    void runOnce();
    // Ends run() (main loop) or the run in a mode going on (any loop).
    void stop();

    // The mode the loop runs in; timers fire only in their modes (or in any mode when added for common modes).
    std::string currentMode() const;
    void setCurrentMode(std::string mode);

    struct State;

private:
    RunLoop();
    void stopModeRun();
    std::shared_ptr<State> m_state;
};

}
