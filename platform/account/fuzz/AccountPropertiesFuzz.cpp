// An answer of the account service taken by the account store as its requests take it: a properties answer that
// succeeds with a property dictionary is merged into the account (whose every property then reads, whose person
// and account identifiers are the answer's texts of those names or stay as they were, and whose identity never
// changes) and reports success; any other answer, or a failed status, leaves the account as it was and reports a
// failure. A save answer succeeds exactly on a 2xx status, and is then the only one recorded; otherwise its error
// is of the service's or the store's domain.
#include "platform/account/UserAccountCenter.h"
#include "platform/account/UserAccountStore.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/fuzz/FuzzTarget.h"

using namespace vyra;

namespace {

UserAccountPtr freshAccount()
{
    auto account = std::make_shared<UserAccount>("ACCOUNT-1", "com.vyra.account.cloud", "me@vyra.local");
    account->setPersonID("P-0");
    account->setAccountIdentifier("A-0");
    return account;
}

HttpUrlResponse answered(long statusCode)
{
    HttpUrlResponse response;
    response.url = "https://accounts.vyra.local/account/properties";
    response.statusCode = statusCode;
    return response;
}

void checkUnchanged(const UserAccount& account)
{
    VYRA_FUZZ_CHECK(account.properties().empty());
    VYRA_FUZZ_CHECK(account.personID() == "P-0" && account.accountIdentifier() == "A-0");
}

void checkPropertiesReply(const Data& body)
{
    auto document = PropertyListCodec::parse(body);
    bool dictionary = document && document->isDictionary();

    // Failures never merge, whatever the body.
    for (long status : { 0L, 199L, 304L, 404L, 500L }) {
        auto account = freshAccount();
        VYRA_FUZZ_CHECK(!UserAccountStore::takePropertiesReply(*account, body, answered(status), std::nullopt));
        checkUnchanged(*account);
    }
    auto failed = freshAccount();
    VYRA_FUZZ_CHECK(!UserAccountStore::takePropertiesReply(
        *failed, body, answered(200), Error::withDescription("vyra.UrlLoading", -1001, "timed out")));
    VYRA_FUZZ_CHECK(!UserAccountStore::takePropertiesReply(*failed, body, std::nullopt, std::nullopt));
    checkUnchanged(*failed);

    auto account = freshAccount();
    VYRA_FUZZ_CHECK(UserAccountStore::takePropertiesReply(*account, body, answered(200), std::nullopt) == dictionary);
    if (!dictionary) {
        checkUnchanged(*account);
        return;
    }
    const auto& answer = document->dictionary();
    auto expected = [&](const char* key, const char* before) {
        auto found = answer.find(key);
        return found != answer.end() && found->second.isString() ? found->second.string() : std::string(before);
    };
    VYRA_FUZZ_CHECK(account->personID() == expected("personID", "P-0"));
    VYRA_FUZZ_CHECK(account->accountIdentifier() == expected("accountIdentifier", "A-0"));
    VYRA_FUZZ_CHECK(account->identifier() == "ACCOUNT-1" && account->username() == "me@vyra.local");
    auto properties = account->properties();
    for (const auto& entry : answer)
        VYRA_FUZZ_CHECK(properties.count(entry.first) && properties.at(entry.first) == entry.second);
    (void)account->description();
    // A second answer merges over the first.
    VYRA_FUZZ_CHECK(UserAccountStore::takePropertiesReply(*account, body, answered(204), std::nullopt));
    VYRA_FUZZ_CHECK(account->properties() == properties);
}

void checkSaveReply(const Data& body)
{
    UserAccountStore store;
    VYRA_FUZZ_CHECK(!store.takeSaveReply("ACCOUNT-1", "PAIRING-1", body, answered(200), std::nullopt));
    for (long status : { 0L, 302L, 401L, 409L, 503L }) {
        auto error = store.takeSaveReply("ACCOUNT-1", "PAIRING-2", body, answered(status), std::nullopt);
        VYRA_FUZZ_CHECK(error);
        VYRA_FUZZ_CHECK(error->domain == UserAccountCenter::kServiceErrorDomain
            || error->domain == UserAccountCenter::kStoreErrorDomain);
        (void)error->description();
    }
    auto failed = store.takeSaveReply("ACCOUNT-1", "PAIRING-3", body, answered(200),
        Error::withDescription("vyra.UrlLoading", -1009, "the network is not reachable"));
    VYRA_FUZZ_CHECK(failed && failed->domain == "vyra.UrlLoading");
    auto saved = store.savedToPairedDevices();
    VYRA_FUZZ_CHECK(saved.size() == 1 && saved[0].first == "ACCOUNT-1" && saved[0].second == "PAIRING-1");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Data body(data, data + size);
    checkPropertiesReply(body);
    checkSaveReply(body);
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    // What the service answers: the person, the account, the services the account uses; and a refused save, with
    // the server's response and the cookies of a failed login.
    Dictionary answer { { "personID", Value("1234567890") }, { "accountIdentifier", Value("me@vyra.local") },
        { "firstName", Value("Ada") }, { "lastName", Value("Quill") }, { "primaryEmailVerified", Value(true) },
        { "services", Value(Array { Value("mail"), Value("backup") }) }, { "storageQuota", Value(int64_t(5) << 30) } };
    Dictionary refused { { "domain", Value("store") }, { "code", Value(int64_t(-5000)) },
        { UserAccountCenter::kServerResponseKey,
            Value(Dictionary { { UserAccountCenter::kResponseMessageKey, Value("Your password was changed.") } }) },
        { UserAccountCenter::kFailedLoginCookiesKey, Value(Dictionary { { "Cookie", Value("session=1") } }) } };
    std::vector<std::string> result;
    for (const auto& document : { answer, refused }) {
        for (auto format : { PropertyListCodec::Format::Xml, PropertyListCodec::Format::Binary }) {
            if (auto bytes = PropertyListCodec::serialize(Value(document), format))
                result.push_back(fuzz::bytesText(*bytes));
        }
    }
    return result;
}
