/*
 * Supplies the texts and image of the long-passcode offer and, once the button is tapped, finishes
 * the page by naming the long-passcode create page as the next one.
 */
#include "companion/setup/pages/passcode/BRVPasscodeAdvancedViewController.h"

#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/pages/optin/BRVOptinPageSupport.h"

using namespace vyra;

BRV_REGISTER_GANDLE_CONTROLLER(BRVPasscodeAdvancedViewController, "BRVOptinViewController");

std::optional<std::string> BRVPasscodeAdvancedViewController::titleString() const
{
    return BRVLocalizedString("LONG_PASSCODE_TITLE");
}

std::string BRVPasscodeAdvancedViewController::detailTitleString() const
{
    return BRVLocalizedString("WHAT_IS_THIS");
}

std::string BRVPasscodeAdvancedViewController::detailString() const
{
    return BRVLocalizedString("LONG_PASSCODE_DESCRIPTION");
}

std::string BRVPasscodeAdvancedViewController::suggestedButtonString() const
{
    return BRVLocalizedString("ADD_LONG_PASSCODE");
}

std::optional<std::string> BRVPasscodeAdvancedViewController::imageResource() const
{
    return BRVDeviceAssetName("Screen-LongPasscode");
}

// The button argument is ignored: alternateButtonString() is empty, so there is one choice to make
// and it leads to the create page.
void BRVPasscodeAdvancedViewController::selecedOptinChoice(const std::shared_ptr<Button>&)
{
    BRVSetupPageDone(*this, "BRVPasscodeCreateComplexViewController");
}
