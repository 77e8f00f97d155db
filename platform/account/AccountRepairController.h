#pragma once

#include "platform/account/UserAccount.h"
#include "platform/foundation/Object.h"
#include "platform/net/UrlRequest.h"
#include "platform/remotepages/RemotePageLoader.h"

#include <memory>

namespace vyra {

class AccountRepairController;
class NavigationController;
class UserAccountStore;
class ViewController;

// What the owner of the account-repair pages hears, on the main queue. All optional.
class AccountRepairControllerDelegate {
public:
    virtual ~AccountRepairControllerDelegate() = default;
    virtual void accountRepairControllerWillAppear(AccountRepairController&) { }
    virtual void accountRepairControllerWillDismiss(AccountRepairController&) { }
    virtual void accountRepairControllerDidFinish(AccountRepairController&, const UserAccountPtr&, bool /*success*/) { }
    virtual void accountRepairControllerDidReceiveObjectModel(AccountRepairController&, RemoteObjectModel&) { }
    virtual void accountRepairControllerWillPresentModalNavigationController(
        AccountRepairController&, NavigationController&)
    {
    }
    // Header fields for one request of the pages.
    virtual HttpHeaderFields accountRepairControllerHeadersForRequest(AccountRepairController&, const UrlRequest&)
    {
        return {};
    }
};

// The account service's repair pages (a second factor, say): server-described pages shown modally, starting at
// the configuration's repair address. A page's "cancel" button ends them without success; a document whose
// client info says "repairResult" = "success" or "failure" ends them with that result. They finish once.
class AccountRepairController : public Object, public RemotePageLoaderDelegate, public RemoteObjectModelDelegate {
public:
    static constexpr const char* kRepairResultKey = "repairResult";

    AccountRepairController(UserAccountPtr account, std::shared_ptr<UserAccountStore> store);
    ~AccountRepairController() override;
    std::string className() const override { return "AccountRepairController"; }

    std::shared_ptr<AccountRepairControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<AccountRepairControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    // Header fields of the first request only (the failed-login cookies).
    void setFirstRequestHeaders(HttpHeaderFields fields) { m_firstRequestHeaders = std::move(fields); }

    void presentFromViewController(const std::shared_ptr<ViewController>& presenter);
    bool isFinished() const { return m_finished; }
    std::shared_ptr<NavigationController> navigationController() const { return m_navigation; }

    void loaderDidReceiveObjectModelActionSignal(
        RemotePageLoader&, RemoteObjectModel&, RemotePageActionSignal) override;
    void loaderDidFailWithError(RemotePageLoader&, const Error&) override;
    void loaderWillLoadRequest(RemotePageLoader&, UrlRequest& request) override;
    void objectModelPressedButtonAttributes(RemoteObjectModel&, const std::string& name, RemotePage&) override;
    void objectModelPressedLinkHttpMethod(
        RemoteObjectModel&, const std::string& url, const std::string& method) override;
    std::shared_ptr<ViewController> parentViewControllerForObjectModel(RemoteObjectModel&) override;

private:
    void load(UrlRequest request);
    void finish(bool success);

    UserAccountPtr m_account;
    std::shared_ptr<UserAccountStore> m_store;
    std::weak_ptr<AccountRepairControllerDelegate> m_delegate;
    HttpHeaderFields m_firstRequestHeaders;
    bool m_firstRequestSent = false;
    bool m_finished = false;
    std::weak_ptr<ViewController> m_presenter;
    std::shared_ptr<NavigationController> m_navigation;
    RemotePageLoaderPtr m_loader;
    std::vector<RemoteObjectModelPtr> m_models;
};

}
