#pragma once

#include "platform/foundation/Result.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/WatchBackup.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// The simulated world around the phone: the watches within radio range and the backups of earlier watches.
// All time-driven work of the watches and of the watch services runs on its one serial queue, the watch link.
class SimulatedWatchCenter {
public:
    static SimulatedWatchCenter& shared();

    // The watch link's queue (serial; the services deliver from it).
    TaskQueuePtr queue();

    // Adds a watch; an identity without a key gets one, and a bad identity is refused.
    Result<SimulatedWatchPtr> addWatch(SimulatedWatchIdentity identity);
    void removeWatch(const SimulatedWatchPtr&);
    std::vector<SimulatedWatchPtr> watches() const;
    SimulatedWatchPtr watchForPairingID(std::string_view pairingID) const;
    SimulatedWatchPtr watchWithAdvertisedName(std::string_view name) const;
    // Watches that are nearby, reachable and not paired, so they advertise.
    std::vector<SimulatedWatchPtr> advertisingWatches() const;
    // The watch a command without a name applies to: the paired one, else the first one.
    SimulatedWatchPtr defaultWatch() const;

    void addBackup(WatchBackup);
    void removeAllBackups();
    std::vector<WatchBackup> backups() const;

    // Back to an empty world (no watches, no backups); the registry is reset with it.
    void reset();

private:
    SimulatedWatchCenter() = default;

    mutable std::mutex m_mutex;
    TaskQueuePtr m_queue;
    std::vector<SimulatedWatchPtr> m_watches;
    std::vector<WatchBackup> m_backups;
};

}
