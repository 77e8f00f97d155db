#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/wallet/WalletPass.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

class SimulatedWatch;

// The wallet's companion agent as the phone reaches it: the paired watch's passes, its default card, the
// stored payment web service context. Every reply comes on the agent's own serial queue, even while another
// reply is being handled there (a request made from inside a reply is answered inline). The stand-in can
// also play an agent that handles one reply at a time: a request from inside a reply is then answered only
// after that reply returns, so a caller must never wait for it there. On this machine the agent is a stand-in whose
// answers a test or a launcher script sets; the passes it keeps belong to the paired simulated watch.
class WalletCompanionAgent {
public:
    enum RegionSupport : int64_t { kRegionUnknown = 0, kRegionSupported = 1, kRegionUnsupported = 2 };
    enum class Outcome { Succeed, Fail, Silent };

    // In-process events (posted on the agent's queue): the watch's passes or its default card changed; the
    // connection to the agent broke.
    static constexpr const char* kDefaultCardChangedNotification = "com.vyra.wallet.companionAgent.defaultCardChanged";
    static constexpr const char* kConnectionInvalidatedNotification = "com.vyra.wallet.companionAgent.invalidated";

    static WalletCompanionAgent& shared();

    const TaskQueuePtr& replyQueue() const { return m_replyQueue; }
    // Whether payment setup is offered in the phone's region. A silent agent never answers.
    void paymentSetupSupportedInRegion(std::function<void(RegionSupport)> completion);

    // What the connection asks (WalletCompanionAgentConnection); each completion runs on replyQueue().
    void sharedPaymentWebServiceContext(std::function<void(std::optional<Dictionary>)> completion);
    void setSharedPaymentWebServiceContext(Dictionary context);
    void paymentPassUniqueIDs(std::function<void(std::vector<std::string>)> completion);
    void paymentPassWithUniqueID(const std::string& uniqueID, std::function<void(WalletPassPtr)> completion);
    void defaultPaymentPassUniqueID(std::function<void(std::string)> completion);
    void setDefaultPaymentPassUniqueID(const std::string& uniqueID, std::function<void(bool)> completion);
    void removePaymentPassWithUniqueID(const std::string& uniqueID, std::function<void(bool)> completion);
    void savePaymentPass(const WalletPassPtr& pass, std::function<void(bool)> completion);
    void downloadAllPaymentPasses(std::function<void(bool)> completion);
    // The web service's new authentication random.
    void setNewAuthRandom(std::function<void(bool)> completion);

    // The stand-in.
    void setRegionSupport(RegionSupport support);
    void setSilent(bool silent);
    void setOneReplyAtATime(bool oneAtATime);
    // The agent restarts: every connection to it is invalidated (the event follows on its queue).
    void invalidateConnections();
    // A card on the paired watch (false without one); made the default card when asked.
    bool addCard(const std::string& description, bool makeDefault);
    // The watch holds exactly these payment passes.
    void setPasses(std::vector<WalletPassPtr> passes);
    void setRemovalSucceeds(bool succeeds);
    void setAuthRandomOutcome(Outcome outcome);
    // The asset download of the next pass the setup flow provisions fails with this error.
    void failNextAssetDownload(std::optional<Error> error);
    std::optional<Error> takeAssetDownloadFailure();
    // The setup flow's own preflight: its outcome and, when it fails, its error.
    void setSetupPreflightOutcome(Outcome outcome, std::optional<Error> error = std::nullopt);
    Outcome setupPreflightOutcome(std::optional<Error>* error) const;
    // What adding a card in the setup flow ends with: a card, a provisioning error, or an eligibility issue.
    enum class Provisioning { Card, Error, Ineligible };
    void setProvisioningOutcome(Provisioning outcome, std::optional<Error> error = std::nullopt);
    Provisioning provisioningOutcome(std::optional<Error>* error) const;
    // A card the setup flow provisioned, not yet on the watch (its asset download takes the failure set).
    WalletPassPtr makeProvisionedPass(const std::string& description);
    // Recorded for tests: the passes saved to the watch, the download-all requests, the auth randoms set.
    std::vector<std::string> savedPassIDs() const;
    int downloadAllCount() const;
    int authRandomCount() const;
    void resetForTesting();

private:
    WalletCompanionAgent();
    // Runs the reply on the agent's queue, unless the agent is silent.
    void reply(Task task);
    std::shared_ptr<SimulatedWatch> watch() const;
    std::vector<std::string> passIDsOnWatch() const;
    void setPassIDsOnWatch(std::vector<std::string> ids);

    TaskQueuePtr m_replyQueue;
    std::atomic<int64_t> m_region { kRegionSupported };
    std::atomic<bool> m_silent { false };
    std::atomic<bool> m_oneReplyAtATime { false };

    mutable std::mutex m_mutex;
    std::map<std::string, WalletPassPtr> m_passes;
    std::string m_defaultCard;
    std::optional<Dictionary> m_context;
    bool m_removalSucceeds = true;
    Outcome m_authRandom = Outcome::Succeed;
    std::optional<Error> m_assetDownloadFailure;
    std::vector<std::string> m_saved;
    int m_downloadAll = 0;
    int m_authRandoms = 0;
    int m_cardNumber = 0;
    Outcome m_setupPreflight = Outcome::Succeed;
    std::optional<Error> m_setupPreflightError;
    Provisioning m_provisioning = Provisioning::Card;
    std::optional<Error> m_provisioningError;
};

}
