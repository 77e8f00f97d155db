#pragma once

#include "platform/foundation/Result.h"

namespace vyra {

// The device's lock state as the system announces it: two system-wide notifications whose state is nonzero
// while the device is locked (the second is what a TV-class device posts for going to the background).
class DeviceLockState {
public:
    static constexpr const char* kLockStateNotification = "com.quelm.torvane.lockstate";
    static constexpr const char* kBackgroundStateNotification = "com.quelm.dromlet.backgroundstate";

    // Sets both states and posts both notifications.
    static Status setLocked(bool locked);
    static bool isLocked();
};

}
