#pragma once

#include "signin/Mobile/Common/Sources/ZRMKeychainItemInfo.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The library's access to the secret item store. Storing with sharing tries the universal access group, then
// the group the app's "Entitlements.plist" names, then no group.
class ZRMKeychainManager {
public:
    static constexpr const char* kSecAccessGroupsString = "keychain-access-groups";

    using Record = std::shared_ptr<ZRMKeychainItemInfo>;
    // A search finds nothing (none), one record, or (with a limit above 1) a list of them.
    using SearchResult = std::variant<std::monostate, Record, std::vector<Record>>;

    virtual ~ZRMKeychainManager() = default;

    // The default factory's key store; none while no engine is registered.
    static std::shared_ptr<ZRMKeychainManager> sharedInstance();

    std::optional<std::string> obtainAccessGroup();
    virtual std::optional<std::string> sharedAccessGroup() { return std::nullopt; }
    virtual std::optional<std::string> universalAccessGroup() { return std::nullopt; }

    // 0 on success, else the store's status; `result` receives the stored attributes.
    int32_t storeItemWithInfo(ZRMKeychainItemInfo& info, bool share, vyra::Dictionary* result);
    // Sets returnAttributes on the caller's record.
    SearchResult searchItemWithInfo(ZRMKeychainItemInfo& info);
    bool removeItemWithInfo(const ZRMKeychainItemInfo& info);
    void dumpResults(const SearchResult& results);
    void dumpResults(const SearchResult& results, bool printAttributes);
};
