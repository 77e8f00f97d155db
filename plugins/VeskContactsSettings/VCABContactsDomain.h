#pragma once

#include "platform/foundation/Value.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"

#include <memory>
#include <optional>
#include <set>
#include <string>

// The watch's copy of "com.quelm.PeoplePicker" as one page holds it: its accessor and sync manager, made
// with the page and kept for its life. Reads synchronize first; each write pushes the one key written.
class VCABContactsDomain {
public:
    VCABContactsDomain();

    // The set of the five contact keys, built once per process.
    static const std::set<std::string>& contactsKeys();

    vyra::Value getValueForKey(const std::string& key);
    // An integer or boolean value read as such, else the default.
    int64_t integerForKey(const std::string& key, int64_t defaultValue);
    bool boolForKey(const std::string& key, bool defaultValue);
    void setValueForKeySyncWithClient(const vyra::Value& value, const std::string& key, bool sync);

    const vyra::WatchPrefsDomainAccessorPtr& domainAccessor() const { return m_domainAccessor; }
    const std::shared_ptr<vyra::WatchPrefsSyncManager>& syncManager() const { return m_syncManager; }

private:
    std::shared_ptr<vyra::WatchPrefsSyncManager> m_syncManager;
    vyra::WatchPrefsDomainAccessorPtr m_domainAccessor;
};
