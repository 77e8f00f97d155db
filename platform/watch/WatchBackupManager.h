#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/WatchBackup.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// The watch backup service: the backups of earlier watches, and restoring one onto the watch being set up.
// Completions arrive on the callback queue given at creation.
class WatchBackupManager : public Object {
public:
    static constexpr const char* kErrorDomain = "com.vyra.watchbackup.error";
    enum ErrorCode : int64_t {
        kErrorRestoreFailed = 1,
        kErrorNoSuchPairing = 2,
        kErrorWatchUnreachable = 3,
        kErrorInvalidArgument = 4,
    };
    static constexpr double kRestoreDuration = 2;

    explicit WatchBackupManager(TaskQueuePtr callbackQueue = nullptr);
    std::string className() const override { return "WatchBackupManager"; }

    // Virtual so a test can stand in a service that answers late or never.
    virtual void listBackups(std::function<void(std::vector<WatchBackup>, std::optional<Error>)> completion);
    void restoreBackupForPairingIDPairingDataStore(const WatchBackup& backup, const std::string& pairingID,
        const std::string& pairingDataStorePath, std::function<void(std::optional<Error>)> completion);

private:
    TaskQueuePtr m_queue;
};

}
