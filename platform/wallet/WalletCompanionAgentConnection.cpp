/*
 * Forwards wallet requests to the shared agent in this process. The web service context is
 * converted between its typed form and the dictionary the agent stores; the other calls pass their
 * arguments and completion through unchanged. Their answers therefore follow the agent's rules for
 * queue, order and silence, and the agent checks for null completions.
 */
#include "platform/wallet/WalletCompanionAgentConnection.h"

#include "platform/runtime/CrossProcessNotify.h"
#include "platform/wallet/WalletPassService.h"

namespace vyra {

void WalletCompanionAgentConnection::sharedPaymentWebServiceContext(
    std::function<void(std::optional<WalletWebServiceContext>)> completion)
{
    WalletCompanionAgent::shared().sharedPaymentWebServiceContext(
        [completion = std::move(completion)](std::optional<Dictionary> stored) {
            // Tested here because the agent sees only this wrapping lambda, which is never empty.
            if (!completion)
                return;
            if (!stored)
                completion(std::nullopt);
            else
                completion(WalletWebServiceContext::fromDictionary(*stored));
        });
}

void WalletCompanionAgentConnection::setSharedPaymentWebServiceContext(const WalletWebServiceContext& context)
{
    // Stored before the notification goes out, so a listener that asks for the context at once
    // gets the new one. A silent agent stores it as well.
    WalletCompanionAgent::shared().setSharedPaymentWebServiceContext(context.toDictionary());
    (void)CrossProcessNotify::post(WalletPassService::kSharedPaymentWebServiceChangedNotification);
}

void WalletCompanionAgentConnection::paymentPassUniqueIDs(std::function<void(std::vector<std::string>)> completion)
{
    WalletCompanionAgent::shared().paymentPassUniqueIDs(std::move(completion));
}

void WalletCompanionAgentConnection::paymentPassWithUniqueID(
    const std::string& uniqueID, std::function<void(WalletPassPtr)> completion)
{
    WalletCompanionAgent::shared().paymentPassWithUniqueID(uniqueID, std::move(completion));
}

void WalletCompanionAgentConnection::defaultPaymentPassUniqueID(std::function<void(std::string)> completion)
{
    WalletCompanionAgent::shared().defaultPaymentPassUniqueID(std::move(completion));
}

void WalletCompanionAgentConnection::setDefaultPaymentPassUniqueID(
    const std::string& uniqueID, std::function<void(bool)> completion)
{
    WalletCompanionAgent::shared().setDefaultPaymentPassUniqueID(uniqueID, std::move(completion));
}

// The answer is false when the agent has no such pass or removals are set to fail, and the watch
// is then left unchanged.
void WalletCompanionAgentConnection::removePaymentPassWithUniqueID(
    const std::string& uniqueID, std::function<void(bool)> completion)
{
    WalletCompanionAgent::shared().removePaymentPassWithUniqueID(uniqueID, std::move(completion));
}

void WalletCompanionAgentConnection::savePaymentPassToWatch(
    const WalletPassPtr& pass, std::function<void(bool)> completion)
{
    WalletCompanionAgent::shared().savePaymentPass(pass, std::move(completion));
}

void WalletCompanionAgentConnection::downloadAllPaymentPasses(std::function<void(bool)> completion)
{
    // A true answer means the agent counted the request, not that passes have arrived.
    WalletCompanionAgent::shared().downloadAllPaymentPasses(std::move(completion));
}

// A silent agent leaves the completion uncalled, so a caller must not depend on it to finish its
// own work.
void WalletCompanionAgentConnection::paymentSetupSupportedInRegion(
    std::function<void(WalletCompanionAgent::RegionSupport)> completion)
{
    WalletCompanionAgent::shared().paymentSetupSupportedInRegion(std::move(completion));
}

}
