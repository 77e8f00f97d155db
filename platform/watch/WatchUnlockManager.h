#pragma once

#include "platform/foundation/Error.h"

#include <functional>
#include <optional>
#include <string>

namespace vyra {

// The unlock manager of the watch passcode service: whether the watch unlocks with the phone. Completions
// arrive on a global queue.
class WatchUnlockManager {
public:
    static WatchUnlockManager& shared();

    static constexpr const char* kErrorDomain = "com.vyra.watchpasscode.unlockmanager";
    enum ErrorCode : int64_t {
        kErrorUnknownDevice = 1,
        kErrorUnreachable = 2,
    };
    // Cross-process notification posted when unlock with phone changes.
    static constexpr const char* kUnlockStateDidChangeNotification = "com.vyra.watchpasscode.unlockstatechanged";

    using UnlockStateCompletion
        = std::function<void(bool unlockWithPhoneEnabled, bool passcodeEnabled, std::optional<Error>)>;
    void unlockStateForDevice(const std::string& deviceIdentifier, UnlockStateCompletion completion);
    void isUnlockEnabledWithDevice(
        const std::string& deviceIdentifier, std::function<void(bool, std::optional<Error>)> completion);
    void disableUnlockWithDevice(
        const std::string& deviceIdentifier, std::function<void(std::optional<Error>)> completion);

private:
    WatchUnlockManager() = default;
};

}
