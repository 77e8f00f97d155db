/*
 * Runs the account service's repair pages from the first request to one final result. The flow
 * fetches the URL configuration, loads the repair address and receives documents through the
 * loader callbacks. The first document with pages creates a modal navigation controller, and later
 * ones are presented into it. Links pressed in a page start further loads, so at most one loader
 * is current. Failed loads, the cancel button and result documents all meet in finish, which
 * reports once.
 */
#include "platform/account/AccountRepairController.h"

#include "platform/account/UserAccountCenter.h"
#include "platform/account/UserAccountStore.h"
#include "platform/ui/NavigationController.h"

#include <strings.h>

namespace vyra {

namespace {

constexpr double kRepairTimeout = 30;

}

AccountRepairController::AccountRepairController(UserAccountPtr account, std::shared_ptr<UserAccountStore> store)
    : m_account(std::move(account))
    , m_store(std::move(store))
{
}

AccountRepairController::~AccountRepairController()
{
    // The delegate is detached before the cancel so that no loader callback can reach an object
    // under destruction.
    if (m_loader) {
        m_loader->setDelegate({});
        m_loader->cancel();
    }
}

// The controller must already be owned by a shared pointer. The presenter is held weakly and
// looked up again when the first page is ready.
void AccountRepairController::presentFromViewController(const std::shared_ptr<ViewController>& presenter)
{
    m_presenter = presenter;
    auto self = std::static_pointer_cast<AccountRepairController>(shared_from_this());
    // The captured reference keeps the controller alive until the configuration answers, even if
    // the owner lets go of it.
    UserAccountCenter::fetchUrlConfiguration([self](std::optional<UserAccountUrlConfiguration> configuration, auto) {
        // A failed fetch and a configuration without a repair address end the same way: finished
        // without success, with no page shown.
        if (!configuration || configuration->accountRepairUrl.empty()) {
            self->finish(false);
            return;
        }
        self->load(UrlRequest(
            configuration->accountRepairUrl, UrlRequestCachePolicy::ReloadIgnoringLocalCacheData, kRepairTimeout));
    });
}

void AccountRepairController::load(UrlRequest request)
{
    // A link pressed or a configuration arriving after the end must not start the pages again.
    if (m_finished)
        return;
    if (m_loader) {
        // A replaced load must not report its cancellation as a failure, since
        // loaderDidFailWithError would end the whole flow.
        m_loader->setDelegate({});
        m_loader->cancel();
    }
    m_loader = RemotePageLoader::create();
    m_loader->setDelegate(std::static_pointer_cast<RemotePageLoaderDelegate>(
        std::static_pointer_cast<AccountRepairController>(shared_from_this())));
    m_loader->loadRequest(std::move(request));
}

void AccountRepairController::loaderWillLoadRequest(RemotePageLoader&, UrlRequest& request)
{
    // The flag belongs to the controller and not to a loader, so the loads that follow links don't
    // send these fields again.
    if (!m_firstRequestSent) {
        m_firstRequestSent = true;
        for (auto& [name, value] : m_firstRequestHeaders.all())
            request.setValueForHttpHeaderField(value, name);
    }
    if (auto delegate = this->delegate()) {
        // Asked for every request, the first included, and applied after the first-request fields.
        auto fields = delegate->accountRepairControllerHeadersForRequest(*this, request);
        for (auto& [name, value] : fields.all())
            request.setValueForHttpHeaderField(value, name);
    }
}

void AccountRepairController::loaderDidReceiveObjectModelActionSignal(
    RemotePageLoader&, RemoteObjectModel& modelRef, RemotePageActionSignal)
{
    // Takes a share in the model before the loader is dropped, because the loader may be what
    // keeps it alive.
    auto model = std::static_pointer_cast<RemoteObjectModel>(modelRef.shared_from_this());
    auto self = std::static_pointer_cast<AccountRepairController>(shared_from_this());
    m_loader.reset();
    if (auto* result
        = model->clientInfo().count(kRepairResultKey) ? &model->clientInfo().at(kRepairResultKey) : nullptr) {
        // A result document ends the flow before its pages are looked at. Anything but exactly
        // "success" counts as failure.
        finish(result->toString() == "success");
        return;
    }
    // Keeps every page-bearing model for the controller's lifetime, so pages further down the
    // stack still have theirs.
    m_models.push_back(model);
    model->setDelegate(std::static_pointer_cast<RemoteObjectModelDelegate>(self));
    if (auto delegate = this->delegate())
        delegate->accountRepairControllerDidReceiveObjectModel(*this, *model);
    auto pages = model->defaultPages();
    if (pages.empty())
        return;
    // The modal is already up; parentViewControllerForObjectModel names it as the parent for the
    // new pages.
    if (m_navigation) {
        model->presentInParentViewControllerAnimated(true);
        return;
    }
    // The first page becomes the navigation root directly and doesn't go through the model's own
    // presentation, so the model is told about it here.
    model->noteDisplayedPage(pages.front());
    m_navigation = NavigationController::createWithRootViewController(pages.front());
    auto delegate = this->delegate();
    if (delegate) {
        delegate->accountRepairControllerWillPresentModalNavigationController(*this, *m_navigation);
        delegate->accountRepairControllerWillAppear(*this);
    }
    if (auto presenter = m_presenter.lock())
        presenter->presentViewController(m_navigation, true);
}

// Applies to link loads too: one failed page load ends the flow even when earlier pages are on
// screen.
void AccountRepairController::loaderDidFailWithError(RemotePageLoader&, const Error&)
{
    m_loader.reset();
    finish(false);
}

void AccountRepairController::objectModelPressedButtonAttributes(
    RemoteObjectModel&, const std::string& name, RemotePage&)
{
    if (name == "cancel")
        finish(false);
}

void AccountRepairController::objectModelPressedLinkHttpMethod(
    RemoteObjectModel& model, const std::string& url, const std::string& method)
{
    UrlRequest request(url, UrlRequestCachePolicy::ReloadIgnoringLocalCacheData, kRepairTimeout);
    // The method is compared without regard to case. A post link whose model has no postback data
    // keeps the request's default method and carries no body.
    if (strcasecmp(method.c_str(), "post") == 0 && !model.postbackData().empty()) {
        request.setHttpMethod("POST");
        request.setHttpBody(model.postbackData());
        request.setValueForHttpHeaderField("application/x-plist", "Content-Type");
    }
    load(std::move(request));
}

std::shared_ptr<ViewController> AccountRepairController::parentViewControllerForObjectModel(RemoteObjectModel&)
{
    return m_navigation;
}

void AccountRepairController::finish(bool success)
{
    if (m_finished)
        return;
    // Set before any delegate call, so a delegate that triggers another finish gets an immediate
    // return.
    m_finished = true;
    // Holds the controller until the end of this method, since the delegate may release the last
    // other reference in one of the calls below.
    auto self = std::static_pointer_cast<AccountRepairController>(shared_from_this());
    auto delegate = this->delegate();
    // The will-dismiss call is made only when a navigation controller was created; the did-finish
    // call comes in either case, and last.
    if (m_navigation) {
        if (delegate)
            delegate->accountRepairControllerWillDismiss(*this);
        if (auto presenting = m_navigation->presentingViewController())
            presenting->dismissViewController(true);
    }
    if (delegate)
        delegate->accountRepairControllerDidFinish(*this, m_account, success);
}

}
