#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <string>
#include <string_view>

namespace vyra {

// The watch's own copy of the preference domains mirrored to it. The phone writes it through WatchPrefsSync;
// the simulated watch only reads it, and writes it when a backup is restored or it is erased.
class SimulatedWatchPrefsStore {
public:
    virtual ~SimulatedWatchPrefsStore() = default;

    virtual Dictionary domain(std::string_view pairingID, std::string_view domain) const = 0;
    virtual void replaceDomain(std::string_view pairingID, std::string_view domain, const Dictionary& values) = 0;
    virtual void eraseAll(std::string_view pairingID) = 0;

    Value valueForKey(std::string_view pairingID, std::string_view domainName, std::string_view key) const
    {
        auto values = domain(pairingID, domainName);
        auto it = values.find(key);
        return it == values.end() ? Value() : it->second;
    }

    // The store the simulated watches use: by default the watch-side files of WatchPrefsSync.
    static std::shared_ptr<SimulatedWatchPrefsStore> shared();
    static void setShared(std::shared_ptr<SimulatedWatchPrefsStore>);
};

}
