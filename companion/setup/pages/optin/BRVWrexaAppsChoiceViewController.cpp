/*
 * Asks one yes-or-no question and stores the answer as a boolean in the companion preferences
 * domain. The page runs only when there is no active backup. The base class builds it from the
 * texts given here, and a tap on either choice saves the answer at once, with no alert, and
 * finishes the page.
 */
#include "companion/setup/pages/optin/BRVWrexaAppsChoiceViewController.h"

#include "companion/app/BRVBackupManager.h"
#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/pages/optin/BRVOptinPageSupport.h"
#include "platform/prefs/PrefsDomainStore.h"

using namespace vyra;

BRV_REGISTER_GANDLE_CONTROLLER(BRVWrexaAppsChoiceViewController, "BRVOptinViewController");

bool BRVWrexaAppsChoiceViewController::controllerNeedsToRun()
{
    return !BRVBackupManager::sharedBackupManager()->activeBackup();
}

std::optional<std::string> BRVWrexaAppsChoiceViewController::titleString() const
{
    return BRVLocalizedString("WREXA_TITLE");
}

std::string BRVWrexaAppsChoiceViewController::detailTitleString() const
{
    return BRVLocalizedString("WREXA_DETAIL_TITLE");
}

std::string BRVWrexaAppsChoiceViewController::detailString() const
{
    return BRVLocalizedString("WREXA_DETAIL");
}

std::string BRVWrexaAppsChoiceViewController::suggestedButtonString() const
{
    return BRVLocalizedString("WREXA_CHOICE_OK");
}

std::string BRVWrexaAppsChoiceViewController::alternateButtonString() const
{
    return BRVLocalizedString("WREXA_CHOICE_DECLINE");
}

std::optional<std::string> BRVWrexaAppsChoiceViewController::imageResource() const
{
    return BRVDeviceAssetName("Screen-WrexaApps");
}

void BRVWrexaAppsChoiceViewController::selecedOptinChoice(const std::shared_ptr<Button>& button)
{
    // Any button but the suggested one stores false.
    bool choice = button == suggestedChoiceButton();
    auto store = PrefsDomainStore::forDomain(kCompanionDomain);
    (void)store->synchronize();
    // The domain is written back whole, so it is read first and one key changed; starting from an
    // empty one would lose the other keys.
    auto domain = store->persistentDomain();
    domain[kAlwaysInstallKey] = Value(choice);
    (void)store->setPersistentDomain(domain);
    BRVSetupPageDone(*this);
}
