/*
 * Runs one sign-in attempt from the embedded widget to the way out of the flow. Each appearance
 * starts an authentication with the shared sign-in facade, which calls back here as its delegate.
 * A successful response passes its user name and ticket to the login manager, whose answer returns
 * on the main queue and ends in an unwind segue or in an alert and a fresh attempt. The spinner
 * follows the widget's disabled state in between, and the answering facade is remembered weakly so
 * that a failure can cancel its requests.
 */
#include "feedback/ui/PLXLoginViewController.h"

#include "feedback/core/model/PLXImport.h"
#include "feedback/core/session/PLXLoginManager.h"
#include "feedback/core/settings/PLXLog.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/settings/uPLXConstants.h"
#include "feedback/core/store/PLXData.h"
#include "feedback/ui/AppDelegate.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TraitCollection.h"
#include "signin/Mobile/Common/Sources/ZRMRequest.h"
#include "signin/Mobile/Common/Sources/ZRMTavrin.h"

VYRA_REGISTER_CLASS(PLXLoginViewController);

const vyra::MethodTable& PLXLoginViewController::classMethodTable()
{
    static const vyra::MethodTable table = [] {
        vyra::MethodTable t("PLXLoginViewController");
        t.addOutlet("plxNameLabel", &PLXLoginViewController::m_plxNameLabel);
        t.addOutlet("plxLogoView", &PLXLoginViewController::m_plxLogoView);
        t.addOutlet("stagingLabelContainer", &PLXLoginViewController::m_stagingLabelContainer);
        return t;
    }();
    return table;
}

unsigned PLXLoginViewController::supportedInterfaceOrientations() const
{
    return vyra::InterfaceOrientationMask::kPortrait | vyra::InterfaceOrientationMask::kPortraitUpsideDown;
}

void PLXLoginViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    if (m_stagingLabelContainer) {
        m_stagingLabelContainer->setHidden(PLXSharedConstants::environment() == PLXEnvironmentProduction);
        // Half the height rounds the ends fully: a marker 24 points high gets a radius of 12.
        m_stagingLabelContainer->layer()->setCornerRadius(m_stagingLabelContainer->bounds().height() / 2);
    }
    m_spinner = std::make_shared<vyra::ActivityIndicatorView>(vyra::ActivityIndicatorViewStyle::Gray);
    m_spinner->setHidesWhenStopped(true);
    auto bounds = view()->bounds();
    // Half of the 20-point size is taken off to centre it: a view 320 wide puts the left edge at
    // 150.
    m_spinner->setFrame({ { bounds.width() / 2 - 10, bounds.height() / 2 - 10 }, { 20, 20 } });
    view()->addSubview(m_spinner);
}

void PLXLoginViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(true, animated);
}

void PLXLoginViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // Runs on every appearance, so coming back to this screen starts a new attempt. With no stored
    // name the user field begins empty.
    startTavrinWithUser(vyra::PrefsDomainStore::standard()->stringForKey(PLXLastSuccessfulLoginKey));
}

void PLXLoginViewController::startTavrinWithUser(const std::optional<std::string>& userName)
{
    auto request = ZRMRequest::externalAuthenticationRequest();
    request->setUserName(userName.value_or(""));
    request->setRealm(uPLXConstants::DSAuthRequestRealm());
    request->setAppID(uPLXConstants::DSAuthAppID());
    request->setAppIDKey(uPLXConstants::DSAuthAppKey());
    auto tavrin = ZRMTavrin::sharedInstance();
    // Set before authenticating, so that the questions the library asks while it builds its widget
    // already reach this screen.
    tavrin->setDelegate(weakAs<PLXLoginViewController>());
    tavrin->authenticate(request);
}

void PLXLoginViewController::tavrinAuthenticationDidEndWithResponse(
    ZRMTavrin& tavrin, const std::shared_ptr<ZRMAuthenticationResponse>& response)
{
    // A missing response ends the attempt silently and an error is only logged; neither reaches
    // the login manager or shows an alert here. A name or token absent from a good response is
    // passed on as an empty string.
    if (!response)
        return;
    if (response->error()) {
        PLX_LOG_ERROR("ZRME error: %s", response->error()->description().c_str());
        return;
    }
    // The facade outlives every screen; the failure roads cancel its requests.
    m_tavrin = tavrin.weak_from_this();
    loginWithUserNameTicket(response->userName().value_or(""), response->token().value_or(""));
}

std::shared_ptr<vyra::ViewController> PLXLoginViewController::tavrinParentViewController(ZRMTavrin&)
{
    return sharedAs<PLXLoginViewController>();
}

std::shared_ptr<vyra::Image> PLXLoginViewController::tavrinStandardLogoImage(ZRMTavrin&)
{
    return vyra::Image::named(
        "PLX.png", vyra::ResourceBundle::mainBundle()->bundlePath(), vyra::Screen::mainScreen().scale());
}

void PLXLoginViewController::tavrinSignInDialogDidBecomeDisabled(ZRMTavrin&)
{
    // The spinner exists only once the view has loaded, so a callback before that is ignored.
    if (m_spinner)
        m_spinner->startAnimating();
}

void PLXLoginViewController::tavrinSignInDialogWillBecomeEnabled(ZRMTavrin&)
{
    // The library enables its dialog again after each of its own failures: what was typed stays.
    if (m_spinner)
        m_spinner->stopAnimating();
}

vyra::Point PLXLoginViewController::widgetPosition()
{
    // Without the name label the widget starts 8 points from the top. With a view 375 wide and a
    // name ending at 120, the result is (27.5, 128).
    double nameBottom = m_plxNameLabel ? m_plxNameLabel->frame().maxY() : 0;
    return { (view()->frame().width() - kWidgetWidth) / 2, nameBottom + 8 };
}

void PLXLoginViewController::loginWithUserNameTicket(const std::string& userName, const std::string& ticket)
{
    auto manager = PLXData::sharedInstance()->loginManager();
    if (!manager)
        return;
    // Held weakly, so a login still under way does not keep a dismissed screen alive; its answer
    // is then dropped. The hop to the main queue is needed because finishing performs segues and
    // presents an alert.
    auto weakSelf = weakAs<PLXLoginViewController>();
    manager->loginWithUsernameDSToken(userName, ticket, [weakSelf](bool success, uint64_t errorFlags) {
        vyra::TaskQueues::main()->async([weakSelf, success, errorFlags] {
            if (auto self = weakSelf.lock())
                self->finishLoginWithSuccessFlags(success, errorFlags);
        });
    });
}

void PLXLoginViewController::finishLoginWithSuccessFlags(bool success, uint64_t errorFlags)
{
    if (success) {
        (void)ZRMTavrin::sharedInstance()->hideTavrinSignInDialog();
        (void)performSegueWithIdentifierSender(kUnwindLoginFlow, nullptr);
        return;
    }
    // The facade that answered, else the process's one: a restart needs the old request gone.
    auto tavrin = m_tavrin.lock();
    if (!tavrin)
        tavrin = ZRMTavrin::sharedInstance();
    tavrin->cancelRequests();
    // Outdated version is tested before non-participant, so flags 6 (2 and 4 together) lead to the
    // outdated notice. A connection error alone, flag 1, matches neither test and gets the generic
    // alert below.
    if (errorFlags & AppDelegate::kVersionOutdatedFlag) {
        (void)performSegueWithIdentifierSender(kUnwindToOutdatedVersion, nullptr);
        return;
    }
    if (errorFlags & AppDelegate::kNonParticipantFlag) {
        (void)performSegueWithIdentifierSender(kUnwindToNonParticipant, nullptr);
        return;
    }
    auto alert = vyra::AlertController::create(
        PLXImport::localized("GENERIC_LOGIN_FAILURE_TITLE"), PLXImport::localized("GENERIC_LOGIN_FAILURE_MESSAGE"));
    alert->addAction(vyra::AlertAction::create(PLXImport::localized("OK"), vyra::AlertActionStyle::Default));
    presentViewController(alert, true);
    if (m_spinner)
        m_spinner->stopAnimating();
    // An empty name, unlike the stored one used on appearance, so the new attempt does not fill in
    // the last successful user. It follows the cancelling above, which clears the old request
    // first.
    startTavrinWithUser(std::string());
}
