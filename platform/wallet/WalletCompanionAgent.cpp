#include "platform/wallet/WalletCompanionAgent.h"

namespace vyra {

WalletCompanionAgent& WalletCompanionAgent::shared()
{
    static WalletCompanionAgent agent;
    return agent;
}

WalletCompanionAgent::WalletCompanionAgent()
    : m_replyQueue(TaskQueues::createSerial("com.quelm.walbo.companionagent"))
{
}

void WalletCompanionAgent::paymentSetupSupportedInRegion(std::function<void(RegionSupport)> completion)
{
    if (m_silent || !completion)
        return;
    auto support = static_cast<RegionSupport>(m_region.load());
    m_replyQueue->async([completion = std::move(completion), support] { completion(support); });
}

void WalletCompanionAgent::setRegionSupport(RegionSupport support)
{
    m_region = support;
}

void WalletCompanionAgent::setSilent(bool silent)
{
    m_silent = silent;
}

void WalletCompanionAgent::resetForTesting()
{
    m_region = kRegionSupported;
    m_silent = false;
}

}
