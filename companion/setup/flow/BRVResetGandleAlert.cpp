/*
 * Builds the alert that offers to reset the setup, and separately carries out a reset by
 * unpairing. The alert knows nothing of watches: it runs the callback it was given. The unpairing
 * function looks at the first watch in the registry and either starts unpairing it or runs the
 * fallback.
 */
#include "companion/setup/flow/BRVResetGandleAlert.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/PairingLog.h"
#include "platform/ui/AlertController.h"
#include "platform/watch/PairedWatchRegistry.h"

using namespace vyra;

namespace {

std::string localized(const std::string& key)
{
    return ResourceBundle::mainBundle()->localizedStringForKey(key, "", "Localizable");
}

}

std::shared_ptr<AlertController> BRVResetGandleAlert(std::function<void()> reset)
{
    auto format = localized("RESET_GANDLE_MESSAGE_%@");
    // A translation without "%@" is used as it stands; replacing at npos would throw.
    if (auto at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, localized("HORVIK_ALL_STRING"));
    auto alert = AlertController::create(localized("RESET_GANDLE_TITLE"), format, AlertControllerStyle::Alert);
    alert->addAction(AlertAction::create(
        localized("RESET_GANDLE_ACTION"), AlertActionStyle::Default, [reset = std::move(reset)](AlertAction&) {
            if (reset)
                reset();
        }));
    alert->addAction(AlertAction::create(localized("CANCEL_RESET_GANDLE_ACTION"), AlertActionStyle::Cancel,
        [](AlertAction&) { PAIRING_LOG_WARNING("########### User Did Not Reset Gandle."); }));
    return alert;
}

bool BRVUnpairFirstDeviceForReset(const std::function<void()>& notPaired)
{
    auto registry = PairedWatchRegistry::sharedInstance();
    auto devices = registry->allDevices();
    // Calling front() on an empty vector is undefined, so an empty registry becomes a null device
    // and takes the fallback path.
    auto device = devices.empty() ? nullptr : devices.front();
    if (device && device->isPaired()) {
        PAIRING_LOG_WARNING("########### User Reset Gandle! - Unpairing");
        // The outcome arrives in the callback, which just logs it. A true result therefore means
        // the unpairing was requested, not that it succeeded.
        registry->unpairDeviceShouldObliterate(device, true, [](std::optional<Error> error) {
            PAIRING_LOG_WARNING("########### User Reset Gandle! - Unpairing result: (%s)",
                error ? error->description().c_str() : "(null)");
        });
        return true;
    }
    if (notPaired)
        notPaired();
    return false;
}
