#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

// The watch's own copy of the domains mirrored to it, one property-list file per pairing and domain under
// <root>/var/watch/<pairing ID>/Preferences. The phone writes it through WatchPrefsSyncManager; the simulated
// watch reads it, and writes it when it restores a backup or is erased. Every read looks at the files, so a
// write by another process shows at once.
class WatchSideStore {
public:
    static std::shared_ptr<WatchSideStore> shared();

    // Empty for an unknown pairing or domain, or a bad name.
    Dictionary domain(std::string_view pairingID, std::string_view domain) const;
    Value valueForKey(std::string_view pairingID, std::string_view domain, std::string_view key) const;
    std::vector<std::string> domainNames(std::string_view pairingID) const;

    // Sets `values` and removes `removedKeys` in one write.
    Status applyChanges(std::string_view pairingID, std::string_view domain, const Dictionary& values,
        const std::vector<std::string>& removedKeys);
    Status replaceDomain(std::string_view pairingID, std::string_view domain, const Dictionary& values);
    // Forgets every domain of the pairing.
    Status eraseAll(std::string_view pairingID);
};

}
