#pragma once

#include "feedback/core/net/PLXSeedPortalAPI.h"
#include "feedback/core/session/PLXLoginManagerDelegate.h"
#include "platform/runtime/EventCenter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

enum PLXLoginState : uint32_t {
    PLXLoginStateSignedOut = 0,
    PLXLoginStateSignedIn = 1,
    PLXLoginStateBackgroundStartupFailed = 2,
};

// Why a sign-in failed (a bit set).
enum PLXLoginErrorFlags : uint64_t {
    PLXLoginErrorConnection = 1,
    PLXLoginErrorAppOutdated = 2,
    PLXLoginErrorNotParticipant = 4,
};

// What the interface shows after a foreground start (a bit set).
enum PLXStartupUIFlags : uint64_t {
    PLXStartupUIShowLegalAgreement = 2,
    PLXStartupUIShowLogin = 4,
};

// The app's portal session: a silent sign-in with the stored device token, the interactive sign-in with the
// sign-in library's ticket, a new sign-in when the portal reports the session expired (then the request that
// met it is sent again, once), sign-out, and a queue of work that waits until the sign-in state is known.
//
// Silent sign-ins and every queued or immediate callback run on the high-priority global queue. Locks are
// taken in one order only: the state lock, then the task-queue lock; draining takes the task-queue lock alone
// and submits the callbacks without running them under it.
//
//   auto manager = PLXLoginManager::createWithAPI(api);
//   manager->setDelegate(data);
//   manager->runAfterLogin([](PLXLoginState state) { if (state == PLXLoginStateSignedIn) refresh(); });
//   manager->interactiveStartupWithCompletion([](uint64_t errorFlags, uint64_t startupFlags) { ... });
class PLXLoginManager : public vyra::Object {
public:
    using StateBlock = std::function<void(PLXLoginState state)>;
    using StartupCompletion = std::function<void(uint64_t errorFlags, uint64_t startupFlags)>;
    using SuccessCompletion = std::function<void(bool success)>;
    using LoginCompletion = std::function<void(bool success, uint64_t errorFlags)>;
    using AutoLoginCompletion = std::function<void(bool success, const std::optional<vyra::Error>& error)>;

    // Signed out, nothing pending, and listening for "PLXSessionDidBecomeInvalidNotification" until released.
    static std::shared_ptr<PLXLoginManager> createWithAPI(std::shared_ptr<PLXSeedPortalAPI> api);
    ~PLXLoginManager() override;
    std::string className() const override { return "PLXLoginManager"; }

    PLXLoginState loginState() const { return PLXLoginState(m_loginState.load()); }
    bool loginPending() const { return m_loginPending.load(); }
    const std::shared_ptr<PLXSeedPortalAPI>& api() const { return m_api; }
    std::shared_ptr<PLXLoginManagerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<PLXLoginManagerDelegate> delegate);

    // At once (on the global queue) when the state is known, else once a sign-in attempt makes it known.
    void runAfterLogin(StateBlock block);
    void interactiveStartupWithCompletion(StartupCompletion completion);
    void backgroundStartupWithCompletion(SuccessCompletion completion);
    void loginWithUsernameDSToken(const std::string& username, const std::string& ticket, LoginCompletion completion);
    void logOut();
    // The silent sign-in with the last user's stored device token; changes neither the state nor the pending flag.
    void autoLoginWithCompletion(AutoLoginCompletion completion);

    // The error flags of a failed sign-in.
    static uint64_t errorFlagsForError(const vyra::Error& error);

private:
    explicit PLXLoginManager(std::shared_ptr<PLXSeedPortalAPI> api);
    void sessionDidBecomeInvalid(const vyra::Notification& notification);
    bool isSignInRequest(const PLXBoxedRequest& boxed) const;
    void setStateAndDrain(PLXLoginState state);
    void drainPostLoginTaskQueue();
    void submit(StateBlock block);
    // Start-up flag 2 when the legal agreement is due (and the privacy notice shown again).
    static uint64_t legalAgreementFlag();

    std::atomic<uint32_t> m_loginState { PLXLoginStateSignedOut };
    std::atomic<bool> m_loginPending { false };
    std::shared_ptr<PLXSeedPortalAPI> m_api;
    mutable std::mutex m_delegateLock;
    std::weak_ptr<PLXLoginManagerDelegate> m_delegate;
    std::vector<StateBlock> m_postLoginTaskQueue;
    std::mutex m_loginStateLock;
    std::mutex m_taskQueueLock;
    vyra::EventCenter::TokenPtr m_sessionInvalidToken;
};
