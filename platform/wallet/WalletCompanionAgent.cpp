/*
 * Answers wallet requests from fields held here and from the paired simulated watch, sending
 * asynchronous answers through reply(). The watch holds the list of pass identifiers while
 * m_passes maps identifiers to pass objects, so adding or removing a pass touches both. Requests
 * do their work on the calling thread and queue only the answer, which therefore carries a
 * snapshot from the time of the request. The mutex guards the plain fields, the switches are
 * atomics, and the lock is released before calls to the watch, the queue or the event centre.
 */
#include "platform/wallet/WalletCompanionAgent.h"

#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/wallet/WalletPassService.h"
#include "platform/wallet/WalletWebService.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"

#include <algorithm>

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

void WalletCompanionAgent::reply(Task task)
{
    // Silence drops only the answer: a save or removal has already taken effect by now, and its
    // completion never runs. Replies queued before the switch was set still run.
    if (m_silent)
        return;
    // A reply that waited on this serial queue for a nested answer would block the very task it
    // waits for. Running the task inline completes it before the request returns.
    if (!m_oneReplyAtATime && m_replyQueue->isCurrent()) {
        task();
        return;
    }
    m_replyQueue->async(std::move(task));
}

std::shared_ptr<SimulatedWatch> WalletCompanionAgent::watch() const
{
    return WalletPassService::pairedSimulatedWatch();
}

std::vector<std::string> WalletCompanionAgent::passIDsOnWatch() const
{
    auto paired = watch();
    // No paired watch looks the same to callers as a watch without passes.
    return paired ? paired->paymentPassIdentifiers() : std::vector<std::string> {};
}

void WalletCompanionAgent::setPassIDsOnWatch(std::vector<std::string> ids)
{
    // Without a paired watch the list is dropped, whatever the caller has stored in m_passes.
    if (auto paired = watch())
        WalletPassService::setPaymentPassesOnWatch(*paired, std::move(ids));
}

void WalletCompanionAgent::paymentSetupSupportedInRegion(std::function<void(RegionSupport)> completion)
{
    if (!completion)
        return;
    auto support = static_cast<RegionSupport>(m_region.load());
    reply([completion = std::move(completion), support] { completion(support); });
}

void WalletCompanionAgent::sharedPaymentWebServiceContext(std::function<void(std::optional<Dictionary>)> completion)
{
    std::optional<Dictionary> context;
    {
        std::lock_guard lock(m_mutex);
        context = m_context;
    }
    // Nothing stored yet: the agent knows the paired watch's secure element.
    if (!context) {
        // The derived context is not stored, so it is built anew for each request until one is
        // set. With no stored context and no watch the answer is empty.
        if (auto paired = watch())
            context = WalletWebServiceContext { "SE-" + paired->pairingID(), {}, {}, true, true }.toDictionary();
    }
    reply([completion = std::move(completion), context] {
        if (completion)
            completion(context);
    });
}

void WalletCompanionAgent::setSharedPaymentWebServiceContext(Dictionary context)
{
    std::lock_guard lock(m_mutex);
    m_context = std::move(context);
}

void WalletCompanionAgent::paymentPassUniqueIDs(std::function<void(std::vector<std::string>)> completion)
{
    auto ids = passIDsOnWatch();
    reply([completion = std::move(completion), ids = std::move(ids)] {
        if (completion)
            completion(ids);
    });
}

void WalletCompanionAgent::paymentPassWithUniqueID(
    const std::string& uniqueID, std::function<void(WalletPassPtr)> completion)
{
    WalletPassPtr pass;
    auto ids = passIDsOnWatch();
    // The watch's list decides first: a pass kept in m_passes but not listed on the watch is not
    // returned. A listed identifier with no pass object also gives an empty pointer.
    if (std::find(ids.begin(), ids.end(), uniqueID) != ids.end()) {
        std::lock_guard lock(m_mutex);
        if (auto it = m_passes.find(uniqueID); it != m_passes.end())
            pass = it->second;
    }
    reply([completion = std::move(completion), pass] {
        if (completion)
            completion(pass);
    });
}

void WalletCompanionAgent::defaultPaymentPassUniqueID(std::function<void(std::string)> completion)
{
    std::string card;
    {
        std::lock_guard lock(m_mutex);
        card = m_defaultCard;
    }
    reply([completion = std::move(completion), card] {
        if (completion)
            completion(card);
    });
}

void WalletCompanionAgent::setDefaultPaymentPassUniqueID(
    const std::string& uniqueID, std::function<void(bool)> completion)
{
    auto ids = passIDsOnWatch();
    bool known = std::find(ids.begin(), ids.end(), uniqueID) != ids.end();
    // An identifier the watch doesn't list leaves the default as it was, and the answer is false
    // with no event.
    if (known) {
        std::lock_guard lock(m_mutex);
        m_defaultCard = uniqueID;
    }
    reply([completion = std::move(completion), known] {
        // Posted inside the reply and ahead of the completion, so listeners on the agent's queue
        // hear of the change before the requester gets its result. A silent agent changes the
        // default without this event.
        if (known)
            EventCenter::defaultCenter().post(kDefaultCardChangedNotification);
        if (completion)
            completion(known);
    });
}

void WalletCompanionAgent::removePaymentPassWithUniqueID(
    const std::string& uniqueID, std::function<void(bool)> completion)
{
    bool removed = false;
    {
        std::lock_guard lock(m_mutex);
        // Removal depends on m_passes, not on the watch's list; an unknown identifier answers
        // false and changes nothing.
        removed = m_removalSucceeds && m_passes.count(uniqueID);
    }
    if (removed) {
        auto ids = passIDsOnWatch();
        std::erase(ids, uniqueID);
        {
            std::lock_guard lock(m_mutex);
            m_passes.erase(uniqueID);
            // The removed identifier is already gone from ids, so the first remaining pass takes
            // over. With A, B, C on the watch and A the default, removing A makes B the default;
            // removing the only pass leaves none.
            if (m_defaultCard == uniqueID)
                m_defaultCard = ids.empty() ? std::string() : ids.front();
        }
        setPassIDsOnWatch(std::move(ids));
    }
    reply([completion = std::move(completion), removed] {
        if (completion)
            completion(removed);
    });
}

void WalletCompanionAgent::savePaymentPass(const WalletPassPtr& pass, std::function<void(bool)> completion)
{
    // Needs both a pass and a paired watch; otherwise nothing is stored and the answer is false.
    bool saved = pass && watch();
    if (saved) {
        auto ids = passIDsOnWatch();
        {
            std::lock_guard lock(m_mutex);
            m_passes[pass->uniqueID()] = pass;
            // Records every save, so saving one pass twice gives two entries here, while the check
            // below keeps its identifier on the watch's list once.
            m_saved.push_back(pass->uniqueID());
            if (m_defaultCard.empty())
                m_defaultCard = pass->uniqueID();
        }
        if (std::find(ids.begin(), ids.end(), pass->uniqueID()) == ids.end())
            ids.push_back(pass->uniqueID());
        setPassIDsOnWatch(std::move(ids));
    }
    reply([completion = std::move(completion), saved] {
        if (completion)
            completion(saved);
    });
}

void WalletCompanionAgent::downloadAllPaymentPasses(std::function<void(bool)> completion)
{
    {
        std::lock_guard lock(m_mutex);
        // The request is only counted; no pass is fetched, and the answer is true.
        ++m_downloadAll;
    }
    reply([completion = std::move(completion)] {
        if (completion)
            completion(true);
    });
}

void WalletCompanionAgent::setNewAuthRandom(std::function<void(bool)> completion)
{
    Outcome outcome;
    {
        std::lock_guard lock(m_mutex);
        outcome = m_authRandom;
        if (outcome == Outcome::Succeed)
            ++m_authRandoms;
    }
    // Silent skips the reply altogether, whereas Fail answers false. Only successes were counted
    // above.
    if (outcome == Outcome::Silent)
        return;
    reply([completion = std::move(completion), outcome] {
        if (completion)
            completion(outcome == Outcome::Succeed);
    });
}

void WalletCompanionAgent::setRegionSupport(RegionSupport support)
{
    m_region = support;
}

void WalletCompanionAgent::setSilent(bool silent)
{
    m_silent = silent;
}

void WalletCompanionAgent::invalidateConnections()
{
    // Goes straight to the queue instead of through reply(), so the event is posted even when the
    // agent is silent and never runs inline.
    m_replyQueue->async([] { EventCenter::defaultCenter().post(kConnectionInvalidatedNotification); });
}

void WalletCompanionAgent::setOneReplyAtATime(bool oneAtATime)
{
    m_oneReplyAtATime = oneAtATime;
}

WalletPassPtr WalletCompanionAgent::makeProvisionedPass(const std::string& description)
{
    WalletPass::Identity identity;
    int number = 0;
    {
        std::lock_guard lock(m_mutex);
        // Incremented under the lock, so concurrent calls get different serial numbers and thus
        // different inputs for the unique identifier.
        number = ++m_cardNumber;
    }
    identity.serialNumber = std::to_string(number);
    identity.passTypeIdentifier = WalletPassService::kPaymentPassTypeIdentifier;
    identity.uniqueID = WalletPassService::passUniqueID(identity.passTypeIdentifier, identity.serialNumber);
    identity.localizedDescription = description;
    // Stays at four digits: card 1 gives 1001, card 8999 gives 9999, and card 9000 wraps to 1000.
    identity.primaryAccountNumberSuffix = std::to_string(1000 + number % 9000);
    auto pass = WalletPass::create(identity);
    pass->setAssetDownloadFailure(takeAssetDownloadFailure());
    return pass;
}

bool WalletCompanionAgent::addCard(const std::string& description, bool makeDefault)
{
    if (!watch())
        return false;
    // Called before the lock below is taken, because it locks the same mutex itself. It also uses
    // up a pending asset download failure.
    auto pass = makeProvisionedPass(description);
    auto ids = passIDsOnWatch();
    ids.push_back(pass->uniqueID());
    {
        std::lock_guard lock(m_mutex);
        m_passes[pass->uniqueID()] = pass;
        // The first card becomes the default even when the caller didn't ask for it.
        if (makeDefault || m_defaultCard.empty())
            m_defaultCard = pass->uniqueID();
    }
    setPassIDsOnWatch(std::move(ids));
    if (makeDefault)
        EventCenter::defaultCenter().post(kDefaultCardChangedNotification);
    return true;
}

void WalletCompanionAgent::setSetupPreflightOutcome(Outcome outcome, std::optional<Error> error)
{
    std::lock_guard lock(m_mutex);
    m_setupPreflight = outcome;
    m_setupPreflightError = std::move(error);
}

WalletCompanionAgent::Outcome WalletCompanionAgent::setupPreflightOutcome(std::optional<Error>* error) const
{
    std::lock_guard lock(m_mutex);
    // Overwrites the caller's value even when no error is set, so an old one can't linger; a null
    // pointer skips it.
    if (error)
        *error = m_setupPreflightError;
    return m_setupPreflight;
}

void WalletCompanionAgent::setProvisioningOutcome(Provisioning outcome, std::optional<Error> error)
{
    std::lock_guard lock(m_mutex);
    m_provisioning = outcome;
    m_provisioningError = std::move(error);
}

WalletCompanionAgent::Provisioning WalletCompanionAgent::provisioningOutcome(std::optional<Error>* error) const
{
    std::lock_guard lock(m_mutex);
    if (error)
        *error = m_provisioningError;
    return m_provisioning;
}

// Replaces the stored passes and makes the first one the default, or clears the default when the
// list is empty. Each pointer must be non-null, since it is dereferenced here.
void WalletCompanionAgent::setPasses(std::vector<WalletPassPtr> passes)
{
    std::vector<std::string> ids;
    {
        std::lock_guard lock(m_mutex);
        m_passes.clear();
        for (auto& pass : passes) {
            ids.push_back(pass->uniqueID());
            m_passes[pass->uniqueID()] = pass;
        }
        m_defaultCard = ids.empty() ? std::string() : ids.front();
    }
    setPassIDsOnWatch(std::move(ids));
}

void WalletCompanionAgent::setRemovalSucceeds(bool succeeds)
{
    std::lock_guard lock(m_mutex);
    m_removalSucceeds = succeeds;
}

void WalletCompanionAgent::setAuthRandomOutcome(Outcome outcome)
{
    std::lock_guard lock(m_mutex);
    m_authRandom = outcome;
}

void WalletCompanionAgent::failNextAssetDownload(std::optional<Error> error)
{
    std::lock_guard lock(m_mutex);
    m_assetDownloadFailure = std::move(error);
}

std::optional<Error> WalletCompanionAgent::takeAssetDownloadFailure()
{
    std::lock_guard lock(m_mutex);
    auto failure = std::move(m_assetDownloadFailure);
    // A moved-from optional still counts as holding a value, so without this reset the failure
    // would be handed out again instead of once.
    m_assetDownloadFailure.reset();
    return failure;
}

std::vector<std::string> WalletCompanionAgent::savedPassIDs() const
{
    std::lock_guard lock(m_mutex);
    return m_saved;
}

int WalletCompanionAgent::downloadAllCount() const
{
    std::lock_guard lock(m_mutex);
    return m_downloadAll;
}

int WalletCompanionAgent::authRandomCount() const
{
    std::lock_guard lock(m_mutex);
    return m_authRandoms;
}

// Puts the switches and the guarded fields back to their initial values, but leaves the watch's
// own list of identifiers alone. Card numbering restarts, so the next provisioned pass has serial
// number 1 again.
void WalletCompanionAgent::resetForTesting()
{
    m_region = kRegionSupported;
    m_silent = false;
    m_oneReplyAtATime = false;
    std::lock_guard lock(m_mutex);
    m_passes.clear();
    m_defaultCard.clear();
    m_context.reset();
    m_removalSucceeds = true;
    m_authRandom = Outcome::Succeed;
    m_assetDownloadFailure.reset();
    m_saved.clear();
    m_downloadAll = 0;
    m_authRandoms = 0;
    m_cardNumber = 0;
    m_setupPreflight = Outcome::Succeed;
    m_setupPreflightError.reset();
    m_provisioning = Provisioning::Card;
    m_provisioningError.reset();
}

}
