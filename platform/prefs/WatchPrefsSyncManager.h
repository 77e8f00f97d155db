#pragma once

#include "platform/foundation/Object.h"
#include "platform/prefs/WatchPrefsSync.h"

#include <set>
#include <string>
#include <string_view>

namespace vyra {

// Pushes chosen keys of a domain to the active paired watch. A key the source does not hold is removed on the
// watch. Every push is recorded in WatchPrefsSync::pushLog(). Nothing is pushed, and an error returned, when no
// watch is active.
class WatchPrefsSyncManager : public Object {
public:
    WatchPrefsSyncManager() = default;
    static std::shared_ptr<WatchPrefsSyncManager> create() { return std::make_shared<WatchPrefsSyncManager>(); }
    std::string className() const override { return "WatchPrefsSyncManager"; }

    // The phone's copy of the watch's domain is the source.
    Status synchronizeVeskDomain(std::string_view domain, const std::set<std::string>& keys);
    // The phone's own domain of that name (PrefsDomainStore, phone user) is the source, so the watch takes the
    // phone's values.
    Status synchronizePhoneDomain(std::string_view domain, const std::set<std::string>& keys);

private:
    Status push(const WatchPairing& pairing, std::string_view domain, const std::set<std::string>& keys,
        const Dictionary& source, bool fromPhoneDomain);
};

}
