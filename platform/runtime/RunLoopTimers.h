#pragma once

#include "platform/foundation/Object.h"
#include "platform/runtime/TaskQueues.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace vyra {

// A one-shot or repeating timer on the platform clock. Main-queue timers fire on the main run loop in
// their modes; a timer for another queue fires as a task of that queue. A scheduled timer is kept alive
// by its schedule until it is invalidated (or, one-shot, has fired), whether or not the caller keeps it.
class Timer : public Object {
public:
    using Callback = std::function<void(Timer&)>;

    static std::shared_ptr<Timer> scheduled(double intervalSeconds, bool repeats, Callback callback,
        TaskQueuePtr queue = nullptr, std::set<std::string> modes = { "default" });
    ~Timer() override;
    std::string className() const override { return "Timer"; }

    void invalidate();
    bool isValid() const;
    bool repeats() const;
    double interval() const;
    // Platform-clock time of the next firing.
    double fireTime() const;
    void setFireTime(double time);
    // Fires now, out of schedule; a one-shot timer is then invalid.
    void fire();
    void addMode(std::string mode);

private:
    Timer() = default;
    struct State;
    static void armLocked(const std::shared_ptr<Timer>& timer);
    static void postFiring(const std::shared_ptr<Timer>& timer, uint64_t token);
    static void fireScheduled(const std::shared_ptr<Timer>& timer, uint64_t token);
    std::shared_ptr<State> m_state;
};

class RunLoopTimers {
public:
    // The platform clock's time.
    static double now();
    // Timers scheduled and still valid (for tests and diagnostics).
    static size_t activeTimerCount();
};

}
