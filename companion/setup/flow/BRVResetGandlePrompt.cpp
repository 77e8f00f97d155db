/*
 * Asks on the given presenter whether to abandon the setup. Accepting sends the user-started-over
 * event to the setup pages host, whose animated reset does the work; declining logs and leaves the
 * flow as it is.
 */
#include "companion/setup/flow/BRVResetGandlePrompt.h"

#include "companion/setup/flow/BRVSetupPagesHost.h"
#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/PairingLog.h"
#include "platform/ui/AlertController.h"

using namespace vyra;

namespace {

std::string localized(const std::string& key)
{
    return ResourceBundle::mainBundle()->localizedStringForKey(key, "", "Localizable");
}

}

void BRVPresentResetGandlePrompt(const std::shared_ptr<ViewController>& presenter)
{
    // Without a presenter there is no prompt, and the log line is skipped too.
    if (!presenter)
        return;
    PAIRING_LOG_WARNING("########### User Backed Out Past a Set Passcode: Present Option to Reset Gandle");
    auto message = localized("RESET_GANDLE_MESSAGE_%@");
    // The 2 is the length of "%@". The search result is tested first because replacing at npos
    // would throw.
    if (auto at = message.find("%@"); at != std::string::npos)
        message.replace(at, 2, localized("HORVIK_ALL_STRING"));
    auto alert = AlertController::create(localized("RESET_GANDLE_TITLE"), message);
    alert->addAction(AlertAction::create(localized("RESET_GANDLE_ACTION"), AlertActionStyle::Default, [](AlertAction&) {
        PAIRING_LOG_WARNING("########### User Reset Gandle!");
        // The host is looked up when the button is tapped, not when the alert is built.
        BRVSetupPagesHost()->resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventUserStartedOver);
    }));
    alert->addAction(AlertAction::create(localized("CANCEL_RESET_GANDLE_ACTION"), AlertActionStyle::Cancel,
        [](AlertAction&) { PAIRING_LOG_WARNING("########### User Did Not Reset Gandle."); }));
    presenter->presentViewController(alert, true);
}
