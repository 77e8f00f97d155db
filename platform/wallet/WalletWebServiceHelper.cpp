/*
 * Passes web service contexts to a weakly held delegate, records deleted card identifiers and runs
 * the check for a new authentication random. That check goes from the delegate on to the companion
 * agent if a random is needed, and its answer is posted to the response queue. The deletion record
 * is shared by all helpers under its own mutex, while the instance mutex guards the delegate.
 */
#include "platform/wallet/WalletWebServiceHelper.h"

#include "platform/wallet/WalletCompanionAgent.h"
#include "platform/wallet/WalletPassService.h"

namespace vyra {

namespace {
std::mutex s_deletedMutex;
std::vector<std::string> s_deleted;
}

// A null queue falls back to the main queue, so there is one to post replies to.
WalletWebServiceHelper::WalletWebServiceHelper(
    std::optional<WalletWebServiceContext> context, TaskQueuePtr responseQueue)
    : m_context(std::move(context))
    , m_responseQueue(responseQueue ? std::move(responseQueue) : TaskQueues::main())
{
}

std::shared_ptr<WalletWebServiceHelper> WalletWebServiceHelper::create(
    std::optional<WalletWebServiceContext> context, TaskQueuePtr responseQueue)
{
    return std::shared_ptr<WalletWebServiceHelper>(
        new WalletWebServiceHelper(std::move(context), std::move(responseQueue)));
}

void WalletWebServiceHelper::setDelegate(std::weak_ptr<WalletWebServiceHelperDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

// Returns a strong reference and releases the mutex, so the delegate is called without the lock
// and may itself call setDelegate.
std::shared_ptr<WalletWebServiceHelperDelegate> WalletWebServiceHelper::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate.lock();
}

void WalletWebServiceHelper::archiveWebServiceContext(const WalletWebServiceContext& context)
{
    if (auto target = delegate())
        target->shouldArchiveWebServiceContext(context);
}

void WalletWebServiceHelper::deleteCardWithAID(const std::string& applicationIdentifier)
{
    WalletPassService::log("Deleting card with AID %s", applicationIdentifier.c_str());
    std::lock_guard lock(s_deletedMutex);
    s_deleted.push_back(applicationIdentifier);
}

void WalletWebServiceHelper::setNewAuthRandomIfNecessaryAtBeginningOfProvisioningFlow(
    std::function<void(bool)> completion)
{
    auto target = delegate();
    auto queue = m_responseQueue;
    // Captures the queue and the completion, not the helper, so an answer can still arrive after
    // the helper has gone.
    auto answer = [queue, completion = std::move(completion)](bool success) {
        queue->async([completion, success] {
            if (completion)
                completion(success);
        });
    };
    // With nobody to ask, the random counts as in place and the flow goes on.
    if (!target) {
        answer(true);
        return;
    }
    target->shouldSetNewAuthRandom([answer](bool needed) {
        if (!needed) {
            answer(true);
            return;
        }
        WalletCompanionAgent::shared().setNewAuthRandom(answer);
    });
}

std::vector<std::string> WalletWebServiceHelper::deletedCardAIDs()
{
    std::lock_guard lock(s_deletedMutex);
    return s_deleted;
}

void WalletWebServiceHelper::resetForTesting()
{
    std::lock_guard lock(s_deletedMutex);
    s_deleted.clear();
}

}
