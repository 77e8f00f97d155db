/*
 * Declares an observer that can be polled through its getters or followed through delegate
 * callbacks. Instances come from create, since the constructor is private and the internals need
 * shared ownership. A callback carries the observer rather than the new state or progress, so the
 * delegate reads those back through the getters and may see a later value than the one that
 * triggered the call.
 */
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskQueues.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vyra {

class InitialSyncProgressObserver;
class SimulatedWatch;

// Callbacks of the initial-sync observer, on the queue it was created with.
class InitialSyncProgressObserverDelegate {
public:
    virtual ~InitialSyncProgressObserverDelegate() = default;
    // The empty bodies let a delegate override just the callbacks it needs.
    virtual void progressObserverDidChangeState(InitialSyncProgressObserver&) { }
    virtual void progressObserverDidChangeProgress(InitialSyncProgressObserver&) { }
    virtual void progressObserverDidFinishActivityWithError(
        InitialSyncProgressObserver&, const std::string& /*label*/, const std::optional<Error>&)
    {
    }
};

// Watches the initial synchronisation of the paired watch: its state (4 = complete, 0 = unknown), its total
// progress (0 to 1) and the label of the activity running now.
class InitialSyncProgressObserver : public Object {
public:
    static constexpr int32_t kStateUnknown = 0;
    static constexpr int32_t kStateComplete = 4;

    // A null queue selects the global high-priority queue.
    static std::shared_ptr<InitialSyncProgressObserver> create(TaskQueuePtr queue);
    ~InitialSyncProgressObserver() override;
    std::string className() const override { return "InitialSyncProgressObserver"; }

    // The delegate is held weakly: its owner must keep it alive, and callbacks are skipped once it
    // is gone.
    void setDelegate(std::weak_ptr<InitialSyncProgressObserverDelegate>);
    int32_t state() const;
    double totalProgress() const;
    std::string activityLabel() const;

private:
    class Listener;
    explicit InitialSyncProgressObserver(TaskQueuePtr queue);
    std::shared_ptr<SimulatedWatch> watch() const;
    void attachToPairedWatch();
    void deliver(std::function<void(InitialSyncProgressObserverDelegate&, InitialSyncProgressObserver&)>);

    // Guards m_delegate and m_watch, which can change after creation; the queue, listener and
    // token are set while the observer is being created.
    mutable std::mutex m_mutex;
    TaskQueuePtr m_queue;
    std::weak_ptr<InitialSyncProgressObserverDelegate> m_delegate;
    std::weak_ptr<SimulatedWatch> m_watch;
    std::shared_ptr<Listener> m_listener;
    // Kept so that the destructor can end the pairing subscription.
    EventCenter::TokenPtr m_pairToken;
};

}
