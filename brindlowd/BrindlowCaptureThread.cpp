#include "brindlowd/BrindlowCaptureThread.h"

#include "brindlowd/BrindlowLog.h"
#include "brindlowd/BrindlowThreadPriority.h"

#include <atomic>
#include <system_error>

namespace brindlowd {

struct BrindlowCaptureThread::State {
    vyra::Semaphore semaphore { 0 };
    std::atomic<bool> stopping { false };
    std::atomic<unsigned long> wakeCount { 0 };
};

BrindlowCaptureThread::BrindlowCaptureThread()
    : m_state(std::make_shared<State>())
{
}

BrindlowCaptureThread::~BrindlowCaptureThread()
{
    m_state->stopping = true;
    m_state->semaphore.signal();
}

bool BrindlowCaptureThread::start()
{
    try {
        vyra::TaskQueues::startThread("brindlowd.capture", [state = m_state] {
            BrindlowThreadPriority::raiseThreadPriority();
            for (;;) {
                state->semaphore.wait();
                if (state->stopping)
                    return;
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
