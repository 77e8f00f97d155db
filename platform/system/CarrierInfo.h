#pragma once

#include "platform/foundation/Result.h"

#include <optional>
#include <string>

namespace vyra {

// The mobile carrier the device is on, kept in "/System/Library/Vyra/Carrier.plist" under the root (written by
// tests and the launcher's `carrier "NAME"` line) and read on every query. None by default: a device without a
// carrier.
class CarrierInfo {
public:
    static constexpr const char* kCarrierPath = "/System/Library/Vyra/Carrier.plist";
    static constexpr const char* kCarrierNameKey = "CarrierName";

    static std::optional<std::string> carrierName();
    // None removes the carrier.
    static Status setCarrierName(const std::optional<std::string>& name);
};

}
