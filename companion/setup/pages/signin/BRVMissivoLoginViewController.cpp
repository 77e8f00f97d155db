/*
 * Decides whether the messaging account needs its own sign-in, and if so passes the password the
 * user enters on to the device messaging service. The decision compares the cloud account's ID
 * with the messaging profile's ID and also looks at what the flow remembers of earlier sign-ins.
 * The service's answer returns to the main queue and leads to the next page or to an alert; the
 * alert's text comes from the server when the combined messaging sign-in failed, and other errors
 * go to the base class.
 */
#include "companion/setup/pages/signin/BRVMissivoLoginViewController.h"

#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/pages/optin/BRVOptinPageSupport.h"
#include "platform/account/UserAccountCenter.h"
#include "platform/account/UserAccountStore.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"

using namespace vyra;

BRV_REGISTER_GANDLE_CONTROLLER(BRVMissivoLoginViewController, "BRVVellorLoginViewController");

// Returns a copy, so the result stays valid after the service's list is gone. When several
// accounts match, the first one wins.
std::optional<MessagingAccount> BRVMissivoLoginViewController::primaryMissivoAccount()
{
    for (auto& account : DeviceMessagingService::messagingAccounts()) {
        if (account.accountType == MessagingAccount::kTypeAccountID)
            return account;
    }
    return std::nullopt;
}

bool BRVMissivoLoginViewController::controllerNeedsToRunForGandleControllerDelegate(BRVGandleControllerDelegate& driver)
{
    auto cloud = UserAccountStore::shared()->primaryCloudAccount();
    auto messaging = primaryMissivoAccount();
    // With a messaging account present and no cloud sign-in made in this flow, the page is needed
    // whatever the IDs say.
    if (messaging && !driver.hasSignedInToNebbel())
        return true;
    std::string personID = cloud ? cloud->personID() : std::string();
    std::string profileID = messaging ? messaging->profileID : std::string();
    // The prefix must go before comparing: "D:123" and "123" are the same person.
    if (profileID.starts_with("D:"))
        profileID.erase(0, 2);
    PAIRING_LOG_WARNING("########### %d %s: Nebbel DSID: (%s); Missivo DSID: (%s); combinedMessagesSignInFailed: (%d)",
        __LINE__, __func__, personID.c_str(), profileID.c_str(), driver.combinedMessagesSignInFailed() ? 1 : 0);
    // No messaging account, or one without an ID, leaves nothing to sign in to. This has to come
    // before the comparison, since an empty ID would differ from a real cloud ID and show the
    // page.
    if (profileID.empty())
        return false;
    // Also true when there is no cloud account, because its ID is then empty and the profile's is
    // not.
    if (personID != profileID)
        return true;
    // The IDs match, so the cloud sign-in should have covered messaging; the page is needed only
    // if that part failed.
    return driver.combinedMessagesSignInFailed();
}

std::optional<std::string> BRVMissivoLoginViewController::titleString() const
{
    return BRVLocalizedString("MISSIVO_TITLE");
}

std::string BRVMissivoLoginViewController::detailText() const
{
    return BRVLocalizedString("MISSIVO_WHY_SIGN_IN");
}

std::string BRVMissivoLoginViewController::username() const
{
    auto account = primaryMissivoAccount();
    return account ? account->loginID : std::string();
}

void BRVMissivoLoginViewController::signInToAccountWithPassword(const std::string& password)
{
    // Weak, so a request still running does not keep a closed page alive.
    std::weak_ptr<BRVMissivoLoginViewController> weak
        = std::static_pointer_cast<BRVMissivoLoginViewController>(shared_from_this());
    DeviceMessagingService::handOffCredentials(username(), password, [weak](std::optional<Error> error, bool success) {
        TaskQueues::main()->async([weak, error, success] {
            auto self = weak.lock();
            // The user or the flow may have left the page meanwhile; a late answer must then
            // neither move the flow on nor raise an alert.
            if (!self || !self->isTopPage(__func__, __LINE__))
                return;
            PAIRING_LOG_WARNING("########### %d %s: success: (%d); error: (%s)", __LINE__, __func__, success ? 1 : 0,
                error ? error->description().c_str() : "(null)");
            self->stopNetworkRequest();
            if (success)
                self->loggedInSuccessfully();
            else
                self->signInFailedWithError(error.value_or(Error(UserAccountCenter::kServiceErrorDomain, -1)));
        });
    });
}

void BRVMissivoLoginViewController::loggedInSuccessfully()
{
    BRVSetupPageDone(*this);
}

void BRVMissivoLoginViewController::signInFailedWithError(const Error& error)
{
    // Only this error is answered with the server's own texts; the rest take the base class's
    // path.
    if (!error.is(UserAccountCenter::kServiceErrorDomain, UserAccountCenter::kServiceErrorCombinedMessagingFailed)) {
        BRVVellorLoginViewController::signInFailedWithError(error);
        return;
    }
    // Stays empty when the error carries no dictionary, and each lookup below then yields an empty
    // string.
    Dictionary response;
    if (auto it = error.details.find(UserAccountCenter::kServerResponseKey);
        it != error.details.end() && it->second.isDictionary())
        response = it->second.dictionary();
    auto text = [&](const char* key) { return response.count(key) ? response.at(key).toString() : std::string(); };
    auto alert = AlertController::create(
        text(UserAccountCenter::kResponseTitleKey), text(UserAccountCenter::kResponseMessageKey));
    if (auto dismiss = text(UserAccountCenter::kResponseDismissButtonTitleKey); !dismiss.empty())
        alert->addAction(AlertAction::create(dismiss, AlertActionStyle::Cancel));
    // A button appears only if the server gave it a title. The address is copied into the handler,
    // which runs after this method has returned.
    if (auto action = text(UserAccountCenter::kResponseActionButtonTitleKey); !action.empty()) {
        auto url = text(UserAccountCenter::kResponseActionUrlKey);
        alert->addAction(AlertAction::create(action, AlertActionStyle::Default, [url](AlertAction&) {
            PAIRING_LOG_WARNING("########### %d %s: Opening URL: (%s)", __LINE__, __func__, url.c_str());
            if (auto app = Application::shared())
                app->openURL(url);
        }));
    }
    presentViewController(alert, true);
}
