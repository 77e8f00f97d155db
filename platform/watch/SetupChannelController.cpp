/*
 * Carries setup messages from the phone to a watch and brings the watch's events back. Messages
 * pass through send(), which runs on the SimulatedWatchCenter queue, finds the watch, records the
 * message and then applies its action. Answers to queries and send failures are posted on the
 * EventCenter, while changes in pairing, reachability and sync reach the delegate on the main
 * queue. create() sets up the listener and the pairing observer, since both need a weak pointer to
 * the finished channel. m_mutex guards the delegate and the two flags.
 */
#include "platform/watch/SetupChannelController.h"

#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchListener.h"

namespace vyra {

// Reports handled performance results once the initial sync of a watch in setup has finished, and the watch
// going out of reach and coming back.
class SetupChannelController::SyncListener final : public SimulatedWatchListener {
public:
    explicit SyncListener(std::weak_ptr<SetupChannelController> channel)
        : m_channel(std::move(channel))
    {
    }
    void initialSyncDidChangeState(SimulatedWatch& watch) override
    {
        auto channel = m_channel.lock();
        if (!channel || watch.initialSyncState() != SimulatedWatch::kInitialSyncComplete)
            return;
        // Both conditions are read when the sync finishes, so a transaction that has ended by
        // then, or logging that is off, means no report.
        if (!PairingSupportKit::isLoggingPerformanceMetrics() || !channel->isInSetupTransaction())
            return;
        channel->callDelegate([](SetupChannelControllerDelegate& d) { d.didHandlePerformanceResults(); });
    }
    void reachabilityDidChange(SimulatedWatch& watch) override
    {
        auto channel = m_channel.lock();
        if (!channel)
            return;
        if (watch.isReachable())
            channel->callDelegate([](SetupChannelControllerDelegate& d) { d.transportBecameReachable(); });
        else
            channel->callDelegate([](SetupChannelControllerDelegate& d) { d.transportBecameUnreachable(); });
    }

private:
    // Weak, because the channel owns this listener; an event that arrives after the channel is
    // gone ends at the failed lock.
    std::weak_ptr<SetupChannelController> m_channel;
};

namespace {

// Takes the first device in the registry that has a watch, from allDevices rather than
// pairedDevices, so being paired is not a condition here.
std::shared_ptr<SimulatedWatch> watchInSetup()
{
    auto registry = PairedWatchRegistry::sharedInstance();
    for (auto& device : registry->allDevices()) {
        if (auto watch = registry->watchForDevice(device))
            return watch;
    }
    return nullptr;
}

}

std::shared_ptr<SetupChannelController> SetupChannelController::create()
{
    auto channel = std::shared_ptr<SetupChannelController>(new SetupChannelController);
    channel->m_syncListener = std::make_shared<SyncListener>(channel);
    // The observer is removed by the channel's destructor, so a strong capture in the callback
    // would keep the channel alive and the destructor would not run.
    std::weak_ptr<SetupChannelController> weak = channel;
    channel->m_pairToken = EventCenter::defaultCenter().observe(
        PairedWatchRegistry::kDeviceDidPairNotification, [weak](const Notification& notification) {
            auto channel = weak.lock();
            if (!channel)
                return;
            // A channel created before the pairing hears the new watch's events from here on; for
            // a watch paired earlier, send() adds the listener.
            if (auto watch = PairedWatchRegistry::sharedInstance()->watchForDevice(
                    PairedWatchRegistry::deviceFromNotification(notification)))
                watch->addListener(channel->m_syncListener);
            channel->callDelegate([](SetupChannelControllerDelegate& d) { d.remoteDidBecomeAvailable(); });
        });
    return channel;
}

SetupChannelController::~SetupChannelController()
{
    if (m_pairToken)
        m_pairToken->remove();
}

void SetupChannelController::setDelegate(std::weak_ptr<SetupChannelControllerDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

void SetupChannelController::callDelegate(std::function<void(SetupChannelControllerDelegate&)> call)
{
    std::weak_ptr<SetupChannelControllerDelegate> weak;
    {
        std::lock_guard lock(m_mutex);
        // The delegate is chosen here, not when the call runs: after setDelegate, calls already
        // queued still go to the former one if it is alive.
        weak = m_delegate;
    }
    TaskQueues::main()->async([weak, call = std::move(call)] {
        if (auto delegate = weak.lock())
            call(*delegate);
    });
}

// The message is both the text recorded on the watch and the name given in a failure. The action
// may be null for a message that needs only recording, and it is not run when sending fails.
void SetupChannelController::send(std::string message, Action action)
{
    auto self = std::static_pointer_cast<SetupChannelController>(shared_from_this());
    SimulatedWatchCenter::shared().queue()->async([self, message = std::move(message), action = std::move(action)] {
        auto watch = watchInSetup();
        if (!watch || !watch->isReachable()) {
            auto code = watch ? PairingSupportConstants::kSetupChannelErrorUnreachable
                              : PairingSupportConstants::kSetupChannelErrorNoWatch;
            auto error = Error::withDescription(PairingSupportConstants::kSetupChannelErrorDomain, code,
                "the message \"" + message + "\" could not be sent");
            PAIRING_LOG_ERROR("Setup message failed to send: %s", message.c_str());
            // This event is how a caller learns of the failure, as send() returns nothing and the
            // delegate is not called.
            EventCenter::defaultCenter().post(PairingSupportConstants::kMessageFailedToSendNotification, nullptr,
                Dictionary { { PairingSupportConstants::kMessageErrorKey, PairedWatchRegistry::errorToValue(error) } });
            return;
        }
        watch->addListener(self->m_syncListener);
        watch->recordSetupMessage(message);
        if (action)
            action(watch);
    });
}

void SetupChannelController::startEstablishingPairing()
{
    // Nothing travels before a watch is found; the channel opens with the first pairing.
    callDelegate([](SetupChannelControllerDelegate& d) { d.connectionDidBecomeActive(); });
}

// The flag is set even when there is no watch to tell. The watch is changed directly on the
// caller's thread, without send(), so reachability is not checked and no message is recorded here.
void SetupChannelController::beginSetupTransaction()
{
    {
        std::lock_guard lock(m_mutex);
        m_inTransaction = true;
    }
    auto watch = watchInSetup();
    if (watch)
        watch->setSetupTransactionOpen(true);
}

void SetupChannelController::endSetupTransaction()
{
    {
        // The lock ends before the watch is called, since the listener's callbacks take the same
        // non-recursive mutex.
        std::lock_guard lock(m_mutex);
        m_inTransaction = false;
    }
    if (auto watch = watchInSetup())
        watch->setSetupTransactionOpen(false);
}

bool SetupChannelController::isInSetupTransaction() const
{
    std::lock_guard lock(m_mutex);
    return m_inTransaction;
}

void SetupChannelController::tellWatchToPushPageType(int64_t pageType)
{
    // Page type 4 is recorded as "push-page 4".
    send("push-page " + std::to_string(pageType), [pageType](auto& watch) { watch->pushPage(pageType); });
}

void SetupChannelController::tellWatchToPopToPageType(int64_t pageType)
{
    send("pop-to-page " + std::to_string(pageType), [pageType](auto& watch) { watch->popToPage(pageType); });
}

void SetupChannelController::sendCrownOnRight(bool right)
{
    send(right ? "crown right" : "crown left", [right](auto& watch) { watch->setCrownOnRight(right); });
}

void SetupChannelController::queryWarrantySentinelWithBackupName(std::optional<std::string> backupName)
{
    send("query-warranty-sentinel", [backupName](const std::shared_ptr<SimulatedWatch>& watch) {
        watch->noteWarrantyQuery(backupName);
        // The query is noted at once and the answer follows after the delay. Identity and sentinel
        // are read only then, so a deletion made in between shows in the answer.
        SimulatedWatchCenter::shared().queue()->asyncAfter(SimulatedWatch::kSetupAnswerDelay, [watch] {
            auto identity = watch->identity();
            Dictionary details {
                { PairingSupportConstants::kSentinelExistsKey, Value(watch->warrantySentinelExists()) },
            };
            // An empty value leaves its key out, so an observer must test for the key; the
            // sentinel flag is there in each answer.
            if (!identity.languages.empty())
                details[PairingSupportConstants::kLanguagesKey] = Value(identity.languages);
            if (!identity.locale.empty())
                details[PairingSupportConstants::kLocaleKey] = Value(identity.locale);
            EventCenter::defaultCenter().post(
                PairingSupportConstants::kWarrantySentinelResponseNotification, nullptr, details);
        });
    });
}

void SetupChannelController::queryOfflineTerms()
{
    send("query-offline-terms", [](const std::shared_ptr<SimulatedWatch>& watch) {
        SimulatedWatchCenter::shared().queue()->asyncAfter(SimulatedWatch::kSetupAnswerDelay, [watch] {
            auto terms = watch->offlineTerms();
            // With no terms at all the event is still posted, with empty details, so an observer
            // can stop waiting.
            Dictionary details;
            if (!terms.license.empty())
                details[PairingSupportConstants::kLicenseKey] = Value(terms.license);
            if (!terms.multiterms.empty())
                details[PairingSupportConstants::kMultitermsKey] = Value(terms.multiterms);
            if (!terms.warranty.empty())
                details[PairingSupportConstants::kWarrantyKey] = Value(terms.warranty);
            EventCenter::defaultCenter().post(
                PairingSupportConstants::kOfflineTermsResponseNotification, nullptr, details);
        });
    });
}

void SetupChannelController::deleteWarrantySentinel()
{
    send("delete-warranty-sentinel", [](auto& watch) { watch->setWarrantySentinel(false); });
}

void SetupChannelController::sendLocationServicesChoice(bool enabled)
{
    // Without an action the choice is recorded on the watch and nothing else is done with it here.
    send(enabled ? "location on" : "location off", nullptr);
}

void SetupChannelController::sendDiagnosticsChoice(bool enabled)
{
    send(enabled ? "diagnostics on" : "diagnostics off", nullptr);
}

void SetupChannelController::sendPasscodeRestrictions(Dictionary restrictions)
{
    send("passcode-restrictions", [restrictions](auto& watch) { watch->setPasscodeRestrictions(restrictions); });
}

void SetupChannelController::prepareForInitialSync(std::function<void()> completion)
{
    // The completion runs on the watch centre's queue after the delay, and only if the message was
    // sent; on failure the caller has to rely on the message-failed event instead.
    send("prepare-initial-sync", [completion](const std::shared_ptr<SimulatedWatch>&) {
        if (completion)
            SimulatedWatchCenter::shared().queue()->asyncAfter(SimulatedWatch::kSetupAnswerDelay, completion);
    });
}

void SetupChannelController::suppressTransportReachabilityTimeout(bool suppress)
{
    std::lock_guard lock(m_mutex);
    // Setting this neither contacts the watch nor calls the delegate.
    m_suppressingTimeout = suppress;
}

bool SetupChannelController::isSuppressingTransportReachabilityTimeout() const
{
    std::lock_guard lock(m_mutex);
    return m_suppressingTimeout;
}

}
