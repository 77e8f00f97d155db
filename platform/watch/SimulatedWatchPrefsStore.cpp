/*
 * Serves the watch's mirrored preferences from the watch-side store and hands out one process-wide
 * instance, which setShared can swap under a mutex. Callers get their own shared_ptr, so a store
 * taken before a swap lives on while they hold it.
 */
#include "platform/watch/SimulatedWatchPrefsStore.h"

#include "platform/prefs/WatchSideStore.h"

#include <mutex>

namespace vyra {

namespace {

// The files WatchPrefsSync pushes into: what the phone mirrors is what the watch reads.
class SideStorePrefsStore final : public SimulatedWatchPrefsStore {
public:
    Dictionary domain(std::string_view pairingID, std::string_view domain) const override
    {
        return WatchSideStore::shared()->domain(pairingID, domain);
    }
    void replaceDomain(std::string_view pairingID, std::string_view domain, const Dictionary& values) override
    {
        (void)WatchSideStore::shared()->replaceDomain(pairingID, domain, values);
    }
    void eraseAll(std::string_view pairingID) override { (void)WatchSideStore::shared()->eraseAll(pairingID); }
};

std::mutex s_sharedMutex;
std::shared_ptr<SimulatedWatchPrefsStore>& sharedStorage()
{
    // Built on first use, so it does not depend on the order of static initialization.
    static std::shared_ptr<SimulatedWatchPrefsStore> store = std::make_shared<SideStorePrefsStore>();
    return store;
}

}

std::shared_ptr<SimulatedWatchPrefsStore> SimulatedWatchPrefsStore::shared()
{
    std::lock_guard lock(s_sharedMutex);
    return sharedStorage();
}

void SimulatedWatchPrefsStore::setShared(std::shared_ptr<SimulatedWatchPrefsStore> store)
{
    std::lock_guard lock(s_sharedMutex);
    // Null brings back the default store, so shared() does not return null after it.
    sharedStorage() = store ? std::move(store) : std::make_shared<SideStorePrefsStore>();
}

}
