#pragma once

#include "platform/foundation/Result.h"

#include <cstdint>

// The setup position kept in the app's defaults ("CurrentController"): the page the flow last began.
class BRVSetupFlowPreferences {
public:
    static constexpr const char* kCurrentControllerKey = "CurrentController";

    // Stores the position and synchronises the defaults; the failure of either is answered.
    static vyra::Status beganController(uint64_t position);
    // The stored position; 0 when none is stored.
    static uint64_t position();
};
