#include "companion/app/BRVBackupManager.h"

#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"

#include <algorithm>

using namespace vyra;

namespace {

// The watch backup service. It is part of the platform here, so it is always there; a manager whose
// controller is gone (setBackupController(nullptr)) behaves as when the service's library failed to load.
std::shared_ptr<WatchBackupManager> loadBackupService()
{
    return std::make_shared<WatchBackupManager>(TaskQueues::global(TaskQueues::Priority::High));
}

}

std::shared_ptr<BRVBackupManager> BRVBackupManager::sharedBackupManager()
{
    static std::once_flag once;
    static std::shared_ptr<BRVBackupManager> manager;
    std::call_once(once, [] { manager = std::make_shared<BRVBackupManager>(); });
    return manager;
}

BRVBackupManager::BRVBackupManager()
    : m_state(State { loadBackupService(), {}, {} })
{
}

void BRVBackupManager::sortNewestFirst(std::vector<WatchBackup>& backups)
{
    std::stable_sort(backups.begin(), backups.end(),
        [](const WatchBackup& a, const WatchBackup& b) { return a.lastModificationDate > b.lastModificationDate; });
}

void BRVBackupManager::reloadBackups()
{
    setActiveBackup(std::nullopt);
    auto controller = backupController();
    if (!controller) {
        // Without the service there is nothing to wait for: the list is empty.
        setLocalBackups({});
        PAIRING_LOG_ERROR("########### Error loading backups (%s)", "the backup service is not available");
        return;
    }
    // Whichever comes first, the service's answer or the time limit, settles this reload; what comes after it
    // (an answer after the limit, or after a newer reload) changes nothing.
    struct Attempt {
        std::mutex mutex;
        bool settled = false;
        Semaphore done;
    };
    auto attempt = std::make_shared<Attempt>();
    std::weak_ptr<BRVBackupManager> weakSelf = std::static_pointer_cast<BRVBackupManager>(shared_from_this());
    controller->listBackups([weakSelf, attempt](std::vector<WatchBackup> backups, std::optional<Error> error) {
        {
            std::lock_guard lock(attempt->mutex);
            if (attempt->settled) {
                PAIRING_LOG_ERROR("########### Backups arrived after the reload gave up; ignored");
                return;
            }
            attempt->settled = true;
            if (auto self = weakSelf.lock()) {
                sortNewestFirst(backups);
                self->setLocalBackups(std::move(backups));
            }
        }
        if (error)
            PAIRING_LOG_ERROR("########### Error loading backups (%s)", error->description().c_str());
        else
            PAIRING_LOG_WARNING("########### Loaded Backups");
        attempt->done.signal();
    });
    if (attempt->done.wait(kReloadTimeout))
        return;
    // A service that never answers must not hold the caller (the main thread) forever.
    std::lock_guard lock(attempt->mutex);
    if (attempt->settled)
        return;
    attempt->settled = true;
    setLocalBackups({});
    PAIRING_LOG_ERROR("########### Error loading backups (%s)", "the backup service did not answer in time");
}

bool BRVBackupManager::hasBackups() const
{
    return m_state.with([](const State& s) { return !s.localBackups.empty(); });
}

std::optional<WatchBackup> BRVBackupManager::activeBackup() const
{
    return m_state.get(&State::activeBackup);
}

void BRVBackupManager::setActiveBackup(std::optional<WatchBackup> backup)
{
    m_state.set(&State::activeBackup, std::move(backup));
}

std::shared_ptr<WatchBackupManager> BRVBackupManager::backupController() const
{
    return m_state.get(&State::backupController);
}

void BRVBackupManager::setBackupController(std::shared_ptr<WatchBackupManager> controller)
{
    m_state.set(&State::backupController, std::move(controller));
}

std::vector<WatchBackup> BRVBackupManager::localBackups() const
{
    return m_state.get(&State::localBackups);
}

void BRVBackupManager::setLocalBackups(std::vector<WatchBackup> backups)
{
    m_state.set(&State::localBackups, std::move(backups));
}
