#include "platform/wallet/WalletPassService.h"

#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"

namespace vyra {

void WalletPassService::paymentPassUniqueIdentifiers(std::function<void(std::vector<std::string>)> completion)
{
    auto registry = PairedWatchRegistry::sharedInstance();
    auto paired = registry->pairedDevices();
    auto watch = paired.empty() ? nullptr : registry->watchForDevice(paired.front());
    std::vector<std::string> passes = watch ? watch->paymentPassIdentifiers() : std::vector<std::string> {};
    TaskQueues::global()->async([completion = std::move(completion), passes = std::move(passes)] {
        if (completion)
            completion(passes);
    });
}

void WalletPassService::setPaymentPassesOnWatch(SimulatedWatch& watch, std::vector<std::string> uniqueIdentifiers)
{
    watch.setPaymentPassIdentifiers(std::move(uniqueIdentifiers));
    EventCenter::defaultCenter().post(kPaymentPassesChangedNotification);
}

}
