/*
 * Relays the initial-sync events of the first paired watch to a delegate and answers queries by
 * reading that watch directly. Creation subscribes to pairing notifications and attaches to a
 * watch that is already paired. From then on events pass from the watch to the listener, then
 * through deliver onto the observer's queue. The observer and the watch hold each other only
 * weakly, so neither prolongs the other's life except during a call or a queued delivery.
 */
#include "platform/watch/InitialSyncProgressObserver.h"

#include "platform/runtime/TaskQueues.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchListener.h"

namespace vyra {

// This separate object is what gets registered with the watch, so a registration does not own the
// observer.
class InitialSyncProgressObserver::Listener final : public SimulatedWatchListener {
public:
    explicit Listener(std::weak_ptr<InitialSyncProgressObserver> observer)
        : m_observer(std::move(observer))
    {
    }
    void initialSyncDidChangeState(SimulatedWatch&) override
    {
        // Locking keeps the observer alive while the event is queued; events that arrive after its
        // destruction are dropped.
        if (auto observer = m_observer.lock())
            observer->deliver([](auto& d, auto& o) { d.progressObserverDidChangeState(o); });
    }
    void initialSyncDidChangeProgress(SimulatedWatch&) override
    {
        if (auto observer = m_observer.lock())
            observer->deliver([](auto& d, auto& o) { d.progressObserverDidChangeProgress(o); });
    }
    void initialSyncDidFinishActivity(
        SimulatedWatch&, const std::string& label, const std::optional<Error>& error) override
    {
        // Label and error are captured by value because the references may be gone when the queue
        // runs the call.
        if (auto observer = m_observer.lock())
            observer->deliver(
                [label, error](auto& d, auto& o) { d.progressObserverDidFinishActivityWithError(o, label, error); });
    }

private:
    std::weak_ptr<InitialSyncProgressObserver> m_observer;
};

InitialSyncProgressObserver::InitialSyncProgressObserver(TaskQueuePtr queue)
    : m_queue(queue ? std::move(queue) : TaskQueues::global(TaskQueues::Priority::High))
{
}

// Setup happens here and not in the constructor because the listener and the subscription need a
// weak pointer to an observer already owned by a shared pointer.
std::shared_ptr<InitialSyncProgressObserver> InitialSyncProgressObserver::create(TaskQueuePtr queue)
{
    auto observer = std::shared_ptr<InitialSyncProgressObserver>(new InitialSyncProgressObserver(std::move(queue)));
    observer->m_listener = std::make_shared<Listener>(observer);
    std::weak_ptr<InitialSyncProgressObserver> weak = observer;
    // Subscribing before the first attach leaves no gap in which a pairing could go unnoticed. If
    // both find the same watch, attachToPairedWatch ignores the second.
    observer->m_pairToken = EventCenter::defaultCenter().observe(
        PairedWatchRegistry::kDeviceDidPairNotification, [weak](const Notification&) {
            if (auto observer = weak.lock())
                observer->attachToPairedWatch();
        });
    observer->attachToPairedWatch();
    return observer;
}

InitialSyncProgressObserver::~InitialSyncProgressObserver()
{
    if (m_pairToken)
        m_pairToken->remove();
    // Removal goes by the listener's address; a watch that is already gone needs none.
    if (auto watch = m_watch.lock())
        watch->removeListener(m_listener.get());
}

void InitialSyncProgressObserver::attachToPairedWatch()
{
    auto registry = PairedWatchRegistry::sharedInstance();
    auto paired = registry->pairedDevices();
    if (paired.empty())
        return;
    auto watch = registry->watchForDevice(paired.front());
    if (!watch)
        return;
    {
        std::lock_guard lock(m_mutex);
        // Another notification for the same watch ends here, so the listener is not added to it
        // twice.
        if (m_watch.lock() == watch)
            return;
        m_watch = watch;
    }
    // The mutex is released first, so no lock of this class is held while calling into the watch.
    watch->addListener(m_listener);
}

// Returns a strong pointer, which keeps the watch alive while the caller reads it. Null makes the
// getters fall back to unknown, 0 and an empty label.
std::shared_ptr<SimulatedWatch> InitialSyncProgressObserver::watch() const
{
    std::lock_guard lock(m_mutex);
    auto watch = m_watch.lock();
    // A watch that was unpaired since no longer syncs for this phone.
    if (watch && !watch->isPaired())
        return nullptr;
    return watch;
}

void InitialSyncProgressObserver::setDelegate(std::weak_ptr<InitialSyncProgressObserverDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

int32_t InitialSyncProgressObserver::state() const
{
    auto w = watch();
    return w ? w->initialSyncState() : kStateUnknown;
}

double InitialSyncProgressObserver::totalProgress() const
{
    auto w = watch();
    return w ? w->initialSyncProgress() : 0;
}

std::string InitialSyncProgressObserver::activityLabel() const
{
    auto w = watch();
    return w ? w->initialSyncActivityLabel() : std::string();
}

void InitialSyncProgressObserver::deliver(
    std::function<void(InitialSyncProgressObserverDelegate&, InitialSyncProgressObserver&)> call)
{
    // The queued block owns the observer, so it outlives any delivery still waiting.
    auto self = std::static_pointer_cast<InitialSyncProgressObserver>(shared_from_this());
    m_queue->async([self, call = std::move(call)] {
        // The delegate is looked up when the block runs, so one set or destroyed after the event
        // still counts. It is called outside the lock and may therefore use the getters or
        // setDelegate.
        std::shared_ptr<InitialSyncProgressObserverDelegate> delegate;
        {
            std::lock_guard lock(self->m_mutex);
            delegate = self->m_delegate.lock();
        }
        if (delegate)
            call(*delegate, *self);
    });
}

}
