/*
 * Declares an asynchronous request interface to the payment passes, the default pass and the
 * shared web service context. Methods with a completion return before any result is known to the
 * caller, so their return says nothing about success. The context setter takes no completion and
 * so reports no outcome to its caller.
 */
#pragma once

#include "platform/foundation/Object.h"
#include "platform/wallet/WalletCompanionAgent.h"
#include "platform/wallet/WalletWebService.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// One caller's connection to the wallet's companion agent. Every completion runs on the agent's serial queue
// (WalletCompanionAgent::replyQueue()); a silent agent never calls it.
class WalletCompanionAgentConnection : public Object {
public:
    static std::shared_ptr<WalletCompanionAgentConnection> create()
    {
        return std::make_shared<WalletCompanionAgentConnection>();
    }
    std::string className() const override { return "WalletCompanionAgentConnection"; }

    // The optional can be empty, so test it before using the context.
    void sharedPaymentWebServiceContext(std::function<void(std::optional<WalletWebServiceContext>)> completion);
    // Stores the context and announces it system-wide.
    void setSharedPaymentWebServiceContext(const WalletWebServiceContext& context);
    void paymentPassUniqueIDs(std::function<void(std::vector<std::string>)> completion);
    // The result is a shared pointer that may be null; check it before dereferencing.
    void paymentPassWithUniqueID(const std::string& uniqueID, std::function<void(WalletPassPtr)> completion);
    void defaultPaymentPassUniqueID(std::function<void(std::string)> completion);
    void setDefaultPaymentPassUniqueID(const std::string& uniqueID, std::function<void(bool)> completion);
    void removePaymentPassWithUniqueID(const std::string& uniqueID, std::function<void(bool)> completion);
    void savePaymentPassToWatch(const WalletPassPtr& pass, std::function<void(bool)> completion);
    void downloadAllPaymentPasses(std::function<void(bool)> completion);
    // The answer is the agent's RegionSupport type rather than a bool, so callers must handle its
    // values instead of testing for truth.
    void paymentSetupSupportedInRegion(std::function<void(WalletCompanionAgent::RegionSupport)> completion);
};

using WalletCompanionAgentConnectionPtr = std::shared_ptr<WalletCompanionAgentConnection>;

}
