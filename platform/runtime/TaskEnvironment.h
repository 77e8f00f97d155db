#pragma once

#include "platform/foundation/Value.h"

#include <functional>

namespace vyra::testing {

// Puts the platform on a manual clock for the lifetime of the object: no timer, delay or timed wait moves
// until advance() says so. The calling thread acts as the main thread. One at a time per process.
class TaskEnvironment {
public:
    static constexpr double kStartTime = 1000.0;
    // 2026-01-01T09:00:00Z, a fixed wall clock for repeatable tests.
    static constexpr double kStartWallUnix = 1767258000.0;

    TaskEnvironment();
    ~TaskEnvironment();
    TaskEnvironment(const TaskEnvironment&) = delete;
    TaskEnvironment& operator=(const TaskEnvironment&) = delete;

    // Moves the clock forward, running in time order everything that falls due on the way (with the main
    // queue and the other queues drained after each), then drains once more. A negative span counts as zero;
    // a non-finite one, or one that takes the clock to infinity, is refused (false) and the clock stays put.
    bool advance(double seconds);
    // Drains the main queue and waits until every serial and global queue is idle, repeatedly, until
    // nothing is left to run at the current time.
    void runUntilIdle();
    // For answers from another process, which come in real time: moves the clock on in steps of
    // `stepSeconds` until `done` holds, between steps waiting for the main queue to get work (never longer
    // than a step's worth of real time, at most 10 ms), for at most `realSeconds` in all. Whether it held.
    bool advanceUntil(const std::function<bool()>& done, double realSeconds, double stepSeconds = 0.05);

    double now() const;
    Date currentDate() const;
    // Tasks and timers waiting for a later time.
    size_t pendingDelayedCount() const;
    // Whether some thread is in a platform wait with a deadline (so a test knows the wait began before it
    // moves the clock).
    bool hasTimedWaiter() const;
};

}
