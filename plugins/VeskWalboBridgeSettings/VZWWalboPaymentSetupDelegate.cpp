/*
 * Answers the payment setup flow, the web service helper and the pass screens from the companion
 * agent, the source of the passes and of the stored web service context. Queries that must return
 * a value go through awaitAgent(), which turns the agent's callback into a bounded wait; saves,
 * removals and the bulk download go on by callback. loadWebService() makes the agent connection
 * and the web service, so before it the pass queries come back empty. Contexts that the helper
 * wants archived arrive in shouldArchiveWebServiceContext(), which sends them to the agent. A
 * deletion marks its pass, asks the agent, then clears the mark on the main queue.
 */
#include "VZWWalboPaymentSetupDelegate.h"

#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/wallet/WalletPassService.h"

#include <mutex>
#include <optional>

using namespace vyra;

namespace {

// Waits on the calling thread (never the agent's queue) for one reply of the agent, at most
// kAgentReplyTimeout; none when the agent stays silent. The reply may still come later and is then dropped.
template <typename T>
std::optional<T> awaitAgent(const char* what, const std::function<void(std::function<void(T)>)>& ask)
{
    // Owned by both this call and the callback: after a timeout the callback may still hold it, so
    // a late reply writes into live memory and not into a stack frame that is gone.
    struct Reply {
        Semaphore answered;
        std::mutex mutex;
        std::optional<T> value;
    };
    auto reply = std::make_shared<Reply>();
    ask([reply](T value) {
        {
            std::lock_guard lock(reply->mutex);
            reply->value = std::move(value);
        }
        // Signalled after the value is stored and the lock released, so the woken thread finds the
        // value and need not wait for the mutex.
        reply->answered.signal();
    });
    if (!reply->answered.wait(VZWWalboPaymentSetupDelegate::kAgentReplyTimeout)) {
        WalletPassService::logError(
            "No answer from VZWCompanionAgent for %s within %.0f s; answering as if it had none", what,
            VZWWalboPaymentSetupDelegate::kAgentReplyTimeout);
        return std::nullopt;
    }
    std::lock_guard lock(reply->mutex);
    return reply->value;
}

// What a log may show of a context: whether its identifiers are set, never their values.
std::string contextSummary(const WalletWebServiceContext& context)
{
    return std::string("<context secure element ") + (context.secureElementID.empty() ? "unset" : "set") + ", device "
        + (context.deviceID.empty() ? "unset" : "set") + ", push token " + (context.pushToken.empty() ? "unset" : "set")
        + ">";
}

// Two passes of which the second is null read as "(<first description>, nil)"; an empty list reads
// as "()".
std::string passesSummary(const std::vector<WalletPassPtr>& passes)
{
    std::string text = "(";
    for (size_t i = 0; i < passes.size(); ++i)
        text += (i ? ", " : "") + (passes[i] ? passes[i]->description() : std::string("nil"));
    return text + ")";
}

}

// The first call builds the object and runs didCreate(); initialisation of a local static happens
// once even with several threads calling, so there is one notification registration.
std::shared_ptr<VZWWalboPaymentSetupDelegate> VZWWalboPaymentSetupDelegate::sharedSetupDelegate()
{
    // Never freed: the notification registration of didCreate() lives as long as the process.
    static std::shared_ptr<VZWWalboPaymentSetupDelegate>* shared = [] {
        auto* instance
            = new std::shared_ptr<VZWWalboPaymentSetupDelegate>(std::make_shared<VZWWalboPaymentSetupDelegate>());
        (*instance)->didCreate();
        return instance;
    }();
    return *shared;
}

VZWWalboPaymentSetupDelegate::VZWWalboPaymentSetupDelegate()
    : m_webServiceHelper(WalletWebServiceHelper::create(std::nullopt, TaskQueues::main()))
{
}

// Separate from the constructor because shared_from_this() needs a shared_ptr that already owns
// the object, which does not exist while the constructor runs.
void VZWWalboPaymentSetupDelegate::didCreate()
{
    auto self = std::static_pointer_cast<VZWWalboPaymentSetupDelegate>(shared_from_this());
    // The helper gets a weak reference: this object owns the helper, and a strong one back would
    // make a cycle.
    m_webServiceHelper->setDelegate(std::weak_ptr<WalletWebServiceHelperDelegate>(self));
    std::weak_ptr<VZWWalboPaymentSetupDelegate> weakSelf = self;
    (void)CrossProcessNotify::registerDispatch(
        WalletPassService::kSharedPaymentWebServiceChangedNotification, TaskQueues::main(), [weakSelf](int) {
            auto strong = weakSelf.lock();
            if (!strong)
                return;
            WalletPassService::log("Loading web service context");
            // Before loadWebService() has made a service there is nothing to refresh, and the
            // agent is not asked.
            if (auto service = strong->m_webService)
                service->setContext(strong->webServiceContext());
        });
}

// May be called again: each call makes a new agent connection, but the web service is made once
// and afterwards only given the newly read context.
void VZWWalboPaymentSetupDelegate::loadWebService()
{
    // Has to come before webServiceContext(), which reads the stored context over this connection.
    m_companionAgentConnection = WalletCompanionAgentConnection::create();
    auto context = webServiceContext();
    // A device ID is kept only together with a secure element ID; a context without the latter
    // goes to the service with both empty.
    if (context.secureElementID.empty())
        context.deviceID.clear();
    // The existing service keeps its delegate, and those who hold its pointer see the new context
    // without fetching it again.
    if (m_webService) {
        m_webService->setContext(std::move(context));
        return;
    }
    m_webService = WalletWebService::create(std::move(context));
    m_webService->setDelegate(m_webServiceHelper);
}

// Asks the agent for the stored context and falls back to an empty one, so the caller gets a
// usable value in each case. May block the calling thread for up to kAgentReplyTimeout.
WalletWebServiceContext VZWWalboPaymentSetupDelegate::webServiceContext()
{
    std::optional<WalletWebServiceContext> stored;
    if (auto connection = m_companionAgentConnection) {
        // Two layers of optional: the outer is empty when the agent did not answer in time, the
        // inner when it answered that it has no context. Both lead to the fresh context below.
        auto answer = awaitAgent<std::optional<WalletWebServiceContext>>(
            "the web service context", [connection](std::function<void(std::optional<WalletWebServiceContext>)> reply) {
                connection->sharedPaymentWebServiceContext(std::move(reply));
            });
        if (answer)
            stored = *answer;
    }
    if (!stored) {
        WalletPassService::logError("No web service context from VZWCompanionAgent; starting fresh!");
        stored = WalletWebServiceContext {};
    }
    // Both services are switched off whatever the agent had stored, and for a fresh context too.
    stored->transactionServiceEnabled = false;
    stored->messageServiceEnabled = false;
    return *stored;
}

// Hands the service's present context to the helper for archiving; does nothing until
// loadWebService() has made the service.
void VZWWalboPaymentSetupDelegate::archiveCurrentContext()
{
    if (m_webService)
        m_webServiceHelper->archiveWebServiceContext(m_webService->context());
}

void VZWWalboPaymentSetupDelegate::handleDownloadedPassesFromViewControllerWithCompletion(
    std::vector<WalletPassPtr> passes, const std::shared_ptr<ViewController>&, std::function<void()> completion)
{
    WalletPassService::log("%s %s", __func__, passesSummary(passes).c_str());
    handleDownloadedPassesFromPaymentSetupWithCompletion(std::move(passes), std::move(completion));
}

// Archives the context, then starts the asset download of each non-null pass without waiting for
// the one before. The completion runs once on the main queue when each started pass was saved or
// given up, and it is not told about failures.
void VZWWalboPaymentSetupDelegate::handleDownloadedPassesFromPaymentSetupWithCompletion(
    std::vector<WalletPassPtr> passes, std::function<void()> completion)
{
    WalletPassService::log("%s %s", __func__, passesSummary(passes).c_str());
    archiveCurrentContext();
    double scale = WalletPassService::watchScreenScale();
    std::string suffix = WalletPassService::watchAssetSuffix();
    auto group = std::make_shared<TaskGroup>();
    // A local copy for the callbacks, so a later loadWebService() that replaces the member does
    // not pull the connection from under a running download.
    auto connection = m_companionAgentConnection;
    for (const auto& pass : passes) {
        if (!pass)
            continue;
        if (!connection) {
            // Nothing could save the pass: it leaves the group at once, so the flow still ends.
            WalletPassService::reportAssertion("No companion agent connection set");
            continue;
        }
        group->enter();
        pass->downloadRemoteAssets(
            scale, suffix, [group, connection, pass](bool finished, double fraction, std::optional<Error> error) {
                WalletPassService::log("%s finished %d progress %f error %s", "downloadRemoteAssets", finished,
                    fraction, error ? error->description().c_str() : "(null)");
                // Progress reports come through the same callback. The group was entered once for
                // this pass, so it may be left only on the final report, or the completion would
                // run too early.
                if (!finished)
                    return;
                if (error) {
                    // A pass without its assets is not saved to the watch.
                    WalletPassService::logError("Not saving pass %s: its assets did not download (%s)",
                        pass->uniqueID().c_str(), error->description().c_str());
                    group->leave();
                    return;
                }
                // The group is left whether or not the save succeeded; otherwise one failed save
                // would hold the completion back for good.
                connection->savePaymentPassToWatch(pass, [group](bool) { group->leave(); });
            });
    }
    group->notify(TaskQueues::main(), [completion = std::move(completion)] {
        if (completion)
            completion();
    });
}

// The context is archived before the setup screen goes away; the controller pointer is kept after
// the dismissal, until setCurrentSetupController() replaces it.
void VZWWalboPaymentSetupDelegate::paymentSetupDidFinish()
{
    WalletPassService::log("%s", __func__);
    archiveCurrentContext();
    if (m_currentSetupController)
        m_currentSetupController->dismissViewController(true);
}

// Sets the token first and archives afterwards, so that the archived context contains it. A token
// that arrives before loadWebService() is dropped.
void VZWWalboPaymentSetupDelegate::handlePushToken(const std::string& token)
{
    if (!m_webService)
        return;
    m_webService->setPushToken(token);
    m_webServiceHelper->archiveWebServiceContext(m_webService->context());
}

// Passes the helper's context on to the agent, from which webServiceContext() later reads it.
// Without a connection the context is only logged, and by contextSummary(), which keeps the
// identifiers out of the log.
void VZWWalboPaymentSetupDelegate::shouldArchiveWebServiceContext(const WalletWebServiceContext& context)
{
    WalletPassService::log("%s %s", __func__, contextSummary(context).c_str());
    if (m_companionAgentConnection)
        m_companionAgentConnection->setSharedPaymentWebServiceContext(context);
}

void VZWWalboPaymentSetupDelegate::shouldArchiveWebServiceBackgroundContext(const WalletWebServiceContext&)
{
    WalletPassService::logError("Should not be archiving web service background context from Bridge");
}

// Only logs: no pass is unregistered, whatever the flag says. The IDs "a" and "b" appear as "a,
// b".
void VZWWalboPaymentSetupDelegate::handlePreconditionNotMetWithUniqueIDsShouldUnregister(
    const std::vector<std::string>& uniqueIDs, bool)
{
    std::string ids;
    for (const auto& id : uniqueIDs)
        ids += (ids.empty() ? "" : ", ") + id;
    WalletPassService::logError("Should not be receiving precondition not met messages from Bridge (%s)", ids.c_str());
}

void VZWWalboPaymentSetupDelegate::handleUpdatePaymentPassWithTypeIdentifier(const std::string& typeIdentifier)
{
    WalletPassService::log(
        "Should not be receiving update payment pass requests from Bridge (%s)", typeIdentifier.c_str());
}

void VZWWalboPaymentSetupDelegate::handleProvisioningErrorForAID(const std::string& applicationIdentifier)
{
    WalletPassService::log("%s", __func__);
    m_webServiceHelper->deleteCardWithAID(applicationIdentifier);
}

// Starts the download and returns at once; the result is only logged.
void VZWWalboPaymentSetupDelegate::handlePassAlreadyProvisionedError()
{
    WalletPassService::log("%s", __func__);
    if (m_companionAgentConnection)
        m_companionAgentConnection->downloadAllPaymentPasses([](bool success) {
            WalletPassService::log("Download of all payment passes finished (success %d)", success);
        });
}

// Answers true only when the agent reports no payment passes, and false without a connection.
// Unlike the pass queries it does not block: the completion runs inside the agent's reply.
void VZWWalboPaymentSetupDelegate::shouldSetNewAuthRandom(std::function<void(bool)> completion)
{
    if (!m_companionAgentConnection) {
        completion(false);
        return;
    }
    m_companionAgentConnection->paymentPassUniqueIDs(
        [completion = std::move(completion)](std::vector<std::string> ids) { completion(ids.empty()); });
}

// Fetches the IDs, then the passes one after another, each with its own wait. With three IDs there
// are four waits, so up to 40 seconds if each nearly runs out. A pass that cannot be fetched is
// logged and left out, so the list may be shorter than the agent's.
std::vector<WalletPassPtr> VZWWalboPaymentSetupDelegate::paymentPasses()
{
    std::vector<WalletPassPtr> passes;
    auto connection = m_companionAgentConnection;
    if (!m_webService || m_webService->context().secureElementID.empty()) {
        WalletPassService::logError("No secure element ID; not returning any payment passes");
        return passes;
    }
    if (!connection)
        return passes;
    // The IDs leave the agent's reply first; each pass is asked for after it, so an agent that handles one
    // reply at a time answers every request.
    auto ids = awaitAgent<std::vector<std::string>>(
        "the payment pass IDs", [connection](std::function<void(std::vector<std::string>)> reply) {
            connection->paymentPassUniqueIDs(std::move(reply));
        });
    if (!ids)
        return passes;
    for (const auto& id : *ids) {
        if (auto pass = passWithUniqueID(id))
            passes.push_back(pass);
        else
            WalletPassService::logError(
                "nil payment pass retrieved from VZWCompanionAgent for unique ID %s", id.c_str());
    }
    return passes;
}

// Gives null without a connection, on a timeout and when the agent has no such pass. A pass that
// is found is first fitted to the watch's screen and secure element.
WalletPassPtr VZWWalboPaymentSetupDelegate::passWithUniqueID(const std::string& uniqueID)
{
    auto connection = m_companionAgentConnection;
    if (!connection)
        return nullptr;
    auto answer
        = awaitAgent<WalletPassPtr>("a payment pass", [connection, uniqueID](std::function<void(WalletPassPtr)> reply) {
              connection->paymentPassWithUniqueID(uniqueID, std::move(reply));
          });
    WalletPassPtr pass = answer ? *answer : nullptr;
    if (!pass)
        return nullptr;
    pass->setPreferredImageScale(WalletPassService::watchScreenScale());
    pass->setPreferredImageSuffix(WalletPassService::watchAssetSuffix());
    // The ID is empty when no web service has been loaded; paymentPasses() turns back before it
    // gets here in that case, but a direct call does not.
    pass->identifyDevicePaymentApplicationWithSecureElementID(
        m_webService ? m_webService->context().secureElementID : std::string());
    return pass;
}

WalletPassPtr VZWWalboPaymentSetupDelegate::passWithPassTypeIdentifierSerialNumber(
    const std::string& passTypeIdentifier, const std::string& serialNumber)
{
    return passWithUniqueID(WalletPassService::passUniqueID(passTypeIdentifier, serialNumber));
}

// Empty when there is no connection, no timely answer or no default card; the caller cannot tell
// these apart.
std::string VZWWalboPaymentSetupDelegate::defaultPaymentPassIdentifier()
{
    auto connection = m_companionAgentConnection;
    if (!connection)
        return {};
    auto answer = awaitAgent<std::string>("the default card", [connection](std::function<void(std::string)> reply) {
        connection->defaultPaymentPassUniqueID(std::move(reply));
    });
    return answer.value_or(std::string());
}

// The agent's success flag is dropped, but the wait still matters: unless it times out, the agent
// has answered by the time this returns, so a query that follows comes after the change.
void VZWWalboPaymentSetupDelegate::setDefaultPaymentPassIdentifier(const std::string& uniqueID)
{
    auto connection = m_companionAgentConnection;
    if (!connection)
        return;
    (void)awaitAgent<bool>("setting the default card", [connection, uniqueID](std::function<void(bool)> reply) {
        connection->setDefaultPaymentPassUniqueID(uniqueID, std::move(reply));
    });
}

// A maximum of 0 means that cards are not counted and the region alone decides. Otherwise the
// count must be below the maximum: with a maximum of 8, seven passes allow another and eight do
// not. An unknown region counts as allowed. Counting the passes waits for the agent.
bool VZWWalboPaymentSetupDelegate::canAddPaymentPassNow()
{
    int64_t maximum = WalletPassService::maximumPaymentCards();
    auto region = m_webService ? m_webService->regionSupport() : WalletWebService::kRegionUnknown;
    bool regionAllows = region != WalletWebService::kRegionUnsupported;
    if (maximum == 0)
        return regionAllows;
    return static_cast<int64_t>(paymentPasses().size()) < maximum && regionAllows;
}

// Remembers the answer it gives, as the mark that isSettingsControllerReloadNecessary() compares
// with.
bool VZWWalboPaymentSetupDelegate::canAddPaymentPass()
{
    m_lastProvidedCanAddPaymentPass = canAddPaymentPassNow();
    return m_lastProvidedCanAddPaymentPass;
}

// Does not update the remembered answer, so it stays true after a change until canAddPaymentPass()
// is asked again.
bool VZWWalboPaymentSetupDelegate::isSettingsControllerReloadNecessary()
{
    return canAddPaymentPassNow() != m_lastProvidedCanAddPaymentPass;
}

void VZWWalboPaymentSetupDelegate::removePass(const WalletPassPtr& pass)
{
    handleDeletePassRequestWithPassForViewController(pass, nullptr);
}

// Returns true on each path, also for a null pass and before the agent has answered; the outcome
// shows only later, through the deletion status and the popped screen.
bool VZWWalboPaymentSetupDelegate::handleDeletePassRequestWithPassForViewController(
    const WalletPassPtr& pass, const std::shared_ptr<ViewController>& viewController)
{
    if (!pass)
        return true;
    WalletPassService::log("%s %s", __func__, pass->description().c_str());
    std::string uniqueID = pass->uniqueID();
    // Held weakly, so a pending removal does not keep a closed screen alive; the pop is then
    // skipped.
    std::weak_ptr<NavigationController> navigation = viewController ? viewController->navigationController() : nullptr;
    setDeletionInProgressForPassWithUniqueID(true, uniqueID);
    auto self = std::static_pointer_cast<VZWWalboPaymentSetupDelegate>(shared_from_this());
    auto finish = [self, navigation, uniqueID](bool success) {
        // The reply may come on another thread, while the screen and the deletion records are to
        // be changed on the main queue. The captured self keeps the delegate alive until then.
        TaskQueues::main()->async([self, navigation, uniqueID, success] {
            WalletPassService::log("%s success %d", "removePaymentPass", success);
            if (success) {
                if (auto controller = navigation.lock())
                    controller->popViewControllerAnimated(true);
            }
            self->setDeletionInProgressForPassWithUniqueID(false, uniqueID);
        });
    };
    // Ends through the same path as a failed removal, so the mark set above is cleared and the
    // handler hears of it; the screen stays.
    if (!m_companionAgentConnection) {
        finish(false);
        return true;
    }
    m_companionAgentConnection->removePaymentPassWithUniqueID(uniqueID, finish);
    return true;
}

bool VZWWalboPaymentSetupDelegate::isDeletionInProgressForPass(const WalletPassPtr& pass)
{
    return pass && m_deletionInProgressPasses.count(pass->uniqueID());
}

// Keeps one handler for each pass ID: a new one replaces the old, and an empty one removes it.
void VZWWalboPaymentSetupDelegate::setDeletionStatusHandlerForPass(
    std::function<void()> handler, const WalletPassPtr& pass)
{
    if (!pass)
        return;
    if (handler)
        m_deleteStatusHandlers[pass->uniqueID()] = std::move(handler);
    else
        m_deleteStatusHandlers.erase(pass->uniqueID());
}

// Calls the pass's handler only on a real change, so a deletion normally gives two calls, one at
// its start and one at its end. The handler gets no arguments and has to ask
// isDeletionInProgressForPass().
void VZWWalboPaymentSetupDelegate::setDeletionInProgressForPassWithUniqueID(
    bool inProgress, const std::string& uniqueID)
{
    // The set's count is 0 or 1, so it compares directly with the flag: marking a pass that is
    // already marked gives 1 == 1 and returns.
    if (m_deletionInProgressPasses.count(uniqueID) == static_cast<size_t>(inProgress))
        return;
    if (inProgress)
        m_deletionInProgressPasses.insert(uniqueID);
    else
        m_deletionInProgressPasses.erase(uniqueID);
    auto it = m_deleteStatusHandlers.find(uniqueID);
    if (it != m_deleteStatusHandlers.end() && it->second) {
        // Called through a copy, because the handler may itself set or erase its entry in the map,
        // which would destroy the function while it runs.
        auto handler = it->second;
        handler();
    }
}
