#pragma once

#include "platform/foundation/Error.h"
#include "platform/watch/WatchUpdateDescriptor.h"

#include <memory>
#include <optional>
#include <string>

namespace vyra {

class SimulatedWatch;

// What a simulated watch reports as time passes on it. Called on the watch link's queue; every method is
// optional.
class SimulatedWatchListener {
public:
    virtual ~SimulatedWatchListener() = default;

    virtual void initialSyncDidChangeState(SimulatedWatch&) { }
    // The watch started or stopped answering (SimulatedWatch::isReachable()).
    virtual void reachabilityDidChange(SimulatedWatch&) { }
    virtual void initialSyncDidChangeProgress(SimulatedWatch&) { }
    virtual void initialSyncDidFinishActivity(
        SimulatedWatch&, const std::string& /*label*/, const std::optional<Error>&)
    {
    }

    virtual void updateDownloadDidChangeProgress(SimulatedWatch&, const WatchUpdateDownload&) { }
    virtual void updateDownloadDidFail(SimulatedWatch&, const WatchUpdateDownload&, const Error&) { }
    virtual void updateDownloadDidFinish(
        SimulatedWatch&, const WatchUpdateDownload&, bool /*willProceed*/, bool /*waiting*/)
    {
    }
    virtual void updateWillProceedWithInstallation(SimulatedWatch&, const WatchUpdateDescriptor&) { }
    virtual void updateInstallationCanProceed(SimulatedWatch&, const WatchUpdateDescriptor&, bool) { }
    virtual void updateInstallationDidFail(SimulatedWatch&, const WatchUpdateDescriptor&, const Error&) { }
    virtual void updateInstallationDidFinish(SimulatedWatch&, const WatchUpdateDescriptor&) { }

    virtual void passcodeStateDidChange(SimulatedWatch&) { }
    virtual void watchDidUnlock(SimulatedWatch&) { }

    // The watch's identity changed (software version after an update, name...).
    virtual void watchPropertiesDidChange(SimulatedWatch&) { }
};

}
