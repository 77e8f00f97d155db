/*
 * Adds, finds and deletes items in the shared SecretItemStore, using ZRMKeychainItemInfo records
 * as both item and query. Each operation sends itemAttributes() to the store, and a search passes
 * the record's query options separately. Storing with sharing works through a chain of access
 * groups and leaves the last one tried in the caller's record. Removal searches before and after
 * the delete so that the debug log shows what changed. Failures are logged here and reach the
 * caller as a status, false or an empty result.
 */
#include "signin/Mobile/Common/Sources/ZRMKeychainManager.h"

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/security/SecretItemStore.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Mobile/Common/Sources/ZRMFactory.h"

using vyra::SecretItemStore;

namespace {

// Attributes for a log line: the secret itself is never written.
std::string loggable(const vyra::Dictionary& attributes)
{
    // Works on a copy, so the record being logged keeps its data. Only the kData entry is
    // replaced, and only if present, so the log still shows whether there was one; other entries
    // are printed as they are.
    auto shown = attributes;
    if (shown.count(SecretItemStore::kData))
        shown[SecretItemStore::kData] = vyra::Value("<redacted>");
    return vyra::Value(shown).description();
}

int32_t addToStore(ZRMKeychainItemInfo& info)
{
    ZRF_LOG(kZRFLogDebug, "Trying to store item to access group = %s", info.accessGroup().value_or("(null)").c_str());
    return SecretItemStore::shared().add(info.itemAttributes());
}

}

std::shared_ptr<ZRMKeychainManager> ZRMKeychainManager::sharedInstance()
{
    auto factory = ZRMFactory::defaultFactory();
    return factory ? factory->keychain() : nullptr;
}

// Returns the first group listed under kSecAccessGroupsString in the app's Entitlements.plist: a
// list of "A" and "B" gives "A". A missing file, a failed read or parse, and an unusable entry all
// give nullopt. The file is read again on each call.
std::optional<std::string> ZRMKeychainManager::obtainAccessGroup()
{
    ZRF_LOG(kZRFLogDebug, "Obtaining application access group");
    auto bundle = vyra::ResourceBundle::mainBundle();
    auto path = bundle ? bundle->pathForResource("Entitlements", "plist") : std::nullopt;
    if (!path) {
        ZRF_LOG(kZRFLogInfo, "Failed to resolve path to Entitlements.plist");
        return std::nullopt;
    }
    auto bytes = vyra::FileUtilities::readFile(*path);
    // A read error is carried over into the parse result, so the branch below reports both kinds
    // of failure.
    auto plist = bytes ? vyra::PropertyListCodec::parse(*bytes) : vyra::Result<vyra::Value>(bytes.error());
    if (!plist) {
        ZRF_LOG(kZRFLogError, "Failed to parse Entitlements.plist file with the following error: %s",
            plist.error().description().c_str());
        return std::nullopt;
    }
    auto& groups = (*plist)[kSecAccessGroupsString];
    // The order matters: at(0) may be looked at only once the value is known to be a non-empty
    // array.
    if (!groups.isArray() || groups.empty() || !groups.at(0).isString()) {
        ZRF_LOG(kZRFLogInfo, "Entitlements.plist does not contain %s entry", kSecAccessGroupsString);
        return std::nullopt;
    }
    ZRF_LOG(kZRFLogDebug, "Access group is %s", groups.at(0).string().c_str());
    return groups.at(0).string();
}

int32_t ZRMKeychainManager::storeItemWithInfo(ZRMKeychainItemInfo& info, bool share, vyra::Dictionary* result)
{
    ZRF_LOG(kZRFLogDebug, "Storing info to keychain for sharing: %s...", share ? "YES" : "NO");
    // The base class's universalAccessGroup() returns nullopt, which erases any group the caller
    // had set. Unless a subclass names a group, the first attempt therefore runs without one.
    if (share)
        info.setAccessGroup(universalAccessGroup());
    int32_t status = addToStore(info);
    // Only a refused access group on a shared store leads to another attempt; any other failure is
    // returned at once, since a different group would not be the remedy.
    if (status == SecretItemStore::kNoAccessForItem && share) {
        ZRF_LOG(kZRFLogInfo, "Failed to add info to %s access group", info.accessGroup().value_or("(null)").c_str());
        auto group = obtainAccessGroup();
        if (!group)
            ZRF_LOG(
                kZRFLogWarning, "Failed to resolve access application group. SSO between applications not available.");
        // If no group was found, this clears the entry, and the second attempt is already the one
        // without a group. That is why the third attempt below also requires a group.
        info.setAccessGroup(group);
        status = addToStore(info);
        if (status == SecretItemStore::kNoAccessForItem && group) {
            ZRF_LOG(kZRFLogDebug, "Failed to add info to %s access group", group->c_str());
            info.setAccessGroup(std::nullopt);
            ZRF_LOG(kZRFLogDebug, "Trying to store item to access group = %s (without access group)", "(null)");
            status = SecretItemStore::shared().add(info.itemAttributes());
            if (status != SecretItemStore::kSuccess)
                ZRF_LOG(kZRFLogError, "Failed to add info to keychain on 3rd attempt with %d error", int(status));
        } else if (status != SecretItemStore::kSuccess) {
            ZRF_LOG(kZRFLogError, "Failed to add info to keychain on 2nd attempt with %d error", int(status));
        }
    } else if (status != SecretItemStore::kSuccess) {
        ZRF_LOG(kZRFLogError, "Failed to add info to keychain with %d error with universal access group", int(status));
        return status;
    }
    // Catches failures of the second and third attempts; a failed first attempt that was not
    // retried has already returned.
    if (status != SecretItemStore::kSuccess)
        return status;
    ZRF_LOG(kZRFLogInfo, "Successfully stored info to access group %s", info.accessGroup().value_or("(null)").c_str());
    if (result)
        *result = info.itemAttributes();
    return SecretItemStore::kSuccess;
}

ZRMKeychainManager::SearchResult ZRMKeychainManager::searchItemWithInfo(ZRMKeychainItemInfo& info)
{
    double overall = ZRF_PROFILE_START("OVERALL");
    // Must come before the options are filled in below, as they are read from the record. The flag
    // stays set on the caller's record afterwards.
    info.setReturnAttributes(true);
    SecretItemStore::ReturnOptions options;
    options.data = info.returnData();
    options.attributes = info.returnAttributes();
    options.ref = info.returnRef();
    options.persistentRef = info.returnPersistentRef();
    uint32_t limit = info.returnLimit();
    // The store is asked for one match or for all, so any other limit is applied to the results
    // further down.
    options.all = limit != 1;
    std::vector<vyra::Dictionary> found;
    double search = ZRF_PROFILE_START("SEARCH");
    int32_t status = SecretItemStore::shared().copyMatching(info.itemAttributes(), options, found);
    ZRF_PROFILE_END("SEARCH", search);
    SearchResult result;
    // Finding nothing is an ordinary outcome and logged at debug level only. Real errors give the
    // same empty result, so callers cannot tell the two apart.
    if (status == SecretItemStore::kItemNotFound) {
        ZRF_LOG(kZRFLogDebug, "Item not found in the keychain");
    } else if (status != SecretItemStore::kSuccess) {
        ZRF_LOG(kZRFLogError, "Search in keychain failed with error: %s",
            ("SecretItemStore status " + std::to_string(status)).c_str());
    } else if (found.empty()) {
        ZRF_LOG(kZRFLogError, "Item was not found in the keychain although the search succeeded");
        ZRF_LOG(kZRFLogError, "Search in keychain failed with error: %s",
            ("SecretItemStore status " + std::to_string(SecretItemStore::kItemNotFound)).c_str());
    } else if (limit == 1) {
        result = std::make_shared<ZRMKeychainItemInfo>(found.front());
    } else {
        std::vector<Record> records;
        for (auto& attributes : found) {
            // With a limit of 1000 and 1200 matches, the first 1000 are kept in the store's order.
            // A single match under such a limit still comes back as a list of one.
            if (records.size() >= limit)
                break;
            records.push_back(std::make_shared<ZRMKeychainItemInfo>(attributes));
        }
        result = std::move(records);
    }
    ZRF_PROFILE_END("OVERALL", overall);
    return result;
}

bool ZRMKeychainManager::removeItemWithInfo(const ZRMKeychainItemInfo& info)
{
    ZRF_LOG(kZRFLogDebug, "Deleting items with attributes: %s", loggable(info.itemAttributes()).c_str());
    // The listing needs its own record because a search changes it and the given one is const.
    auto listing = info.copy();
    listing->setReturnLimit(1000);
    dumpResults(searchItemWithInfo(*listing));
    // Deletes by the original attributes, so everything the store matches to them goes, not just
    // the items listed. Finding nothing to delete counts as success.
    int32_t status = SecretItemStore::shared().remove(info.itemAttributes());
    if (status != SecretItemStore::kSuccess && status != SecretItemStore::kItemNotFound) {
        ZRF_LOG(kZRFLogError, "Error %d did occur while deliting token", int(status));
        return false;
    }
    ZRF_LOG(kZRFLogInfo, "Successfully deleted. Checking presence of item in keychain.");
    dumpResults(searchItemWithInfo(*listing));
    return true;
}

void ZRMKeychainManager::dumpResults(const SearchResult& results)
{
    dumpResults(results, false);
}

void ZRMKeychainManager::dumpResults(const SearchResult& results, bool printAttributes)
{
    // Leaves early when debug logging is off, before the attribute texts are built. The searches
    // that produced the results have run by then.
    if (!(ZRFLogSettingsGetLevelMask() & (1u << kZRFLogDebug)))
        return;
    if (std::holds_alternative<std::monostate>(results)) {
        ZRF_LOG(kZRFLogDebug, "NO ITEMS FOUND");
    } else if (auto* list = std::get_if<std::vector<Record>>(&results)) {
        ZRF_LOG(kZRFLogDebug, "FOUND %d ITEMS", int(list->size()));
        if (printAttributes) {
            for (auto& record : *list)
                ZRF_LOG(kZRFLogDebug, "FOUND ITEM: %s", loggable(record->attributes()).c_str());
        }
    } else {
        // A single record is printed with its attributes whatever printAttributes says; the flag
        // matters for lists only.
        ZRF_LOG(kZRFLogDebug, "FOUND ITEM: %s", loggable(std::get<Record>(results)->attributes()).c_str());
    }
}
