// The portal session: silent and interactive sign-ins, the replay after an expired session, sign-out and the
// work that waits for the sign-in state.
#include "feedback/core/session/PLXLoginManager.h"
#include "feedback/core/net/PLXJSONErrors.h"
#include "feedback/core/session/PLXDeviceToken.h"
#include "feedback/core/settings/PLXLog.h"
#include "feedback/core/settings/uPLXConstants.h"
#include "feedback/core/store/PLXData.h"
#include "platform/net/HttpCookieStorage.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskQueues.h"

namespace {

vyra::TaskQueuePtr loginQueue()
{
    return vyra::TaskQueues::global(vyra::TaskQueues::Priority::High);
}

// Whether the error's portal records hold one with `code`.
bool hasPortalRecord(const vyra::Error& error, int64_t code)
{
    // Only records whose code is an integer count; a code sent as the text "28" does not match 28.
    // Missing records or a value that is no array give false.
    auto found = error.details.find(PLXSeedPortalErrorsKey);
    if (found == error.details.end() || !found->second.isArray())
        return false;
    for (auto& record : found->second.array()) {
        if (record["code"].isInteger() && record["code"].toInteger() == code)
            return true;
    }
    return false;
}

}

std::shared_ptr<PLXLoginManager> PLXLoginManager::createWithAPI(std::shared_ptr<PLXSeedPortalAPI> api)
{
    // The observer needs a weak pointer to the manager, which exists only once a shared pointer
    // owns it, so registration happens here and not in the constructor.
    std::shared_ptr<PLXLoginManager> manager(new PLXLoginManager(std::move(api)));
    std::weak_ptr<PLXLoginManager> weak = manager;
    vyra::EventCenter::defaultCenter().addObserver(
        manager, PLXSessionDidBecomeInvalidNotification, [weak](const vyra::Notification& notification) {
            // The observer holds the manager weakly, so listening does not keep it alive; a
            // notification that comes after its release does nothing.
            if (auto self = weak.lock())
                self->sessionDidBecomeInvalid(notification);
        });
    return manager;
}

PLXLoginManager::PLXLoginManager(std::shared_ptr<PLXSeedPortalAPI> api)
    : m_api(std::move(api))
{
}

PLXLoginManager::~PLXLoginManager()
{
    vyra::EventCenter::defaultCenter().removeObserver(this);
}

// Returns an owning pointer, or null once the delegate is gone. The lock is released on return, so
// callers run delegate methods outside it and those may call setDelegate.
std::shared_ptr<PLXLoginManagerDelegate> PLXLoginManager::delegate() const
{
    std::lock_guard lock(m_delegateLock);
    return m_delegate.lock();
}

void PLXLoginManager::setDelegate(std::weak_ptr<PLXLoginManagerDelegate> delegate)
{
    std::lock_guard lock(m_delegateLock);
    m_delegate = std::move(delegate);
}

void PLXLoginManager::submit(StateBlock block)
{
    auto self = sharedAs<PLXLoginManager>();
    // The state is read when the block runs, not when it is submitted, so a block can see a later
    // state than the one that released it. The captured pointer keeps the manager alive until
    // then.
    loginQueue()->async([self, block = std::move(block)] { block(self->loginState()); });
}

void PLXLoginManager::runAfterLogin(StateBlock block)
{
    if (!block)
        return;
    // Held across both the check and the push. Otherwise a sign-in could set the state and drain
    // the queue between the two, and the block would wait for another attempt.
    std::lock_guard stateLock(m_loginStateLock);
    // A failed background start counts as a known state, so blocks run at once with that value
    // instead of waiting.
    if (loginState() != PLXLoginStateSignedOut) {
        submit(std::move(block));
        return;
    }
    std::lock_guard queueLock(m_taskQueueLock);
    m_postLoginTaskQueue.push_back(std::move(block));
}

void PLXLoginManager::drainPostLoginTaskQueue()
{
    std::vector<StateBlock> queued;
    {
        // The swap empties the queue under the lock, so each block is taken by one drain only, and
        // a block queued meanwhile is kept for the next.
        std::lock_guard queueLock(m_taskQueueLock);
        queued.swap(m_postLoginTaskQueue);
    }
    for (auto& block : queued)
        submit(std::move(block));
}

void PLXLoginManager::setStateAndDrain(PLXLoginState state)
{
    {
        // The state is set before the drain. A block queued before the change is picked up by the
        // drain below, and one that comes after it sees the new state and skips the queue.
        std::lock_guard stateLock(m_loginStateLock);
        m_loginState = state;
    }
    drainPostLoginTaskQueue();
}

// Flags add up: an error with portal records 28 and 10 gives 2 | 4 = 6. An error that fits no case
// gives 0, which callers treat as having no reason to show.
uint64_t PLXLoginManager::errorFlagsForError(const vyra::Error& error)
{
    uint64_t flags = 0;
    if (PLXSeedPortalAPI::isConnectionError(error))
        flags |= PLXLoginErrorConnection;
    if (hasPortalRecord(error, PLXPortalErrorAppOutdated))
        flags |= PLXLoginErrorAppOutdated;
    // Code 10 arrives in two ways: as the error's own code in the portal domain, or as a record
    // among its details.
    if ((error.domain == PLXSeedPortalAPI::kErrorDomain && error.code == PLXPortalErrorNotParticipant)
        || hasPortalRecord(error, PLXPortalErrorNotParticipant))
        flags |= PLXLoginErrorNotParticipant;
    return flags;
}

uint64_t PLXLoginManager::legalAgreementFlag()
{
    auto defaults = vyra::PrefsDomainStore::standard();
    // With agreed version 2 and current version 3 the agreement is due: the privacy notice is no
    // longer suppressed and the flag is returned. Equal or newer agreed versions give 0 and write
    // nothing.
    if (defaults->integerForKey(PLXAgreedLegalVersionKey) >= uPLXConstants::currentVyraLegalVersion())
        return 0;
    if (auto written = defaults->setBoolForKey(false, PLXSuppressPrivacyNoticeKey); !written.ok())
        PLX_LOG_ERROR("Cannot show the privacy notice again: %s", written.error().description().c_str());
    return PLXStartupUIShowLegalAgreement;
}

// Needs a last user name, a stored user of that name and a device token for its participant. If
// one is missing, the completion gets false without an error and no request is sent; an error is
// passed on only when the request itself failed.
void PLXLoginManager::autoLoginWithCompletion(AutoLoginCompletion completion)
{
    if (!completion)
        completion = [](bool, const std::optional<vyra::Error>&) {};
    auto self = sharedAs<PLXLoginManager>();
    loginQueue()->async([self, completion] {
        auto username = vyra::PrefsDomainStore::standard()->stringForKey(PLXLastSuccessfulLoginKey);
        if (!username) {
            completion(false, std::nullopt);
            return;
        }
        auto data = PLXData::sharedInstance();
        auto user = data->userForUsername(*username);
        if (!user) {
            completion(false, std::nullopt);
            return;
        }
        std::string storedName;
        int64_t participantID = 0;
        auto context = data->privateQueueContext();
        // The user object belongs to this context, so its values are read on the context's queue
        // and copied out. The callbacks below use only the copies.
        context->performAndWait([&] {
            storedName = user->valueForKey("username").toString();
            participantID = user->ID();
        });
        auto token = PLXDeviceToken::fetchDeviceTokenForParticipantID(vyra::Value(participantID));
        if (!token) {
            completion(false, std::nullopt);
            return;
        }
        self->m_api->seedPortalLoginWithDeviceToken(
            *token,
            [self, completion, storedName, participantID](const vyra::Data&) {
                // The delegate hears of the user before the completion runs, and so before callers
                // set the state and release waiting blocks.
                if (auto delegate = self->delegate())
                    delegate->didLogInWithUsernameParticipantID(storedName, participantID);
                completion(true, std::nullopt);
            },
            [completion](const vyra::Error& error) { completion(false, error); });
    });
}

// A failure leaves the state as it was, so queued work goes on waiting for the sign-in screen. For
// example, a missing token gives error flags 0 and start-up flag 4, or 4 | 2 = 6 when the legal
// agreement is due too.
void PLXLoginManager::interactiveStartupWithCompletion(StartupCompletion completion)
{
    m_loginPending = true;
    auto self = sharedAs<PLXLoginManager>();
    autoLoginWithCompletion([self, completion](bool success, const std::optional<vyra::Error>& error) {
        uint64_t errorFlags = 0;
        uint64_t startupFlags = 0;
        if (success) {
            self->m_loginPending = false;
            self->setStateAndDrain(PLXLoginStateSignedIn);
        } else {
            // No error means the silent sign-in was never sent, which is not a failure to report.
            errorFlags = error ? errorFlagsForError(*error) : 0;
            // Without a reason to show, the sign-in screen comes up and the attempt stays pending until it ends.
            if (errorFlags)
                self->m_loginPending = false;
            startupFlags = PLXStartupUIShowLogin;
        }
        startupFlags |= legalAgreementFlag();
        if (completion)
            completion(errorFlags, startupFlags);
    });
}

void PLXLoginManager::backgroundStartupWithCompletion(SuccessCompletion completion)
{
    m_loginPending = true;
    auto self = sharedAs<PLXLoginManager>();
    autoLoginWithCompletion([self, completion](bool success, const std::optional<vyra::Error>&) {
        self->m_loginPending = false;
        // Unlike the interactive start, a failure here also settles the state and drains the
        // queue, as no sign-in screen will follow. Waiting blocks must therefore check the state
        // they are given.
        self->setStateAndDrain(success ? PLXLoginStateSignedIn : PLXLoginStateBackgroundStartupFailed);
        if (completion)
            completion(success);
    });
}

void PLXLoginManager::loginWithUsernameDSToken(
    const std::string& username, const std::string& ticket, LoginCompletion completion)
{
    auto self = sharedAs<PLXLoginManager>();
    m_api->seedPortalLoginWithDSCookie(
        ticket,
        [self, username, completion](const std::string& token, std::optional<int64_t> participantID) {
            self->m_loginPending = false;
            // A token without its participant could be stored under no account and would sign nobody in.
            if (!participantID) {
                PLX_LOG_ERROR("The sign-in reply names no participant");
                if (completion)
                    completion(false, 0);
                return;
            }
            // Token and user name are stored together because the next silent sign-in needs both:
            // the name leads to the user, and the user's participant to the token.
            PLXDeviceToken::setDeviceTokenForParticipantID(token, vyra::Value(*participantID));
            auto written
                = vyra::PrefsDomainStore::standard()->setObjectForKey(vyra::Value(username), PLXLastSuccessfulLoginKey);
            if (!written.ok())
                PLX_LOG_ERROR("Cannot keep the last user name: %s", written.error().description().c_str());
            if (auto delegate = self->delegate())
                delegate->didLogInWithUsernameParticipantID(username, *participantID);
            // Comes after the token is stored and the delegate told, so released blocks find both
            // done.
            self->setStateAndDrain(PLXLoginStateSignedIn);
            if (completion)
                completion(true, 0);
        },
        [self, completion](const vyra::Error& error) {
            self->m_loginPending = false;
            // The connection flag is masked out: a lost connection (1) reports 0, while an
            // outdated app (2) or a non-participant (4) passes through.
            if (completion)
                completion(false, errorFlagsForError(error) & (PLXLoginErrorAppOutdated | PLXLoginErrorNotParticipant));
        });
}

// Matches the whole URL against the two sign-in addresses, so a request with anything appended
// does not count as a sign-in.
bool PLXLoginManager::isSignInRequest(const PLXBoxedRequest& boxed) const
{
    auto& url = boxed.request().url();
    for (auto path : { "login/with_token", "login/with_ds" }) {
        if (url == PLXSeedPortalAPI::URLByAppendingPathComponent(m_api->seedPortalURL(), path))
            return true;
    }
    return false;
}

void PLXLoginManager::sessionDidBecomeInvalid(const vyra::Notification& notification)
{
    // Null when the notification carries no boxed request; the new sign-in below then runs with
    // nothing to replay.
    auto boxed = std::dynamic_pointer_cast<PLXBoxedRequest>(notification.object);
    // A sign-in that meets an expired session has failed: signing in again for it would never end.
    if (boxed && isSignInRequest(*boxed)) {
        boxed->claim();
        // Failing the request ends the sign-in through its own error callback, which reports the
        // failure to whoever started it. The state is not touched here.
        boxed->fail();
        return;
    }
    {
        std::lock_guard stateLock(m_loginStateLock);
        // Must come before runAfterLogin below: while the state still read signed in, the replay
        // would be sent at once, ahead of the new sign-in.
        m_loginState = PLXLoginStateSignedOut;
    }
    if (boxed) {
        // Claimed now, so the client leaves its callbacks to the replay; a replay that is dropped ends in its
        // error callback, never in silence.
        boxed->claim();
        // The manager owns the queue this block sits in, so a strong pointer would make the two
        // keep each other alive.
        std::weak_ptr<PLXLoginManager> weak = sharedAs<PLXLoginManager>();
        runAfterLogin([weak, boxed](PLXLoginState state) {
            auto self = weak.lock();
            // The block also runs after a failed background start, and then the request fails
            // instead of being replayed.
            if (self && state == PLXLoginStateSignedIn) {
                self->m_api->httpClient()->replayBoxedRequest(boxed);
                return;
            }
            boxed->fail();
        });
    }
    m_loginPending = true;
    auto self = sharedAs<PLXLoginManager>();
    autoLoginWithCompletion([self](bool success, const std::optional<vyra::Error>&) {
        self->m_loginPending = false;
        if (success) {
            // The drain releases the queued replay along with other waiting work.
            self->setStateAndDrain(PLXLoginStateSignedIn);
            return;
        }
        // The state stays signed out and the queue is not drained, so waiting blocks are held
        // until a later attempt settles the state.
        if (auto delegate = self->delegate())
            delegate->didLogOut();
    });
}

// Drops the portal's cookies, then the state, then the stored token, and tells the delegate last.
// Blocks already queued stay there for the next sign-in, and the last user name is kept in the
// preferences.
void PLXLoginManager::logOut()
{
    if (auto portal = PLXSharedConstants::seedPortalURL()) {
        auto storage = vyra::HttpCookieStorage::shared();
        for (auto& cookie : storage->cookiesForUrl(*portal))
            storage->deleteCookie(cookie);
    }
    {
        std::lock_guard stateLock(m_loginStateLock);
        m_loginState = PLXLoginStateSignedOut;
    }
    std::optional<int64_t> participantID;
    // Without a current user, or with a remoteID that is no integer, it is unclear whose token to
    // remove, so all of them are cleared rather than leaving one behind.
    if (auto user = PLXData::sharedInstance()->currentUser()) {
        auto identifier = user->valueForKey("remoteID");
        if (identifier.isInteger())
            participantID = identifier.toInteger();
    }
    if (participantID)
        PLXDeviceToken::clearDeviceTokenForParticipantID(vyra::Value(*participantID));
    else
        PLXDeviceToken::clearAllDeviceTokens();
    if (auto delegate = this->delegate())
        delegate->didLogOut();
}
