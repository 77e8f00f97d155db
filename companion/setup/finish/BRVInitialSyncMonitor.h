#pragma once

#include "platform/foundation/Object.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/InitialSyncProgressObserver.h"

#include <memory>
#include <vector>

// Watches the paired watch's initial sync and fans every callback out, on the main thread and in order of
// arrival, to any number of observers held weakly (a freed observer simply drops out). Observers may add
// or remove observers while being called: each callback goes to the set as it was when it arrived.
//
//   auto monitor = BRVInitialSyncMonitor::create();
//   monitor->addObserver(page);   // page implements vyra::InitialSyncProgressObserverDelegate
class BRVInitialSyncMonitor : public vyra::Object, public vyra::InitialSyncProgressObserverDelegate {
public:
    using Observer = vyra::InitialSyncProgressObserverDelegate;

    // Created monitoring.
    static std::shared_ptr<BRVInitialSyncMonitor> create();
    ~BRVInitialSyncMonitor() override;
    std::string className() const override { return "BRVInitialSyncMonitor"; }

    // Does nothing while monitoring.
    void beginMonitoring();
    void stopMonitoring();

    void addObserver(const std::shared_ptr<Observer>& observer);
    void removeObserver(const Observer* observer);
    void removeAllObservers();

    std::shared_ptr<vyra::InitialSyncProgressObserver> progressObserver() const { return m_progressObserver; }
    vyra::TaskQueuePtr queue() const { return m_queue; }
    // The observers still alive.
    std::vector<std::shared_ptr<Observer>> observers() const;

    // vyra::InitialSyncProgressObserverDelegate, on the platform's queue.
    void progressObserverDidChangeState(vyra::InitialSyncProgressObserver&) override;
    void progressObserverDidChangeProgress(vyra::InitialSyncProgressObserver&) override;
    void progressObserverDidFinishActivityWithError(
        vyra::InitialSyncProgressObserver&, const std::string& label, const std::optional<vyra::Error>&) override;

private:
    BRVInitialSyncMonitor() = default;
    struct Entry {
        std::weak_ptr<Observer> observer;
        const Observer* identity;
    };
    void forward(vyra::InitialSyncProgressObserver& observer, std::function<void(BRVInitialSyncMonitor&)> onMain);
    void notify(std::function<void(Observer&)> call);
    std::string describeObservers() const;

    std::shared_ptr<vyra::InitialSyncProgressObserver> m_progressObserver;
    vyra::TaskQueuePtr m_queue;
    std::vector<Entry> m_observers;
};
