#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/watch/PairedWatchDevice.h"

#include <functional>

// Starts passkey pairing with `device` for a page that waits for the registry's needs-passcode event: the event
// reaches `onNeedsPasscode` on the main queue for as long as the answered token is kept; the registry's begin
// callback only logs (`beganLine`, or `failedLine` with the error).
vyra::EventCenter::TokenPtr BRVBeginPasscodePairing(const vyra::PairedWatchDevicePtr& device,
    std::function<void(const vyra::Notification&)> onNeedsPasscode, const char* beganLine, const char* failedLine);
