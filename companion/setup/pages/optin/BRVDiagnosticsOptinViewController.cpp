/*
 * Runs the diagnostics opt-in page on top of the shared opt-in base, which receives its text keys
 * from here. The device policy service decides whether the page is needed and how it presents
 * itself, and it also stores the answer. A confirmed choice is saved on the phone, sent to the
 * watch and then reported as done.
 */
#include "companion/setup/pages/optin/BRVDiagnosticsOptinViewController.h"

#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/flow/BRVSetupPagesHost.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/pages/optin/BRVOptinPageSupport.h"
#include "platform/system/DevicePolicyService.h"
#include "platform/watch/SetupChannelController.h"

using namespace vyra;

BRV_REGISTER_GANDLE_CONTROLLER(BRVDiagnosticsOptinViewController, "BRVOptinViewController");

namespace {

const BRVSettingOptinTexts kTexts { "DIAG_TITLE", "WHAT_IS_DIAGS", "DIAG_DETAIL", "DIAG_DETAIL_FYI", "DIAG_ACCEPT",
    "DIAG_DECLINE", "ABOUT_DIAGS", "Screen-Diagnostics", "DIAGS", "ABOUT_DIAGNOSTICS_PRIVACY", "AboutDiagnostics",
    "ABOUT_DIAGNOSTICS_INFO_TEXT", {}, std::nullopt };

}

BRVDiagnosticsOptinViewController::BRVDiagnosticsOptinViewController()
    : BRVSettingOptinViewController(kTexts)
{
    // Read once, at construction: only an effective yes turns this mode on.
    setFyiMode(DevicePolicyService::sharedConnection().effectiveBoolValueForSetting(
                   DevicePolicyService::kSettingDiagnosticsSubmissionAllowed)
        == DevicePolicyService::kBoolYes);
}

bool BRVDiagnosticsOptinViewController::controllerNeedsToRun()
{
    // A setting locked by restrictions leaves the user nothing to choose.
    return !DevicePolicyService::sharedConnection().isSettingLockedDownByRestrictions(
        DevicePolicyService::kSettingDiagnosticsSubmissionAllowed);
}

void BRVDiagnosticsOptinViewController::applyConfirmedOptin(bool choice)
{
    DevicePolicyService::sharedConnection().setBoolValueForSetting(
        choice, DevicePolicyService::kSettingDiagnosticsSubmissionAllowed);
    // The channel can be absent; the choice is already stored by then, and the page still
    // finishes.
    if (auto channel = BRVSetupPagesHost()->bridgeController())
        channel->sendDiagnosticsChoice(choice);
    BRVSetupPageDone(*this);
}
