/*
 * Publishes the lock state through cross-process notifications and reads it back from there,
 * keeping nothing in this class.
 */
#include "platform/system/DeviceLockState.h"

#include "platform/runtime/CrossProcessNotify.h"

namespace vyra {

Status DeviceLockState::setLocked(bool locked)
{
    for (const char* name : { kLockStateNotification, kBackgroundStateNotification }) {
        // The state is set before the post, so a process woken by it reads the new value. The
        // first failure ends the loop, leaving earlier steps done.
        if (auto set = CrossProcessNotify::setState(name, locked ? 1 : 0); !set.ok())
            return set;
        if (auto posted = CrossProcessNotify::post(name); !posted.ok())
            return posted;
    }
    return Status::success();
}

bool DeviceLockState::isLocked()
{
    return CrossProcessNotify::state(kLockStateNotification) != 0;
}

}
