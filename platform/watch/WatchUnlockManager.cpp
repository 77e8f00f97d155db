/*
 * Reads and changes whether a watch unlocks with the phone. Each request hops to the watch
 * center's queue, finds the watch by its pairing ID and works on its passcode state there. The
 * outcome then moves to a global queue, so a caller's completion does not hold up the center's
 * queue.
 */
#include "platform/watch/WatchUnlockManager.h"

#include "platform/runtime/TaskQueues.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"

namespace vyra {

namespace {

// Fills `watch` even when it returns an error: an unreachable watch comes back non-null, so
// callers must test the error and not just the pointer.
std::optional<Error> reach(const std::string& identifier, SimulatedWatchPtr& watch)
{
    watch = SimulatedWatchCenter::shared().watchForPairingID(identifier);
    if (!watch || !watch->isPaired())
        return Error(WatchUnlockManager::kErrorDomain, WatchUnlockManager::kErrorUnknownDevice);
    if (!watch->isReachable())
        return Error(WatchUnlockManager::kErrorDomain, WatchUnlockManager::kErrorUnreachable);
    return std::nullopt;
}

}

WatchUnlockManager& WatchUnlockManager::shared()
{
    static auto* manager = new WatchUnlockManager;
    return *manager;
}

void WatchUnlockManager::unlockStateForDevice(const std::string& identifier, UnlockStateCompletion completion)
{
    SimulatedWatchCenter::shared().queue()->async([identifier, completion = std::move(completion)] {
        SimulatedWatchPtr watch;
        auto error = reach(identifier, watch);
        // On an error the completion gets the flags of a default-constructed state, so they say
        // nothing about the watch.
        auto state = watch && !error ? watch->passcodeState() : SimulatedWatch::PasscodeState {};
        TaskQueues::global()->async(
            [completion, state, error] { completion(state.unlockWithPhone, state.hasPasscode, error); });
    });
}

void WatchUnlockManager::isUnlockEnabledWithDevice(
    const std::string& identifier, std::function<void(bool, std::optional<Error>)> completion)
{
    unlockStateForDevice(
        identifier, [completion = std::move(completion)](bool enabled, bool, std::optional<Error> error) {
            completion(enabled, std::move(error));
        });
}

void WatchUnlockManager::disableUnlockWithDevice(
    const std::string& identifier, std::function<void(std::optional<Error>)> completion)
{
    SimulatedWatchCenter::shared().queue()->async([identifier, completion = std::move(completion)] {
        SimulatedWatchPtr watch;
        auto error = reach(identifier, watch);
        if (!error) {
            // Reads the whole state and writes it back with one flag changed, so the other
            // passcode settings keep their values.
            auto state = watch->passcodeState();
            state.unlockWithPhone = false;
            watch->setPasscodeState(state);
        }
        // An empty completion is allowed here; the change is made all the same.
        if (completion)
            TaskQueues::global()->async([completion, error] { completion(error); });
    });
}

}
