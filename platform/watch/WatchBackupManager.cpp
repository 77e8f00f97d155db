/*
 * Lists backups and restores one onto a paired watch. The work runs on the simulated watch
 * center's queue, and the outcome is then posted to the callback queue chosen at construction. A
 * restore first passes a chain of checks, and only when all of them hold does it write each backup
 * domain to the watch's store and to the phone's copy.
 */
#include "platform/watch/WatchBackupManager.h"

#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/PairedWatchDevice.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchPrefsStore.h"

namespace vyra {

// A null queue falls back to the global high-priority queue, so m_queue can be used without a
// check.
WatchBackupManager::WatchBackupManager(TaskQueuePtr callbackQueue)
    : m_queue(callbackQueue ? std::move(callbackQueue) : TaskQueues::global(TaskQueues::Priority::High))
{
}

void WatchBackupManager::listBackups(std::function<void(std::vector<WatchBackup>, std::optional<Error>)> completion)
{
    // The closures capture the queue and not the manager, so a request still completes after the
    // manager is gone.
    auto queue = m_queue;
    SimulatedWatchCenter::shared().queue()->async([queue, completion = std::move(completion)] {
        auto backups = SimulatedWatchCenter::shared().backups();
        queue->async([completion, backups] { completion(backups, std::nullopt); });
    });
}

void WatchBackupManager::restoreBackupForPairingIDPairingDataStore(const WatchBackup& backup,
    const std::string& pairingID, const std::string& pairingDataStorePath,
    std::function<void(std::optional<Error>)> completion)
{
    auto queue = m_queue;
    SimulatedWatchCenter::shared().queue()->asyncAfter(
        kRestoreDuration, [queue, backup, pairingID, pairingDataStorePath, completion = std::move(completion)] {
            // Everything is looked up after the delay, so the state at the end of kRestoreDuration
            // decides: a watch that is unpaired or out of reach by then fails the restore.
            std::optional<Error> error;
            auto device = PairedWatchRegistry::sharedInstance()->deviceForPairingID(pairingID);
            auto watch = SimulatedWatchCenter::shared().watchForPairingID(pairingID);
            auto storePath = device ? device->valueForProperty(PairedWatchDevice::kLocalPairingDataStorePath).string()
                                    : std::string();
            // The first failing check names the error. takeRestoreFailure comes last, so it is not
            // called for a request that is already refused for another reason.
            if (pairingID.empty() || !device || !watch)
                error = Error::withDescription(
                    kErrorDomain, kErrorNoSuchPairing, "no watch is paired under this pairing ID");
            else if (storePath != pairingDataStorePath)
                error = Error::withDescription(
                    kErrorDomain, kErrorInvalidArgument, "the pairing-data store does not belong to this pairing");
            else if (!watch->isReachable())
                error = Error::withDescription(kErrorDomain, kErrorWatchUnreachable, "the watch cannot be reached");
            else if (auto code = watch->takeRestoreFailure())
                error = Error::withDescription(kErrorDomain, *code, "the watch failed to restore the backup");
            else {
                auto store = SimulatedWatchPrefsStore::shared();
                for (auto& [domain, values] : backup.domains) {
                    store->replaceDomain(pairingID, domain, values.dictionary());
                    // The phone's copy follows the watch, so readers after the restore see the restored values.
                    auto accessor = WatchPrefsDomainAccessor::create(domain, pairingID, storePath);
                    for (auto& [key, value] : values.dictionary())
                        (void)accessor->setObjectForKey(value, key);
                    (void)accessor->synchronize();
                }
                watch->recordSetupMessage("restored " + backup.name);
            }
            // The completion is optional; the restore takes place without one.
            if (completion)
                queue->async([completion, error] { completion(error); });
        });
}

}
