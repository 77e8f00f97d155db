/*
 * Decides which access groups an item may carry, completes certificate items before they are
 * stored, and supplies the certificate parts of a lookup. The groups come from a process-wide
 * override guarded by a mutex or, when none is set, from the main bundle's property list.
 * prepareItem() rewrites the caller's dictionary in place; the kData it settles on is what
 * addReferences() gives out as kValueRef and what distinctCertificates() compares.
 */
#include "platform/security/SecretItemStore.h"

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/security/CertificateTrust.h"
#include "platform/security/DigestCipherLib.h"

#include <algorithm>

// Certificate items and access groups of the secret item store.

namespace vyra {

namespace {

constexpr size_t kPersistentRefSize = 16;

std::mutex& groupsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// An empty optional means no override; an engaged but empty list is an override that entitles the
// program to no group. Hold groupsMutex() while using the reference.
std::optional<std::vector<std::string>>& programGroups()
{
    static std::optional<std::vector<std::string>> groups;
    return groups;
}

// A missing bundle, file or readable list gives no groups. Entries that are not strings are
// dropped: ("a", 5, "b") gives "a" and "b".
std::vector<std::string> entitledGroups()
{
    auto bundle = ResourceBundle::mainBundle();
    auto path = bundle ? bundle->pathForResource("Entitlements", "plist") : std::nullopt;
    if (!path)
        return {};
    auto bytes = FileUtilities::readFile(*path);
    auto plist = bytes ? PropertyListCodec::parse(*bytes) : Result<Value>(bytes.error());
    std::vector<std::string> groups;
    if (!plist)
        return groups;
    for (auto& group : (*plist)["keychain-access-groups"].array()) {
        if (group.isString())
            groups.push_back(group.string());
    }
    return groups;
}

}

void SecretItemStore::setProgramAccessGroups(std::optional<std::vector<std::string>> groups)
{
    std::lock_guard lock(groupsMutex());
    programGroups() = std::move(groups);
}

std::vector<std::string> SecretItemStore::programAccessGroups()
{
    {
        // The lock ends with this block, so the file reading below does not hold up other threads.
        std::lock_guard lock(groupsMutex());
        if (programGroups())
            return *programGroups();
    }
    return entitledGroups();
}

int32_t SecretItemStore::prepareItem(Dictionary& attributes)
{
    auto group = attributes.find(kAccessGroup);
    if (group != attributes.end()) {
        if (!group->second.isString())
            return kParam;
        auto allowed = programAccessGroups();
        if (std::find(allowed.begin(), allowed.end(), group->second.string()) == allowed.end())
            return kNoAccessForItem;
    }
    // Other classes end here, without a persistent reference.
    if (attributes[kClass].string() != kClassCertificate)
        return kSuccess;
    // The certificate may come as its reference or as its data.
    auto reference = attributes.find(kValueRef);
    // A reference wins over kData given beside it, and is erased so that the item holds the
    // certificate once. A later failure leaves this rewrite in the caller's dictionary.
    if (reference != attributes.end()) {
        attributes[kData] = reference->second;
        attributes.erase(reference);
    }
    auto data = attributes.find(kData);
    if (data == attributes.end() || !data->second.isData())
        return kParam;
    auto certificate = Certificate::createWithData(data->second.data());
    if (!certificate)
        return kParam;
    if (!attributes.count(kLabel))
        attributes[kLabel] = Value(certificate->subjectSummary());
    // Random bytes name the item, replacing any kPersistentRef the caller passed.
    Data persistent(kPersistentRefSize);
    if (!DigestCipherLib::randomBytes(persistent.data(), persistent.size()))
        return kIO;
    attributes[kPersistentRef] = Value(persistent);
    return kSuccess;
}

// Parts the item lacks are left out of the result without an error.
void SecretItemStore::addReferences(const Dictionary& item, const ReturnOptions& options, Dictionary& result)
{
    auto itemClass = item.find(kClass);
    bool certificate = itemClass != item.end() && itemClass->second.string() == kClassCertificate;
    if (options.ref && certificate) {
        auto data = item.find(kData);
        if (data != item.end())
            result[kValueRef] = data->second;
    }
    if (options.persistentRef) {
        auto persistent = item.find(kPersistentRef);
        if (persistent != item.end())
            result[kPersistentRef] = persistent->second;
    }
}

bool SecretItemStore::distinctCertificates(const Dictionary& a, const Dictionary& b)
{
    auto isCertificate = [](const Dictionary& item) {
        auto found = item.find(kClass);
        return found != item.end() && found->second.string() == kClassCertificate;
    };
    if (!isCertificate(a) || !isCertificate(b))
        return false;
    auto left = a.find(kData), right = b.find(kData);
    // With kData missing on either side the two count as distinct.
    return left == a.end() || right == b.end() || !(left->second == right->second);
}

}
