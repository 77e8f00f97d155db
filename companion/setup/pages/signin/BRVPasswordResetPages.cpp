/*
 * Fetches the address of the password reset page, loads that remote page over HTTPS and shows it
 * in a navigation controller of its own. Control runs from load through presentWithURL to the
 * loader's callbacks, and ends in dismiss when the page's "done" button is pressed. The presenter
 * is held weakly and mayAnswer is asked before a loader's result is shown, so an answer that is no
 * longer wanted is dropped. Failures to get or load the page share one alert, the one for a
 * missing connection.
 */
#include "companion/setup/pages/signin/BRVPasswordResetPages.h"

#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/RUISetupBridgeStyle.h"
#include "companion/setup/pages/signin/BRVVellorLoginViewController.h"
#include "platform/account/UserAccountCenter.h"
#include "platform/net/Url.h"
#include "platform/runtime/PairingLog.h"

using namespace vyra;

std::shared_ptr<BRVPasswordResetPages> BRVPasswordResetPages::create(const std::shared_ptr<ViewController>& presenter,
    std::shared_ptr<HttpCookieStorage> cookies, std::function<bool()> mayAnswer)
{
    auto pages = std::shared_ptr<BRVPasswordResetPages>(new BRVPasswordResetPages());
    pages->m_presenter = presenter;
    pages->m_cookies = std::move(cookies);
    pages->m_mayAnswer = std::move(mayAnswer);
    return pages;
}

// Clears the delegate before cancelling, so the loader cannot call back into this object on its
// way out. Does nothing without a loader, which lets presentWithURL call it every time.
void BRVPasswordResetPages::cancel()
{
    if (!m_loader)
        return;
    m_loader->setDelegate({});
    m_loader->cancel();
    m_loader.reset();
}

// Shows nothing if the presenter is already gone.
void BRVPasswordResetPages::notConnected()
{
    if (auto presenter = m_presenter.lock())
        BRVVellorLoginViewController::displayAlertNotConnectedToInternet(presenter);
}

void BRVPasswordResetPages::load()
{
    // Weak, so a pending fetch does not keep this object alive; if it is gone by then, the answer
    // is ignored.
    std::weak_ptr<BRVPasswordResetPages> weakSelf = std::static_pointer_cast<BRVPasswordResetPages>(shared_from_this());
    // Answers on the main queue.
    UserAccountCenter::fetchUrlConfiguration(
        [weakSelf](std::optional<UserAccountUrlConfiguration> configuration, auto) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // A missing configuration and an address that does not parse both end up as no URL
            // here.
            auto url = configuration ? Url::parse(configuration->passwordResetUrl) : std::nullopt;
            if (!url) {
                PAIRING_LOG_WARNING("########### No Ombrid URL in configuration!");
                self->notConnected();
                return;
            }
            self->presentWithURL(url->absoluteString);
        });
}

void BRVPasswordResetPages::presentWithURL(const std::string& url)
{
    auto parsed = Url::parse(url);
    // Anything but HTTPS is refused before a loader exists, so no request is sent for it.
    if (!parsed || !parsed->isHttps()) {
        PAIRING_LOG_WARNING("########### Ombrid URL is not secure: %s", url.c_str());
        notConnected();
        return;
    }
    m_navigation = std::make_shared<NavigationController>();
    BRVStyleNavigationBar(*m_navigation->navigationBar());
    // Drops a load still under way, so that its answer cannot land in the new navigation
    // controller.
    cancel();
    m_loader = RemotePageLoader::create();
    m_loader->setDelegate(std::static_pointer_cast<RemotePageLoaderDelegate>(
        std::static_pointer_cast<BRVPasswordResetPages>(shared_from_this())));
    m_loader->loadRequest(
        UrlRequest(parsed->absoluteString, UrlRequestCachePolicy::ReloadIgnoringLocalCacheData, kLoadTimeout));
}

void BRVPasswordResetPages::loaderWillLoadRequest(RemotePageLoader&, UrlRequest& request)
{
    // Changes the request in place, before the loader sends it.
    BRVVellorLoginViewController::addHeadersAndCookiesToRequestCookieStorage(request, m_cookies);
}

void BRVPasswordResetPages::loaderDidReceiveObjectModelActionSignal(
    RemotePageLoader&, RemoteObjectModel& modelRef, RemotePageActionSignal)
{
    // Taken before the loader is released, so the model survives even if the loader held the last
    // reference to it.
    auto model = std::static_pointer_cast<RemoteObjectModel>(modelRef.shared_from_this());
    m_loader.reset();
    auto presenter = m_presenter.lock();
    // The navigation controller is null after dismiss, so an answer that arrives after closing
    // stops here.
    if (!presenter || !m_navigation || !mayAnswer())
        return;
    model->setDelegate(std::static_pointer_cast<RemoteObjectModelDelegate>(
        std::static_pointer_cast<BRVPasswordResetPages>(shared_from_this())));
    model->setStyle(std::make_shared<RUISetupBridgeStyle>());
    auto pages = model->defaultPages();
    if (pages.empty())
        return;
    // Pages are already showing, so this model presents itself over them; only the first model
    // fills the empty navigation controller below.
    if (!m_navigation->viewControllers().empty()) {
        model->presentInParentViewControllerAnimated(true);
        return;
    }
    model->noteDisplayedPage(pages.front());
    m_navigation->setViewControllers({ pages.front() }, false);
    // Keeps the first model alive after this method returns, until dismiss lets it go.
    m_model = model;
    if (auto navigation = presenter->navigationController())
        navigation->presentViewController(m_navigation, true);
}

void BRVPasswordResetPages::loaderDidFailWithError(RemotePageLoader&, const Error& error)
{
    m_loader.reset();
    if (!mayAnswer())
        return;
    notConnected();
    PAIRING_LOG_WARNING("########### Ombrid load request failed with error: (%s)", error.description().c_str());
}

void BRVPasswordResetPages::objectModelPressedButtonAttributes(RemoteObjectModel&, const std::string& name, RemotePage&)
{
    // Buttons with other names have no effect here.
    if (name == "done")
        dismiss();
}

void BRVPasswordResetPages::dismiss()
{
    if (auto presenter = m_presenter.lock()) {
        // Goes through the presenter's navigation controller because that is the one that
        // presented the pages.
        if (auto navigation = presenter->navigationController())
            navigation->dismissViewController(true);
    }
    // Released even when the presenter is gone, so nothing of the old pages remains for a later
    // load.
    m_navigation.reset();
    m_model.reset();
}
