#pragma once

#include "platform/runtime/TaskQueues.h"

#include <atomic>
#include <functional>
#include <memory>

namespace brindlowd {

// The thread that takes stack snapshots of hangs: it sleeps on its semaphore until the hang check wakes it,
// then runs one capture sequence (the body given at start) per wake-up.
class BrindlowCaptureThread {
public:
    BrindlowCaptureThread();
    // Ends the thread (at its next wake-up, which this causes).
    ~BrindlowCaptureThread();
    BrindlowCaptureThread(const BrindlowCaptureThread&) = delete;
    BrindlowCaptureThread& operator=(const BrindlowCaptureThread&) = delete;

    // False (and logged) when the thread could not be started. Before each wait the thread checks
    // `takingMarlwick` (when given): a sequence left set would keep the hang check from ever handing over.
    bool start(std::function<void()> sequence = {}, const std::atomic<int>* takingMarlwick = nullptr);
    // Logs the warning when a sequence is still marked as running; true when it did.
    static bool warnBeforeWait(int takingMarlwick);
    // Wakes the thread for one capture sequence.
    void wake();
    // Wake-ups the thread has taken (for tests).
    unsigned long wakeCount() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}
