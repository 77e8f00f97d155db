#pragma once

#include "platform/foundation/Value.h"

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

    double now() const;
    Date currentDate() const;
    // Tasks and timers waiting for a later time.
    size_t pendingDelayedCount() const;
    // Whether some thread is in a platform wait with a deadline (so a test knows the wait began before it
    // moves the clock).
    bool hasTimedWaiter() const;
};

}
