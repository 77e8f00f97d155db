/*
 * Subscribes a page to the needs-passcode event and then asks the registry to start passkey
 * pairing with the device.
 */
#include "companion/setup/pairing/passkey/BRVPasscodePairing.h"

#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/PairedWatchRegistry.h"

using namespace vyra;

EventCenter::TokenPtr BRVBeginPasscodePairing(const PairedWatchDevicePtr& device,
    std::function<void(const Notification&)> onNeedsPasscode, const char* beganLine, const char* failedLine)
{
    // Observing comes before the start, so an event posted during the start call isn't missed.
    auto token = EventCenter::defaultCenter().observe(
        PairedWatchRegistry::kDeviceNeedsPasscodeNotification, std::move(onNeedsPasscode), nullptr, TaskQueues::main());
    // The two log lines are captured as bare pointers and read when the registry answers, so
    // callers must pass strings that last, such as literals.
    PairedWatchRegistry::sharedInstance()->startPasscodePairingWithDevice(
        device, [beganLine, failedLine](std::optional<Error> error) {
            if (!error)
                PAIRING_LOG_WARNING("%s", beganLine);
            else
                PAIRING_LOG_ERROR("%s %s", failedLine, error->description().c_str());
        });
    return token;
}
