#include "platform/foundation/Clock.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/TaskQueues.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

// The loops of threads other than main, and the tasks every loop performs in its modes.

namespace vyra {

namespace {

// How often a loop waiting on the manual clock looks at it again: the test that advances it does not wake us.
constexpr auto kManualClockPoll = std::chrono::milliseconds(2);

}

struct RunLoop::State {
    struct Entry {
        std::function<void()> task;
        std::set<std::string> modes;
    };
    std::mutex mutex;
    std::condition_variable condition;
    std::deque<Entry> entries;
    std::map<std::string, int> sources;
    bool stopRequested = false;
    // Runs in a mode going on now.
    int running = 0;
};

RunLoop::RunLoop()
    : m_state(std::make_shared<State>())
{
}

RunLoop& RunLoop::current()
{
    if (TaskQueues::isMainThread())
        return main();
    // Ends with its thread.
    thread_local std::unique_ptr<RunLoop> loop(new RunLoop);
    return *loop;
}

void RunLoop::stopModeRun()
{
    std::lock_guard lock(m_state->mutex);
    // The main loop's own run() has a stop of its own; a later run in a mode must not inherit this one.
    if (isMain() && !m_state->running)
        return;
    m_state->stopRequested = true;
    m_state->condition.notify_all();
}

bool RunLoop::isMain() const
{
    return this == &main();
}

void RunLoop::performInModes(std::function<void()> task, std::set<std::string> modes)
{
    if (!task)
        return;
    // The main loop's default mode is its main queue.
    if (isMain() && (modes.count(kDefaultMode) || modes.count(kCommonModes))) {
        TaskQueues::main()->async(std::move(task));
        return;
    }
    std::lock_guard lock(m_state->mutex);
    m_state->entries.push_back({ std::move(task), std::move(modes) });
    m_state->condition.notify_all();
}

void RunLoop::addSource(const std::string& mode)
{
    std::lock_guard lock(m_state->mutex);
    ++m_state->sources[mode];
}

void RunLoop::removeSource(const std::string& mode)
{
    std::lock_guard lock(m_state->mutex);
    auto found = m_state->sources.find(mode);
    if (found == m_state->sources.end())
        return;
    if (--found->second <= 0)
        m_state->sources.erase(found);
    m_state->condition.notify_all();
}

RunLoop::RunResult RunLoop::runInModeUntil(const std::string& mode, double deadline, bool returnAfterSourceHandled)
{
    auto& state = *m_state;
    std::unique_lock lock(state.mutex);
    ++state.running;
    struct Leave {
        State& state;
        ~Leave() { --state.running; }
    } leave { state };
    bool handled = false;
    for (;;) {
        if (state.stopRequested) {
            state.stopRequested = false;
            return RunResult::kStopped;
        }
        auto entry = std::find_if(state.entries.begin(), state.entries.end(), [&](const State::Entry& candidate) {
            return candidate.modes.count(mode) || candidate.modes.count(kCommonModes);
        });
        if (entry != state.entries.end()) {
            auto task = std::move(entry->task);
            state.entries.erase(entry);
            lock.unlock();
            task();
            lock.lock();
            handled = true;
            if (returnAfterSourceHandled)
                return RunResult::kHandledSource;
            continue;
        }
        if (!state.sources.count(mode))
            return handled ? RunResult::kHandledSource : RunResult::kFinished;
        double now = Clock::now();
        if (now >= deadline)
            return RunResult::kTimedOut;
        if (Clock::isManual()) {
            state.condition.wait_for(lock, kManualClockPoll);
            continue;
        }
        auto wait = std::chrono::duration<double>(std::min(deadline - now, 3600.0));
        state.condition.wait_for(lock, std::chrono::duration_cast<std::chrono::steady_clock::duration>(wait));
    }
}

}
