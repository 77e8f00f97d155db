// An account's properties as the account service answers them, merged into the account as the store does: any
// answer leaves an account whose every property reads, whose person and account identifiers are the answer's
// texts of those names (or stay as they were), and whose identity never changes.
#include "platform/account/UserAccount.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/fuzz/FuzzTarget.h"

using namespace vyra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto document = PropertyListCodec::parse(Data(data, data + size));
    if (!document || !document->isDictionary())
        return 0;
    auto account = std::make_shared<UserAccount>("ACCOUNT-1", "com.vyra.account.cloud", "me@vyra.local");
    account->setPersonID("P-0");
    account->setAccountIdentifier("A-0");
    const auto& answer = document->dictionary();
    account->mergeProperties(answer);
    auto expected = [&](const char* key, const char* before) {
        auto found = answer.find(key);
        return found != answer.end() && found->second.isString() ? found->second.string() : std::string(before);
    };
    VYRA_FUZZ_CHECK(account->personID() == expected("personID", "P-0"));
    VYRA_FUZZ_CHECK(account->accountIdentifier() == expected("accountIdentifier", "A-0"));
    VYRA_FUZZ_CHECK(account->identifier() == "ACCOUNT-1" && account->username() == "me@vyra.local");
    auto properties = account->properties();
    for (const auto& [key, value] : answer)
        VYRA_FUZZ_CHECK(properties.count(key) && properties.at(key) == value);
    (void)account->description();
    // A second answer merges over the first.
    account->mergeProperties(answer);
    VYRA_FUZZ_CHECK(account->properties() == properties);
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    // What the service answers: the person, the account, the services the account uses.
    Dictionary answer { { "personID", Value("1234567890") }, { "accountIdentifier", Value("me@vyra.local") },
        { "firstName", Value("Ada") }, { "lastName", Value("Quill") }, { "primaryEmailVerified", Value(true) },
        { "services", Value(Array { Value("mail"), Value("backup") }) }, { "storageQuota", Value(int64_t(5) << 30) } };
    std::vector<std::string> result;
    for (auto format : { PropertyListCodec::Format::Xml, PropertyListCodec::Format::Binary }) {
        if (auto bytes = PropertyListCodec::serialize(Value(answer), format))
            result.push_back(fuzz::bytesText(*bytes));
    }
    return result;
}
