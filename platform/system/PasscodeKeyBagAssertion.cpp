/*
 * Implements device-lock assertions and the count of those still held. An assertion shares a heap
 * flag with its time-out task; whichever of the destructor and the task comes first clears the
 * flag and lowers the count. The count and the refusal switch are global to the process.
 */
#include "platform/runtime/TaskQueues.h"
#include "platform/system/PasscodeKeyBag.h"

#include <atomic>

namespace vyra {

namespace {

std::atomic<bool> s_refuses { false };
std::atomic<int> s_held { 0 };
std::mutex s_heldLock;

// Marks the assertion no longer held, once.
void lapse(const std::shared_ptr<bool>& held)
{
    // Testing and clearing the flag under one lock keeps the destructor and the time-out from both
    // lowering the count.
    std::lock_guard lock(s_heldLock);
    if (!*held)
        return;
    *held = false;
    --s_held;
}

}

PasscodeKeyBag::DeviceLockAssertion::DeviceLockAssertion(AssertionKind kind)
    : m_kind(kind)
    , m_held(std::make_shared<bool>(true))
{
    ++s_held;
}

PasscodeKeyBag::DeviceLockAssertion::~DeviceLockAssertion()
{
    lapse(m_held);
}

bool PasscodeKeyBag::DeviceLockAssertion::isHeld() const
{
    std::lock_guard lock(s_heldLock);
    return *m_held;
}

std::unique_ptr<PasscodeKeyBag::DeviceLockAssertion> PasscodeKeyBag::createDeviceLockAssertion(
    AssertionKind kind, double timeoutSeconds)
{
    if (s_refuses)
        return nullptr;
    auto assertion = std::make_unique<DeviceLockAssertion>(kind);
    // The task holds only a weak reference to the flag, never the assertion itself, so it does
    // nothing if the holder has already dropped the assertion.
    std::weak_ptr<bool> held = assertion->m_held;
    TaskQueues::global()->asyncAfter(timeoutSeconds, [held] {
        if (auto state = held.lock())
            lapse(state);
    });
    return assertion;
}

int PasscodeKeyBag::heldAssertionCount() const
{
    return s_held;
}

void PasscodeKeyBag::setRefusesAssertions(bool refuses)
{
    s_refuses = refuses;
}

}
