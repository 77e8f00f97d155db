// The forced pull of health data from the paired watch.
#include "platform/store/HealthRecordStore.h"

#include "platform/runtime/TaskQueues.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"

namespace vyra {

void HealthRecordStore::forceWatchPullSync(std::function<void(Status)> completion)
{
    auto registry = PairedWatchRegistry::sharedInstance();
    auto paired = registry->pairedDevices();
    auto watch = paired.empty() ? nullptr : registry->watchForDevice(paired.front());
    // The request travels over the watch link, like every message to the watch.
    SimulatedWatchCenter::shared().queue()->async([watch, completion = std::move(completion)] {
        Status status = Status::success();
        if (watch && watch->isReachable())
            watch->noteHealthPullSyncRequest();
        else
            status = Error::withDescription(kPlatformErrorDomain, kErrorNotFound, "no paired watch in reach");
        if (completion)
            completion(status);
    });
}

}
