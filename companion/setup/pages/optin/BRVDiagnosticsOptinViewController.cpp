#include "companion/setup/pages/optin/BRVDiagnosticsOptinViewController.h"

#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/flow/BRVSetupPagesHost.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/pages/optin/BRVOptinAboutPage.h"
#include "companion/setup/pages/optin/BRVOptinPageSupport.h"
#include "platform/system/DevicePolicyService.h"
#include "platform/watch/SetupChannelController.h"

using namespace vyra;

BRV_REGISTER_GANDLE_CONTROLLER(BRVDiagnosticsOptinViewController, "BRVOptinViewController");

BRVDiagnosticsOptinViewController::BRVDiagnosticsOptinViewController()
{
    setFyiMode(DevicePolicyService::sharedConnection().effectiveBoolValueForSetting(
                   DevicePolicyService::kSettingDiagnosticsSubmissionAllowed)
        == DevicePolicyService::kBoolYes);
}

bool BRVDiagnosticsOptinViewController::controllerNeedsToRun()
{
    return !DevicePolicyService::sharedConnection().isSettingLockedDownByRestrictions(
        DevicePolicyService::kSettingDiagnosticsSubmissionAllowed);
}

std::optional<std::string> BRVDiagnosticsOptinViewController::titleString() const
{
    return BRVLocalizedString("DIAG_TITLE");
}

std::string BRVDiagnosticsOptinViewController::detailTitleString() const
{
    return BRVLocalizedString("WHAT_IS_DIAGS");
}

std::string BRVDiagnosticsOptinViewController::detailString() const
{
    return BRVLocalizedString(fyiMode() ? "DIAG_DETAIL_FYI" : "DIAG_DETAIL");
}

std::string BRVDiagnosticsOptinViewController::suggestedButtonString() const
{
    return BRVLocalizedString(fyiMode() ? "OK" : "DIAG_ACCEPT");
}

std::string BRVDiagnosticsOptinViewController::alternateButtonString() const
{
    return BRVLocalizedString("DIAG_DECLINE");
}

std::optional<std::string> BRVDiagnosticsOptinViewController::aboutButtonString() const
{
    return BRVLocalizedString("ABOUT_DIAGS");
}

std::optional<std::string> BRVDiagnosticsOptinViewController::imageResource() const
{
    return BRVDeviceAssetName("Screen-Diagnostics");
}

void BRVDiagnosticsOptinViewController::selecedOptinChoice(const std::shared_ptr<Button>& button)
{
    if (fyiMode()) {
        BRVSetupPageDone(*this);
        return;
    }
    if (button == suggestedChoiceButton())
        showOptinConfirmationAlert("DIAGS", true);
    else
        applyConfirmedOptin(false);
}

void BRVDiagnosticsOptinViewController::selectedAboutDetail(const std::shared_ptr<Button>&)
{
    BRVPresentOptinAboutPage(std::static_pointer_cast<ViewController>(shared_from_this()), "ABOUT_DIAGNOSTICS_PRIVACY",
        "AboutDiagnostics", "ABOUT_DIAGNOSTICS_INFO_TEXT");
}

void BRVDiagnosticsOptinViewController::applyConfirmedOptin(bool choice)
{
    DevicePolicyService::sharedConnection().setBoolValueForSetting(
        choice, DevicePolicyService::kSettingDiagnosticsSubmissionAllowed);
    if (auto channel = BRVSetupPagesHost()->bridgeController())
        channel->sendDiagnosticsChoice(choice);
    BRVSetupPageDone(*this);
}
