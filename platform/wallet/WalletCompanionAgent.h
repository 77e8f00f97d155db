#pragma once

#include "platform/runtime/TaskQueues.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace vyra {

// The wallet's companion agent as the phone reaches it. Every reply comes on the agent's own serial queue,
// even while another reply is being handled there. On this machine the agent is a stand-in whose answers a
// test or a launcher script sets.
class WalletCompanionAgent {
public:
    enum RegionSupport : int64_t { kRegionUnknown = 0, kRegionSupported = 1, kRegionUnsupported = 2 };

    static WalletCompanionAgent& shared();

    const TaskQueuePtr& replyQueue() const { return m_replyQueue; }
    // Whether payment setup is offered in the phone's region. A silent agent never answers.
    void paymentSetupSupportedInRegion(std::function<void(RegionSupport)> completion);

    // The stand-in.
    void setRegionSupport(RegionSupport support);
    void setSilent(bool silent);
    void resetForTesting();

private:
    WalletCompanionAgent();
    TaskQueuePtr m_replyQueue;
    std::atomic<int64_t> m_region { kRegionSupported };
    std::atomic<bool> m_silent { false };
};

}
