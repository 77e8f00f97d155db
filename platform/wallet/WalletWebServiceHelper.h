#pragma once

#include "platform/foundation/Object.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/wallet/WalletWebService.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// What the web service helper asks of the phone side (all optional).
class WalletWebServiceHelperDelegate {
public:
    virtual ~WalletWebServiceHelperDelegate() = default;
    virtual void shouldArchiveWebServiceContext(const WalletWebServiceContext&) { }
    virtual void shouldArchiveWebServiceBackgroundContext(const WalletWebServiceContext&) { }
    virtual void handlePushToken(const std::string&) { }
    virtual void handlePreconditionNotMetWithUniqueIDsShouldUnregister(const std::vector<std::string>&, bool) { }
    virtual void handleUpdatePaymentPassWithTypeIdentifier(const std::string&) { }
    virtual void handleProvisioningErrorForAID(const std::string&) { }
    virtual void handlePassAlreadyProvisionedError() { }
    // Whether the web service needs a new authentication random; the completion may run on any queue.
    virtual void shouldSetNewAuthRandom(std::function<void(bool)> completion) { completion(false); }
};

// The web service helper: archives contexts through its delegate, deletes cards by application identifier
// and sets the authentication random at the start of a provisioning flow. Replies come on its response queue.
class WalletWebServiceHelper : public Object {
public:
    static std::shared_ptr<WalletWebServiceHelper> create(
        std::optional<WalletWebServiceContext> context, TaskQueuePtr responseQueue);
    std::string className() const override { return "WalletWebServiceHelper"; }

    void setDelegate(std::weak_ptr<WalletWebServiceHelperDelegate> delegate);
    std::shared_ptr<WalletWebServiceHelperDelegate> delegate() const;

    void archiveWebServiceContext(const WalletWebServiceContext& context);
    void deleteCardWithAID(const std::string& applicationIdentifier);
    // Asks the delegate whether a new random is needed and, when it is, has the agent set one; the
    // completion gets whether the random is in place. A silent agent never answers.
    void setNewAuthRandomIfNecessaryAtBeginningOfProvisioningFlow(std::function<void(bool success)> completion);

    // Recorded for tests: the application identifiers whose cards were deleted.
    static std::vector<std::string> deletedCardAIDs();
    static void resetForTesting();

private:
    WalletWebServiceHelper(std::optional<WalletWebServiceContext> context, TaskQueuePtr responseQueue);
    mutable std::mutex m_mutex;
    std::optional<WalletWebServiceContext> m_context;
    TaskQueuePtr m_responseQueue;
    std::weak_ptr<WalletWebServiceHelperDelegate> m_delegate;
};

using WalletWebServiceHelperPtr = std::shared_ptr<WalletWebServiceHelper>;

}
