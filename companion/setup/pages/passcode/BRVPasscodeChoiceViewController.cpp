/*
 * Offers a passcode, no passcode or further options, and shapes the page by the phone's device
 * policy. Constructing the page already sends the flattened restrictions towards the watch, before
 * the user has chosen. The policy is read again later, to decide whether declining is possible and
 * which image to show. Each choice ends in BRVSetupPageDone, which gets the next page's class
 * name, or no name when the passcode is declined.
 */
#include "companion/setup/pages/passcode/BRVPasscodeChoiceViewController.h"

#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/flow/BRVSetupPagesHost.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/pages/optin/BRVOptinPageSupport.h"
#include "platform/system/DevicePolicyService.h"
#include "platform/ui/Button.h"
#include "platform/watch/SetupChannelController.h"

using namespace vyra;

BRV_REGISTER_GANDLE_CONTROLLER(BRVPasscodeChoiceViewController, "BRVOptinViewController");

namespace {

auto& policy()
{
    return DevicePolicyService::sharedConnection();
}

}

BRVPasscodeChoiceViewController::BRVPasscodeChoiceViewController()
{
    // Without a bridge controller the send is skipped and the page is made all the same.
    if (auto channel = BRVSetupPagesHost()->bridgeController())
        channel->sendPasscodeRestrictions(flattenedRestrictions());
}

bool BRVPasscodeChoiceViewController::controllerNeedsToRun()
{
    return policy().boolRestrictionForFeature(DevicePolicyService::kFeatureRequireAlphanumericPasscode)
        != DevicePolicyService::kBoolYes;
}

Dictionary BRVPasscodeChoiceViewController::flattenedRestrictions()
{
    Dictionary flattened;
    for (auto& [feature, value] : policy().effectiveBoolRestrictions()) {
        if (!value.isNull())
            flattened[feature] = value;
    }
    // This loop must run second: its values overwrite bool ones of the same name. Nulls are
    // skipped, so a null here leaves the bool entry in place.
    for (auto& [feature, value] : policy().effectiveValueRestrictions()) {
        if (!value.isNull())
            flattened[feature] = value;
    }
    return flattened;
}

void BRVPasscodeChoiceViewController::viewDidLoad()
{
    BRVOptinViewController::viewDidLoad();
    // When the policy requires a passcode the user may not decline, so the alternate button goes.
    // It is looked up after the base class has loaded the view, and may be absent.
    if (policy().boolRestrictionForFeature(DevicePolicyService::kFeatureRequirePasscode)
            == DevicePolicyService::kBoolYes
        && alternateChoiceButton())
        alternateChoiceButton()->setHidden(true);
}

std::optional<std::string> BRVPasscodeChoiceViewController::titleString() const
{
    return BRVLocalizedString("PASSCODE_OPTIONS_TITLE");
}

std::string BRVPasscodeChoiceViewController::detailTitleString() const
{
    return BRVLocalizedString("WHAT_IS_THIS");
}

std::string BRVPasscodeChoiceViewController::detailString() const
{
    return BRVLocalizedStringWithProductName("PASSCODE_DESCRIPTION_%@");
}

std::string BRVPasscodeChoiceViewController::suggestedButtonString() const
{
    return BRVLocalizedString("ADD_PASSCODE");
}

std::string BRVPasscodeChoiceViewController::alternateButtonString() const
{
    return BRVLocalizedString("DO_NOT_ADD_PASSCODE");
}

std::optional<std::string> BRVPasscodeChoiceViewController::moreOptionsButtonString() const
{
    return BRVLocalizedString("PASSCODE_MORE_OPTIONS");
}

std::optional<std::string> BRVPasscodeChoiceViewController::imageResource() const
{
    bool noSimple = policy().boolRestrictionForFeature(DevicePolicyService::kFeatureAllowSimplePasscode)
        == DevicePolicyService::kBoolNo;
    // An absent minimum counts as 0.
    auto minimum = policy().valueRestrictionForFeature(DevicePolicyService::kValueMinimumPasscodeLength).toInteger(0);
    // Either rule is enough for the long image: a minimum of 4 with simple passcodes allowed gives
    // Screen-Passcode, a minimum of 5 gives Screen-LongPasscode.
    return BRVDeviceAssetName(noSimple || minimum >= 5 ? "Screen-LongPasscode" : "Screen-Passcode");
}

void BRVPasscodeChoiceViewController::selecedOptinChoice(const std::shared_ptr<Button>& button)
{
    if (button == suggestedChoiceButton())
        BRVSetupPageDone(*this, "BRVPasscodeCreateViewController");
    else
        BRVSetupPageDone(*this);
}

void BRVPasscodeChoiceViewController::selectedMoreOptions(const std::shared_ptr<Button>&)
{
    BRVSetupPageDone(*this, "BRVPasscodeAdvancedViewController");
}
