/*
 * Reads, writes and clears portal device tokens in the secret item store. The queries build on one
 * another: class and service first, then the account on top, and reading, writing and clearing one
 * token share that full query. Writing looks the item up first, because adding and updating are
 * separate store calls.
 */
#include "feedback/core/session/PLXDeviceToken.h"
#include "feedback/core/model/PLXImport.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "platform/net/Url.h"
#include "platform/security/SecretItemStore.h"

using vyra::SecretItemStore;

vyra::Dictionary PLXDeviceToken::basicParameters()
{
    std::string service;
    // The service is the host alone, so tokens kept for different hosts stay apart. It stays empty
    // when there is no URL or it does not parse.
    if (auto url = PLXSharedConstants::ondrelURL()) {
        if (auto parsed = vyra::Url::parse(*url))
            service = parsed->host;
    }
    return { { SecretItemStore::kClass, vyra::Value(SecretItemStore::kClassGenericPassword) },
        { SecretItemStore::kService, vyra::Value(service) } };
}

vyra::Dictionary PLXDeviceToken::queryForParticipantID(const vyra::Value& participantID)
{
    auto query = basicParameters();
    // A number and its text form lead to the same item: 42 and "42" both give the account "42".
    query[SecretItemStore::kAccount]
        = vyra::Value(participantID.isNumber() ? std::to_string(participantID.toInteger()) : participantID.toString());
    return query;
}

std::optional<std::string> PLXDeviceToken::fetchDeviceTokenForParticipantID(const vyra::Value& participantID)
{
    std::vector<vyra::Dictionary> results;
    // Any status but success reads as "no token", so callers cannot tell a missing item from a
    // failed lookup.
    if (SecretItemStore::shared().copyMatching(queryForParticipantID(participantID), { .data = true }, results)
        != SecretItemStore::kSuccess)
        return std::nullopt;
    auto found = results.front().find(SecretItemStore::kData);
    if (found == results.front().end() || !found->second.isData())
        return std::nullopt;
    auto& data = found->second.data();
    return std::string(data.begin(), data.end());
}

void PLXDeviceToken::setDeviceTokenForParticipantID(const std::string& token, const vyra::Value& participantID)
{
    auto& store = SecretItemStore::shared();
    auto query = queryForParticipantID(participantID);
    vyra::Data data(token.begin(), token.end());
    std::vector<vyra::Dictionary> ignored;
    // Only the status matters here. Not found adds an item, success updates it, and any other
    // status leaves the store untouched.
    auto status = store.copyMatching(query, {}, ignored);
    if (status == SecretItemStore::kItemNotFound) {
        auto item = query;
        item[SecretItemStore::kLabel] = vyra::Value(PLXImport::localized("PLX_KEYCHAIN_LABEL"));
        item[SecretItemStore::kData] = vyra::Value(data);
        (void)store.add(item);
    } else if (status == SecretItemStore::kSuccess) {
        (void)store.update(query,
            { { SecretItemStore::kData, vyra::Value(data) },
                { SecretItemStore::kLabel, vyra::Value(PLXImport::localized("PLX_KEYCHAIN_LABEL")) } });
    }
}

void PLXDeviceToken::clearDeviceTokenForParticipantID(const vyra::Value& participantID)
{
    (void)SecretItemStore::shared().remove(queryForParticipantID(participantID));
}

// The query names no account, so it covers the tokens of all participants under this service.
void PLXDeviceToken::clearAllDeviceTokens()
{
    (void)SecretItemStore::shared().remove(basicParameters());
}
