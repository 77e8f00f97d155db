/*
 * Holds the watches, the backups and the one serial queue, all guarded by a single mutex. Lookups
 * go through watches(), which copies the list under the lock, and then question the watches with
 * the lock released. A result can therefore be out of date by the time the caller uses it, but the
 * shared pointer keeps the watch itself alive.
 */
#include "platform/watch/SimulatedWatchCenter.h"

#include "platform/watch/PairedWatchRegistry.h"

#include <algorithm>
#include <random>

namespace vyra {

SimulatedWatchCenter& SimulatedWatchCenter::shared()
{
    // Allocated on first use and never deleted, so code that runs during static destruction can
    // still reach it.
    static SimulatedWatchCenter* center = new SimulatedWatchCenter;
    return *center;
}

TaskQueuePtr SimulatedWatchCenter::queue()
{
    std::lock_guard lock(m_mutex);
    if (!m_queue)
        m_queue = TaskQueues::createSerial("com.vyra.watchlink");
    return m_queue;
}

Result<SimulatedWatchPtr> SimulatedWatchCenter::addWatch(SimulatedWatchIdentity identity)
{
    if (identity.bluetoothData.empty()) {
        // The key is filled in before the identity check, so identityProblem() sees the identity
        // as it will be stored. Each of the 16 bytes keeps the low 8 bits of one draw.
        std::random_device device;
        identity.bluetoothData.resize(16);
        for (auto& byte : identity.bluetoothData)
            byte = static_cast<uint8_t>(device());
    }
    if (auto problem = SimulatedWatch::identityProblem(identity))
        return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, *problem);
    // The name check and the insertion share one lock; otherwise two concurrent calls with the
    // same name could both pass the check.
    std::lock_guard lock(m_mutex);
    for (auto& watch : m_watches) {
        if (watch->identity().advertisedName == identity.advertisedName)
            return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument,
                "a watch already advertises as \"" + identity.advertisedName + "\"");
    }
    auto watch = std::make_shared<SimulatedWatch>(std::move(identity));
    m_watches.push_back(watch);
    return watch;
}

void SimulatedWatchCenter::removeWatch(const SimulatedWatchPtr& watch)
{
    std::lock_guard lock(m_mutex);
    // Compares pointers, not identities; a watch that is not in the list leaves it unchanged.
    std::erase(m_watches, watch);
}

std::vector<SimulatedWatchPtr> SimulatedWatchCenter::watches() const
{
    std::lock_guard lock(m_mutex);
    return m_watches;
}

SimulatedWatchPtr SimulatedWatchCenter::watchForPairingID(std::string_view pairingID) const
{
    // A watch can have an empty pairing ID, so an empty search would otherwise match the first
    // such watch.
    if (pairingID.empty())
        return nullptr;
    for (auto& watch : watches()) {
        if (watch->pairingID() == pairingID)
            return watch;
    }
    return nullptr;
}

SimulatedWatchPtr SimulatedWatchCenter::watchWithAdvertisedName(std::string_view name) const
{
    for (auto& watch : watches()) {
        if (watch->identity().advertisedName == name)
            return watch;
    }
    return nullptr;
}

std::vector<SimulatedWatchPtr> SimulatedWatchCenter::advertisingWatches() const
{
    auto all = watches();
    std::erase_if(all, [](auto& watch) { return !watch->isNearby() || !watch->isReachable() || watch->isPaired(); });
    return all;
}

SimulatedWatchPtr SimulatedWatchCenter::defaultWatch() const
{
    // One snapshot serves all three choices: a paired watch, then one that has a pairing ID, then
    // the earliest added. With no watches the result is null.
    auto all = watches();
    for (auto& watch : all) {
        if (watch->isPaired())
            return watch;
    }
    for (auto& watch : all) {
        if (!watch->pairingID().empty())
            return watch;
    }
    return all.empty() ? nullptr : all.front();
}

void SimulatedWatchCenter::addBackup(WatchBackup backup)
{
    std::lock_guard lock(m_mutex);
    m_backups.push_back(std::move(backup));
}

void SimulatedWatchCenter::removeAllBackups()
{
    std::lock_guard lock(m_mutex);
    m_backups.clear();
}

std::vector<WatchBackup> SimulatedWatchCenter::backups() const
{
    std::lock_guard lock(m_mutex);
    return m_backups;
}

void SimulatedWatchCenter::reset()
{
    // The watches are swapped out under the lock and detached after it is released, because
    // m_mutex is not recursive and a detaching watch that called back into the center would
    // deadlock. The queue is kept across a reset.
    std::vector<SimulatedWatchPtr> old;
    {
        std::lock_guard lock(m_mutex);
        old.swap(m_watches);
        m_backups.clear();
    }
    for (auto& watch : old)
        watch->detachPairing(true);
    PairedWatchRegistry::sharedInstance()->resetForTesting();
}

}
