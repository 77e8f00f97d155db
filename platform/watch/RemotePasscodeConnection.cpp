/*
 * Runs passcode actions against the first paired watch and reports their outcome and the watch's
 * state changes. An action is checked and started on the SimulatedWatchCenter queue, finishes
 * there after a delay, and reaches the delegate through callDelegate on the global queue.
 * m_pendingAction allows one action at a time, and m_generation ties each delayed finish to the
 * action that started it, so a late finish cannot complete a newer action. Both are guarded by
 * m_mutex, which is released before completeAction takes it again.
 */
#include "platform/watch/RemotePasscodeConnection.h"

#include "platform/runtime/TaskQueues.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchListener.h"
#include "platform/watch/WatchPasscodeService.h"

#include <atomic>

namespace vyra {

// Passes the watch's events on to the connection. It holds the connection weakly, since the
// connection owns the listener and a strong pointer back would keep both alive for good.
class RemotePasscodeConnection::Listener final : public SimulatedWatchListener {
public:
    explicit Listener(std::weak_ptr<RemotePasscodeConnection> connection)
        : m_connection(std::move(connection))
    {
    }
    void passcodeStateDidChange(SimulatedWatch& watch) override
    {
        auto connection = m_connection.lock();
        if (!connection)
            return;
        // Read now, so the delegate gets the state at this change even if the watch changes again
        // before the queued call runs.
        auto state = watch.passcodeState();
        connection->callDelegate([state](auto& d, auto& c) {
            d.remoteWatchStateDidChange(c, state.hasPasscode, state.isLocked, state.isUnlockOnly);
        });
    }
    void watchDidUnlock(SimulatedWatch&) override
    {
        if (auto connection = m_connection.lock())
            connection->callDelegate([](auto& d, auto& c) { d.unlockConnectionRemoteDeviceDidUnlock(c); });
    }

private:
    std::weak_ptr<RemotePasscodeConnection> m_connection;
};

namespace {

SimulatedWatchPtr pairedWatch()
{
    auto registry = PairedWatchRegistry::sharedInstance();
    auto paired = registry->pairedDevices();
    return paired.empty() ? nullptr : registry->watchForDevice(paired.front());
}

Error unreachable()
{
    return Error(RemotePasscodeConnection::kConnectionErrorDomain, RemotePasscodeConnection::kErrorUnreachable);
}

}

std::shared_ptr<RemotePasscodeConnection> RemotePasscodeConnection::create(
    std::weak_ptr<RemotePasscodeConnectionDelegate> delegate)
{
    auto connection = std::shared_ptr<RemotePasscodeConnection>(new RemotePasscodeConnection);
    connection->m_delegate = std::move(delegate);
    // The listener needs a weak pointer to the connection, which exists only once a shared_ptr
    // owns it, so this step cannot move into the constructor.
    connection->m_listener = std::make_shared<Listener>(connection);
    connection->attach();
    return connection;
}

RemotePasscodeConnection::~RemotePasscodeConnection()
{
    if (auto watch = pairedWatch())
        watch->removeListener(m_listener.get());
}

void RemotePasscodeConnection::attach()
{
    if (auto watch = pairedWatch())
        watch->addListener(m_listener);
}

void RemotePasscodeConnection::setDelegate(std::weak_ptr<RemotePasscodeConnectionDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

void RemotePasscodeConnection::callDelegate(
    std::function<void(RemotePasscodeConnectionDelegate&, RemotePasscodeConnection&)> call)
{
    // The weak pointer lets the connection go while calls are queued; such calls are dropped.
    std::weak_ptr<Object> weakSelf = weak_from_this();
    TaskQueues::global()->async([weakSelf, call = std::move(call)] {
        auto self = std::static_pointer_cast<RemotePasscodeConnection>(weakSelf.lock());
        if (!self)
            return;
        std::shared_ptr<RemotePasscodeConnectionDelegate> delegate;
        {
            // The delegate is looked up when the call runs, so one set in the meantime receives
            // it. The lock ends before the call, so the delegate may call setDelegate from inside
            // it.
            std::lock_guard lock(self->m_mutex);
            delegate = self->m_delegate.lock();
        }
        if (delegate)
            call(*delegate, *self);
    });
}

void RemotePasscodeConnection::performActionWithPasscodeType(int32_t action, int32_t passcodeType)
{
    // A watch paired after create() has not been given the listener yet, so each action attaches
    // again.
    attach();
    auto self = std::static_pointer_cast<RemotePasscodeConnection>(shared_from_this());
    SimulatedWatchCenter::shared().queue()->async([self, action, passcodeType] {
        auto watch = pairedWatch();
        if (action == kActionCancel) {
            uint64_t generation;
            bool pending;
            {
                std::lock_guard lock(self->m_mutex);
                pending = self->m_pendingAction.has_value();
                generation = self->m_generation;
            }
            // A cancelled action reports failure without an error, which sets it apart from a
            // refusal. With nothing pending the delegate hears nothing.
            if (pending)
                self->completeAction(generation, false, std::nullopt);
            return;
        }
        std::optional<Error> refusal;
        uint64_t generation = 0;
        {
            std::lock_guard lock(self->m_mutex);
            // The order decides which error is reported: an unreachable watch, then a busy
            // connection, then a locked watch, then bad arguments. Testing watch first also keeps
            // the later calls from a null pointer.
            if (!watch || !watch->isReachable())
                refusal = unreachable();
            else if (self->m_pendingAction)
                refusal = Error(kUnlockingErrorDomain, kErrorBusy);
            else if (watch->passcodeState().isLocked)
                refusal = Error(kUnlockingErrorDomain, kErrorWatchLocked);
            else if (action < kActionCreatePasscode || action > kActionEnableUnlock || passcodeType < 1
                || passcodeType > 2)
                refusal = Error(kUnlockingErrorDomain, kErrorActionFailed);
            else {
                self->m_pendingAction = action;
                // If this action is 1 and is cancelled, completeAction moves the counter to 2 and
                // the next action gets 3, so the delayed block still holding 1 matches nothing.
                generation = ++self->m_generation;
            }
        }
        if (refusal) {
            self->callDelegate([error = *refusal](auto& d, auto& c) {
                d.remotePasscodeActionCompletedWithSuccessError(c, false, error);
            });
            return;
        }
        // The type is only checked and recorded; the state change below depends on action alone.
        watch->recordSetupMessage(
            "passcode-action " + std::to_string(action) + " type " + std::to_string(passcodeType));
        SimulatedWatchCenter::shared().queue()->asyncAfter(
            SimulatedWatch::kRemotePasscodeActionDelay, [self, watch, action, generation] {
                if (auto code = watch->takeRemotePasscodeFailure())
                    return self->completeAction(generation, false, Error(kUnlockingErrorDomain, *code));
                auto state = watch->passcodeState();
                switch (action) {
                case kActionCreatePasscode:
                    state.hasPasscode = true;
                    break;
                case kActionChangePasscode:
                    state.isUnlockOnly = false;
                    break;
                case kActionRemovePasscode:
                    state.hasPasscode = false;
                    state.unlockWithPhone = false;
                    state.isUnlockOnly = false;
                    break;
                case kActionEnableUnlock:
                    state.unlockWithPhone = true;
                    break;
                }
                {
                    // Checked again before the state is written, so an action cancelled during the
                    // delay leaves the watch's passcode state alone.
                    std::lock_guard lock(self->m_mutex);
                    if (generation != self->m_generation || !self->m_pendingAction)
                        return;
                }
                watch->setPasscodeState(state);
                self->completeAction(generation, true, std::nullopt);
            });
    });
}

void RemotePasscodeConnection::completeAction(uint64_t generation, bool success, std::optional<Error> error)
{
    {
        std::lock_guard lock(m_mutex);
        // Lets one result through per action: the first call clears the pending action and
        // advances the counter, and later calls with the old generation return here.
        if (generation != m_generation || !m_pendingAction)
            return;
        m_pendingAction.reset();
        ++m_generation;
    }
    callDelegate(
        [success, error](auto& d, auto& c) { d.remotePasscodeActionCompletedWithSuccessError(c, success, error); });
}

void RemotePasscodeConnection::removeUnlockPairing()
{
    SimulatedWatchCenter::shared().queue()->async([] {
        auto watch = pairedWatch();
        // Nothing is reported to the caller; an unreachable watch simply keeps its setting.
        if (!watch || !watch->isReachable())
            return;
        auto state = watch->passcodeState();
        state.unlockWithPhone = false;
        watch->setPasscodeState(state);
    });
}

void RemotePasscodeConnection::removeLockout(std::function<void(bool, std::optional<Error>)> completion)
{
    SimulatedWatchCenter::shared().queue()->async([completion = std::move(completion)] {
        auto watch = pairedWatch();
        std::optional<Error> error;
        if (!watch || !watch->isReachable())
            error = unreachable();
        else
            WatchPasscodeService::setLockout(*watch, false);
        if (completion)
            TaskQueues::global()->async([completion, error] { completion(!error, error); });
    });
}

namespace {
std::atomic<bool> s_stateQueriesSilent { false };
}

void RemotePasscodeConnection::setStateQueriesSilent(bool silent)
{
    s_stateQueriesSilent = silent;
}

// The completion must be callable. Unless queries are silenced it runs once on the global queue;
// when it carries an error, the three flags are false and say nothing about the watch.
void RemotePasscodeConnection::remoteDeviceState(StateCompletion completion)
{
    // The completion is dropped, not delayed, so a caller that must go on needs its own timeout.
    // Queries already queued are still answered.
    if (s_stateQueriesSilent)
        return;
    SimulatedWatchCenter::shared().queue()->async([completion = std::move(completion)] {
        auto watch = pairedWatch();
        if (!watch || !watch->isReachable()) {
            TaskQueues::global()->async([completion] { completion(false, false, false, unreachable()); });
            return;
        }
        auto state = watch->passcodeState();
        TaskQueues::global()->async(
            [completion, state] { completion(state.hasPasscode, state.isLocked, state.isUnlockOnly, std::nullopt); });
    });
}

}
