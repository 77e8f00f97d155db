#pragma once

#include "platform/foundation/Object.h"
#include "platform/runtime/Guarded.h"
#include "platform/watch/WatchBackup.h"
#include "platform/watch/WatchBackupManager.h"

#include <memory>
#include <optional>
#include <vector>

// The backups of earlier watches (through the watch backup service) and the one chosen for restoring.
class BRVBackupManager : public vyra::Object {
public:
    // How long reloadBackups waits for the service before it gives up with no backups.
    static constexpr double kReloadTimeout = 10;

    static std::shared_ptr<BRVBackupManager> sharedBackupManager();
    BRVBackupManager();
    std::string className() const override { return "BRVBackupManager"; }

    // Lists the backups, newest first, and blocks until the list has arrived (or the wait gave up).
    void reloadBackups();
    bool hasBackups() const;
    std::vector<vyra::WatchBackup> backups() const { return localBackups(); }

    std::optional<vyra::WatchBackup> activeBackup() const;
    void setActiveBackup(std::optional<vyra::WatchBackup> backup);

    // None when the service's library could not be loaded.
    std::shared_ptr<vyra::WatchBackupManager> backupController() const;
    void setBackupController(std::shared_ptr<vyra::WatchBackupManager> controller);
    std::vector<vyra::WatchBackup> localBackups() const;
    void setLocalBackups(std::vector<vyra::WatchBackup> backups);

    // Newest first by last modification date.
    static void sortNewestFirst(std::vector<vyra::WatchBackup>& backups);

private:
    struct State {
        std::shared_ptr<vyra::WatchBackupManager> backupController;
        std::vector<vyra::WatchBackup> localBackups;
        std::optional<vyra::WatchBackup> activeBackup;
    };
    vyra::Guarded<State> m_state;
};
