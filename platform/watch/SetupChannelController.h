#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/EventCenter.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vyra {

class SimulatedWatch;

// Callbacks of the setup channel, on the main queue. All optional.
class SetupChannelControllerDelegate {
public:
    virtual ~SetupChannelControllerDelegate() = default;
    virtual void remoteDidBecomeAvailable() { }
    virtual void connectionDidBecomeActive() { }
    virtual void connectionDidBecomeInactive() { }
    virtual void didHandlePerformanceResults() { }
    // The watch being set up can no longer be reached over the channel, or can be again.
    virtual void transportBecameUnreachable() { }
    virtual void transportBecameReachable() { }
};

// The setup channel to the watch being set up (the paired watch, or the one pairing now). Messages go out
// on the watch link's queue; a message the watch cannot take posts the message-failed event, and answers
// come as the PairingSupportConstants events.
class SetupChannelController : public Object {
public:
    static std::shared_ptr<SetupChannelController> create();
    ~SetupChannelController() override;
    std::string className() const override { return "SetupChannelController"; }

    void setDelegate(std::weak_ptr<SetupChannelControllerDelegate>);

    void startEstablishingPairing();
    void beginSetupTransaction();
    void endSetupTransaction();
    bool isInSetupTransaction() const;

    void tellWatchToPushPageType(int64_t pageType);
    void tellWatchToPopToPageType(int64_t pageType);
    // YES when the crown is on the right.
    void sendCrownOnRight(bool right);
    void queryWarrantySentinelWithBackupName(std::optional<std::string> backupName);
    void queryOfflineTerms();
    void deleteWarrantySentinel();
    void sendLocationServicesChoice(bool enabled);
    void sendDiagnosticsChoice(bool enabled);
    void sendPasscodeRestrictions(Dictionary restrictions);
    // The completion runs on the watch link's queue once the watch says it is ready.
    void prepareForInitialSync(std::function<void()> completion);
    void suppressTransportReachabilityTimeout(bool suppress);
    bool isSuppressingTransportReachabilityTimeout() const;

private:
    SetupChannelController() = default;
    class SyncListener;
    using Action = std::function<void(const std::shared_ptr<SimulatedWatch>&)>;
    void send(std::string message, Action action);
    void callDelegate(std::function<void(SetupChannelControllerDelegate&)>);

    mutable std::mutex m_mutex;
    std::weak_ptr<SetupChannelControllerDelegate> m_delegate;
    bool m_inTransaction = false;
    bool m_suppressingTimeout = false;
    std::shared_ptr<SyncListener> m_syncListener;
    EventCenter::TokenPtr m_pairToken;
};

}
