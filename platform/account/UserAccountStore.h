#pragma once

#include "platform/account/UserAccount.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/net/UrlRequest.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// The phone's account store: its accounts, and saving an account to the paired watch through the account
// service. Completions run on a global platform queue (callers hop to the main queue themselves).
class UserAccountStore : public Object {
public:
    static constexpr const char* kSaveToDevicePath = "/account/save-to-device";
    static constexpr const char* kPropertiesPath = "/account/properties";

    static std::shared_ptr<UserAccountStore> shared();
    std::string className() const override { return "UserAccountStore"; }

    std::vector<UserAccountPtr> accounts() const;
    // The cloud account of the phone's owner, or none.
    UserAccountPtr primaryCloudAccount() const;
    void addAccount(const UserAccountPtr& account);
    void removeAllAccounts();

    // Asks the service for the account's current properties; the completion runs in every case.
    void refreshAccountPropertiesWithCompletion(const UserAccountPtr& account, std::function<void(bool)> completion);
    // Saves the account (with its credential) to the paired watch. Options: kTwoFactorLoginCookiesOption.
    using SaveCompletion = std::function<void(bool success, std::optional<Error> error)>;
    void saveAccountToPairedDeviceWithOptions(
        const UserAccountPtr& account, const Dictionary& options, SaveCompletion completion);

    // The service's answers as the two requests take them (their completions run these). A properties answer is
    // merged into the account when it is a success whose body is a property-list dictionary, and only then true;
    // a save answer is none on success (the save is then recorded), else the error the answer names.
    static bool takePropertiesReply(UserAccount& account, const Data& body,
        const std::optional<HttpUrlResponse>& response, const std::optional<Error>& error);
    std::optional<Error> takeSaveReply(const std::string& accountIdentifier, const std::string& pairingID,
        const Data& body, const std::optional<HttpUrlResponse>& response, std::optional<Error> error);

    // The pairing IDs of the watches an account was saved to, in order (what the simulation knows of them).
    std::vector<std::pair<std::string, std::string>> savedToPairedDevices() const;

private:
    mutable std::mutex m_mutex;
    std::vector<UserAccountPtr> m_accounts;
    std::vector<std::pair<std::string, std::string>> m_saved;
};

}
