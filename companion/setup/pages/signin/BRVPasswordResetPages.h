#pragma once

#include "platform/net/HttpCookieStorage.h"
#include "platform/remotepages/RemoteObjectModel.h"
#include "platform/remotepages/RemotePageLoader.h"
#include "platform/ui/NavigationController.h"

#include <functional>
#include <memory>

// The account service's password-reset pages, presented from a page on its own navigation stack (the setup
// flow's sign-in page and the settings host's account pane). The pages carry the account's cookies, so they load
// only from an HTTPS address; anything else, or a failed load, is the not-connected alert.
class BRVPasswordResetPages : public vyra::Object,
                              public vyra::RemotePageLoaderDelegate,
                              public vyra::RemoteObjectModelDelegate {
public:
    static constexpr double kLoadTimeout = 30;

    // `mayAnswer` (when given) says whether the presenter still wants a late answer (a page no longer on top
    // does not).
    static std::shared_ptr<BRVPasswordResetPages> create(const std::shared_ptr<vyra::ViewController>& presenter,
        std::shared_ptr<vyra::HttpCookieStorage> cookies, std::function<bool()> mayAnswer = {});
    std::string className() const override { return "BRVPasswordResetPages"; }

    // Asks the service for its URL configuration, then loads and presents the reset pages.
    void load();
    void presentWithURL(const std::string& url);
    void dismiss();
    // Stops a load in progress; nothing is presented afterwards.
    void cancel();
    const std::shared_ptr<vyra::NavigationController>& navigationController() const { return m_navigation; }

    void loaderDidReceiveObjectModelActionSignal(
        vyra::RemotePageLoader&, vyra::RemoteObjectModel&, vyra::RemotePageActionSignal) override;
    void loaderDidFailWithError(vyra::RemotePageLoader&, const vyra::Error&) override;
    void loaderWillLoadRequest(vyra::RemotePageLoader&, vyra::UrlRequest& request) override;
    void objectModelPressedButtonAttributes(
        vyra::RemoteObjectModel&, const std::string& name, vyra::RemotePage&) override;
    std::shared_ptr<vyra::ViewController> parentViewControllerForObjectModel(vyra::RemoteObjectModel&) override
    {
        return m_navigation;
    }

private:
    BRVPasswordResetPages() = default;
    void notConnected();
    bool mayAnswer() const { return !m_mayAnswer || m_mayAnswer(); }
    std::function<bool()> m_mayAnswer;
    std::weak_ptr<vyra::ViewController> m_presenter;
    std::shared_ptr<vyra::HttpCookieStorage> m_cookies;
    vyra::RemotePageLoaderPtr m_loader;
    vyra::RemoteObjectModelPtr m_model;
    std::shared_ptr<vyra::NavigationController> m_navigation;
};
