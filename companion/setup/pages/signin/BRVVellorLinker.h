#pragma once

#include "platform/account/AccountRepairController.h"
#include "platform/account/UserAccount.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

#include <memory>
#include <mutex>
#include <optional>

class BRVVellorLinker;

namespace vyra {
class RemotePageStyle;
class UserAccountStore;
class ViewController;
}

class BRVVellorLinkerDelegate {
public:
    virtual ~BRVVellorLinkerDelegate() = default;
    // The single final answer, possibly off the main thread.
    virtual void quelmIDLinkerDidFinishWithSuccessError(
        BRVVellorLinker&, bool success, std::optional<vyra::Error> error)
        = 0;
    // What the second-factor pages are presented over; none fails the sign-in.
    virtual std::shared_ptr<vyra::ViewController> viewControllerToPresentSecondFactorUIForVellorLinker(BRVVellorLinker&)
        = 0;
    virtual void quelmIDLinkerWillStartSecondFactorAuthentication(BRVVellorLinker&) { }
    virtual void quelmIDLinkerDidFinishSecondFactorAuthentication(BRVVellorLinker&) { }
};

// Signs the paired watch in to the user's account: the typed password becomes the account's credential and the
// account store saves the account to the watch. A second factor runs the account-repair pages and saves again
// with their cookies. Every start ends in exactly one answer to the delegate.
class BRVVellorLinker : public vyra::Object, public vyra::AccountRepairControllerDelegate {
public:
    static constexpr const char* kErrorDomain = "com.quelm.quelmid.error";
    enum ErrorCode : int64_t {
        kErrorNoSecondFactorPresenter = 1,
        kErrorSecondFactorFailed = 3,
        kErrorAirplaneMode = 4,
    };
    static vyra::Error linkerErrorWithCode(int64_t code);

    BRVVellorLinker(
        vyra::UserAccountPtr account, std::shared_ptr<vyra::UserAccountStore> store, const std::string& password);
    ~BRVVellorLinker() override;
    std::string className() const override { return "BRVVellorLinker"; }

    std::shared_ptr<BRVVellorLinkerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<BRVVellorLinkerDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<vyra::RemotePageStyle> pageStyle();
    void setPageStyle(std::shared_ptr<vyra::RemotePageStyle> style) { m_pageStyle = std::move(style); }
    std::shared_ptr<vyra::AccountRepairController> secondFactorPages() const { return m_secondFactorPages; }

    void start();

    void accountRepairControllerWillAppear(vyra::AccountRepairController&) override;
    void accountRepairControllerWillDismiss(vyra::AccountRepairController&) override;
    void accountRepairControllerDidFinish(
        vyra::AccountRepairController&, const vyra::UserAccountPtr&, bool success) override;
    void accountRepairControllerDidReceiveObjectModel(
        vyra::AccountRepairController&, vyra::RemoteObjectModel&) override;
    void accountRepairControllerWillPresentModalNavigationController(
        vyra::AccountRepairController&, vyra::NavigationController&) override;
    vyra::HttpHeaderFields accountRepairControllerHeadersForRequest(
        vyra::AccountRepairController&, const vyra::UrlRequest&) override;

private:
    void save(const vyra::Dictionary& options, bool secondFactorAllowed);
    void startSecondFactor(const vyra::Dictionary& failedLoginCookies);
    void answer(bool success, std::optional<vyra::Error> error);
    std::shared_ptr<BRVVellorLinker> self();

    std::shared_ptr<vyra::UserAccountStore> m_accountStore;
    vyra::UserAccountPtr m_account;
    std::weak_ptr<BRVVellorLinkerDelegate> m_delegate;
    std::shared_ptr<vyra::AccountRepairController> m_secondFactorPages;
    std::shared_ptr<vyra::RemotePageStyle> m_pageStyle;
    std::mutex m_mutex;
    bool m_answered = false;
};
