/*
 * Lists the paired watches as messaging devices and simulates handing account credentials to them.
 * Device lists are built from the registry on each call, while accounts, the planned failure and
 * the hand-off record sit in one mutex-guarded state shared by the whole process. The service name
 * does not affect any of these results.
 */
#include "platform/watch/DeviceMessagingService.h"

#include "platform/runtime/TaskQueues.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"

#include <mutex>

namespace vyra {

DeviceMessagingService::DeviceMessagingService(std::string serviceName)
    : m_serviceName(std::move(serviceName))
{
}

std::vector<MessagingDevice> DeviceMessagingService::devices() const
{
    auto registry = PairedWatchRegistry::sharedInstance();
    auto paired = registry->pairedDevices();
    std::vector<MessagingDevice> devices;
    // The registry's order decides the default device: the first entry, which is also the one
    // defaultPairedDeviceIdentifier returns.
    for (size_t i = 0; i < paired.size(); ++i) {
        // A device without a watch object stays in the list, marked as not connected.
        auto watch = registry->watchForDevice(paired[i]);
        devices.push_back(MessagingDevice {
            paired[i]->pairingID(),
            paired[i]->valueForProperty(PairedWatchDevice::kName).string(),
            i == 0,
            watch && watch->isReachable() && watch->isNearby(),
        });
    }
    return devices;
}

namespace {

struct MessagingState {
    std::mutex mutex;
    std::vector<MessagingAccount> accounts;
    std::optional<Error> nextFailure;
    std::vector<std::string> handedOff;
};

// The state is built on first use, which the language makes safe across threads; callers must lock
// its mutex before touching a field.
MessagingState& messagingState()
{
    static MessagingState state;
    return state;
}

}

std::vector<MessagingAccount> DeviceMessagingService::messagingAccounts()
{
    auto& state = messagingState();
    std::lock_guard lock(state.mutex);
    return state.accounts;
}

void DeviceMessagingService::setMessagingAccounts(std::vector<MessagingAccount> accounts)
{
    auto& state = messagingState();
    std::lock_guard lock(state.mutex);
    state.accounts = std::move(accounts);
}

void DeviceMessagingService::handOffCredentials(
    const std::string& loginID, const std::string&, HandOffCompletion completion)
{
    std::optional<Error> failure;
    {
        auto& state = messagingState();
        std::lock_guard lock(state.mutex);
        // The planned failure serves one hand-off. Moving from an optional leaves it engaged, so
        // the reset is what lets the next call succeed.
        failure = std::move(state.nextFailure);
        state.nextFailure.reset();
        if (!failure)
            state.handedOff.push_back(loginID);
    }
    // The registry is asked after the state lock is released, and a planned failure takes
    // precedence over a missing watch.
    if (!failure && PairedWatchRegistry::sharedInstance()->pairedDevices().empty())
        failure = Error::withDescription(
            kPlatformErrorDomain, kErrorNotFound, "no paired watch to hand the credentials to");
    // Success and failure both report through the queue, so the completion runs without the state
    // mutex held and may call this class again.
    TaskQueues::global()->async([completion = std::move(completion), failure] {
        if (completion)
            completion(failure, !failure);
    });
}

void DeviceMessagingService::failNextHandOff(std::optional<Error> error)
{
    auto& state = messagingState();
    std::lock_guard lock(state.mutex);
    state.nextFailure = std::move(error);
}

std::vector<std::string> DeviceMessagingService::handedOffLoginIDs()
{
    auto& state = messagingState();
    std::lock_guard lock(state.mutex);
    return state.handedOff;
}

void DeviceMessagingService::resetForTesting()
{
    auto& state = messagingState();
    std::lock_guard lock(state.mutex);
    state.accounts.clear();
    state.nextFailure.reset();
    state.handedOff.clear();
}

std::string DeviceMessagingService::defaultPairedDeviceIdentifier()
{
    auto paired = PairedWatchRegistry::sharedInstance()->pairedDevices();
    return paired.empty() ? std::string() : paired.front()->pairingID();
}

}
