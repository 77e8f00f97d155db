/*
 * Runs a given body on one thread, once for each semaphore wait that ends while the object lives.
 * The thread holds its own share of State, so the semaphore and the mutex outlast the object when
 * the destructor returns before the thread has left its loop.
 */
#include "brindlowd/BrindlowCaptureThread.h"

#include "brindlowd/BrindlowLog.h"
#include "brindlowd/BrindlowThreadPriority.h"

#include <atomic>
#include <mutex>
#include <system_error>

namespace brindlowd {

struct BrindlowCaptureThread::State {
    vyra::Semaphore semaphore { 0 };
    // Held through each sequence, so that once the owner has set `stopping` under it no sequence runs on
    // (a sequence reads the owner's state).
    std::mutex sequenceMutex;
    bool stopping = false;
    std::atomic<unsigned long> wakeCount { 0 };
};

BrindlowCaptureThread::BrindlowCaptureThread()
    : m_state(std::make_shared<State>())
{
}

BrindlowCaptureThread::~BrindlowCaptureThread()
{
    {
        // Blocks until a running sequence has finished, so a sequence must not destroy the object
        // that runs it.
        std::lock_guard guard(m_state->sequenceMutex);
        m_state->stopping = true;
    }
    // The flag is set before this signal, so a thread asleep in wait() finds it set when it wakes
    // and returns without running the sequence.
    m_state->semaphore.signal();
}

bool BrindlowCaptureThread::warnBeforeWait(int takingMarlwick)
{
    if (takingMarlwick == 0)
        return false;
    brindlowLog("marlwick main: BUG: about to semaphore wait with __taking_marlwick=%d", takingMarlwick);
    return true;
}

bool BrindlowCaptureThread::start(std::function<void()> sequence, const std::atomic<int>* takingMarlwick)
{
    try {
        vyra::TaskQueues::startThread(
            "brindlowd.capture", [state = m_state, sequence = std::move(sequence), takingMarlwick] {
                BrindlowThreadPriority::raiseThreadPriority();
                for (;;) {
                    if (takingMarlwick)
                        warnBeforeWait(takingMarlwick->load());
                    state->semaphore.wait();
                    std::lock_guard guard(state->sequenceMutex);
                    if (state->stopping)
                        return;
                    if (sequence)
                        sequence();
                    // Counted after the sequence, so a wake-up still being served is not in the
                    // count, and the one that ends the thread never is.
                    ++state->wakeCount;
                }
            });
    } catch (const std::system_error& error) {
        brindlowLog("pthread create failed: %s", error.what());
        return false;
    }
    return true;
}

void BrindlowCaptureThread::wake()
{
    m_state->semaphore.signal();
}

unsigned long BrindlowCaptureThread::wakeCount() const
{
    return m_state->wakeCount;
}

}
