/*
 * Keeps the phone's accounts in memory and asks the account service to refresh them or save them
 * to a paired watch. Both requests are property-list POSTs built by serviceRequest, and their
 * completions hand the answer to takePropertiesReply or takeSaveReply, which judge it without
 * touching the network. A good properties answer changes the account itself, while a good save
 * adds a pair to m_saved. One mutex guards both lists, and it is not held while a request runs or
 * a completion is called.
 */
#include "platform/account/UserAccountStore.h"

#include "platform/account/UserAccountCenter.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/net/UrlSession.h"
#include "platform/watch/PairedWatchRegistry.h"

namespace vyra {

namespace {

constexpr double kStoreRequestTimeout = 30;

UrlRequest serviceRequest(const std::string& path, const Dictionary& body)
{
    UrlRequest request(UserAccountCenter::serviceUrlForPath(path), UrlRequestCachePolicy::ReloadIgnoringLocalCacheData,
        kStoreRequestTimeout);
    request.setHttpMethod("POST");
    request.setHttpBody(PropertyListCodec::serialize(Value(body), PropertyListCodec::Format::Xml).valueOr({}));
    request.setValueForHttpHeaderField("application/x-plist", "Content-Type");
    request.setValueForHttpHeaderField(UserAccountCenter::deviceClientInfoHeader(), "X-Vuv-Client-Info");
    return request;
}

}

std::shared_ptr<UserAccountStore> UserAccountStore::shared()
{
    static auto store = std::make_shared<UserAccountStore>();
    return store;
}

// Returns a copy of the list, so a caller can walk it without the lock; the pointers in it still
// lead to the store's own account objects.
std::vector<UserAccountPtr> UserAccountStore::accounts() const
{
    std::lock_guard lock(m_mutex);
    return m_accounts;
}

// The first cloud account in the order of adding wins; null when there is none.
UserAccountPtr UserAccountStore::primaryCloudAccount() const
{
    std::lock_guard lock(m_mutex);
    for (auto& account : m_accounts) {
        if (account->accountType() == UserAccount::kTypeCloud)
            return account;
    }
    return nullptr;
}

void UserAccountStore::addAccount(const UserAccountPtr& account)
{
    std::lock_guard lock(m_mutex);
    m_accounts.push_back(account);
}

void UserAccountStore::removeAllAccounts()
{
    std::lock_guard lock(m_mutex);
    m_accounts.clear();
    m_saved.clear();
}

// The completion needs no store, because takePropertiesReply is static; the captured pointer keeps
// the account alive until the answer arrives. An empty completion is accepted here.
void UserAccountStore::refreshAccountPropertiesWithCompletion(
    const UserAccountPtr& account, std::function<void(bool)> completion)
{
    auto request = serviceRequest(kPropertiesPath, Dictionary { { "account", Value(account->identifier()) } });
    UrlSession::shared()->dataTaskWithRequest(
        request,
        [account, completion](Data body, std::optional<HttpUrlResponse> response, std::optional<Error> error) {
            bool ok = takePropertiesReply(*account, body, response, error);
            if (completion)
                completion(ok);
        },
        TaskQueues::global());
}

void UserAccountStore::saveAccountToPairedDeviceWithOptions(
    const UserAccountPtr& account, const Dictionary& options, SaveCompletion completion)
{
    auto devices = PairedWatchRegistry::sharedInstance()->pairedDevices();
    auto credential = account->credential();
    if (devices.empty()) {
        // Posted rather than called directly, so the completion does not run inside this call and
        // arrives on the global queue, as it does after a real request.
        TaskQueues::global()->async([completion] {
            completion(false,
                Error::withDescription(UserAccountCenter::kStoreErrorDomain,
                    UserAccountCenter::kStoreErrorNoPairedDevice, "no paired watch to save the account to"));
        });
        return;
    }
    // Only the first paired watch is used, however many are paired.
    std::string pairingID = devices.front()->pairingID();
    Dictionary body { { "account", Value(account->identifier()) }, { "username", Value(account->username()) },
        { "pairedDevice", Value(pairingID) } };
    if (credential)
        body["password"] = Value(credential->password());
    auto request = serviceRequest(kSaveToDevicePath, body);
    // The option is optional: cookies stays null when the key is absent, and the request then goes
    // out without extra header fields.
    if (auto* cookies = options.count(UserAccountCenter::kTwoFactorLoginCookiesOption)
            ? options.at(UserAccountCenter::kTwoFactorLoginCookiesOption).ifDictionary()
            : nullptr) {
        for (auto& [name, value] : *cookies)
            request.setValueForHttpHeaderField(value.toString(), name);
    }
    // Keeps the store alive until the answer is recorded. shared_from_this needs a store owned by
    // a shared_ptr, so this method can't save from one on the stack.
    auto self = std::static_pointer_cast<UserAccountStore>(shared_from_this());
    UrlSession::shared()->dataTaskWithRequest(
        request,
        [self, account, pairingID, completion](
            Data body, std::optional<HttpUrlResponse> response, std::optional<Error> error) {
            auto failure = self->takeSaveReply(account->identifier(), pairingID, body, response, std::move(error));
            completion(!failure, failure);
        },
        TaskQueues::global());
}

bool UserAccountStore::takePropertiesReply(UserAccount& account, const Data& body,
    const std::optional<HttpUrlResponse>& response, const std::optional<Error>& error)
{
    if (error || !response || !response->isSuccess())
        return false;
    // A success with a body that is no dictionary brought no properties: not a refresh.
    auto document = PropertyListCodec::parse(body);
    if (!document || !document.value().isDictionary())
        return false;
    account.mergeProperties(document.value().dictionary());
    return true;
}

std::optional<Error> UserAccountStore::takeSaveReply(const std::string& accountIdentifier, const std::string& pairingID,
    const Data& body, const std::optional<HttpUrlResponse>& response, std::optional<Error> error)
{
    // A transfer error is kept as it is, even beside a 200 answer. With no response the status
    // counts as 0, which is not 2xx and so still becomes an error.
    if (!error)
        error = UserAccountCenter::errorFromServiceAnswer(response ? response->statusCode : 0, body);
    if (error)
        return error;
    // Locked only for the append and released on return, so the completion that follows may call
    // back into the store. Saving the same account twice leaves two entries.
    std::lock_guard lock(m_mutex);
    m_saved.emplace_back(accountIdentifier, pairingID);
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> UserAccountStore::savedToPairedDevices() const
{
    std::lock_guard lock(m_mutex);
    return m_saved;
}

}
