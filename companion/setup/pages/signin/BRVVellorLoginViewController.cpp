/*
 * Runs the password page of the setup flow: it builds and lays out the controls, hands the
 * password to a linker and turns the linker's answer into either a finished page or an alert. The
 * Next button and the return key share one path, which puts the page in a busy state until the
 * answer arrives on the main queue. Late answers are dropped unless this page is still on top.
 * Password-reset pages run beside this with the page's own cookie storage, and the alert and
 * request-header helpers work from their arguments alone.
 */
#include "companion/setup/pages/signin/BRVVellorLoginViewController.h"

#include "companion/app/BRVScreenSize.h"
#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/flow/BRVSetupTracePoint.h"
#include "companion/setup/flow/RUISetupBridgeStyle.h"
#include "companion/setup/pages/optin/BRVOptinPageSupport.h"
#include "platform/account/UserAccountCenter.h"
#include "platform/account/UserAccountStore.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/net/HttpCookieStorage.h"
#include "platform/net/Url.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/RadioPreferences.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/watch/AggregateReporter.h"
#include "platform/watch/PerformanceMonitor.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vyra;

BRV_REGISTER_GANDLE_CONTROLLER(BRVVellorLoginViewController, "");

namespace {

// Beginning and ending the timing must use this same name, or the elapsed time can't be matched to
// its start.
constexpr const char* kLoginEvent = "BRVVellorLoginEvent";
constexpr int64_t kLoginTimingType = 8;

// Layout values below are written as small, medium, large triples, so S(30, 50, 53) gives 30 on a
// small screen and 53 on a large one.
double S(double small, double medium, double large)
{
    return BRVValueForScreenSize(small, medium, large);
}

std::shared_ptr<Label> makeLabel(const Font& font, Color color, int lines)
{
    return BRVMakeLabel({ .font = font, .color = color, .lines = lines });
}

// Sizes the view to its content and centres it, rounding x down to a whole point: a 101-wide label
// in a 320-wide page gets floor(219 / 2) = 109. With byBaseline, y is where the first text
// baseline should fall, not the top edge: y 200 with a baseline 15.4 below the top puts the top at
// round(184.6) = 185.
void placeCentred(const std::shared_ptr<View>& view, double viewWidth, double fitWidth, double y, bool byBaseline)
{
    Size size = view->sizeThatFits({ fitWidth, std::numeric_limits<double>::max() });
    double x = std::floor((viewWidth - size.width) / 2);
    view->setFrame({ x, y, size.width, size.height });
    // A view that isn't a label has no baseline to use, so it keeps y as its top edge even when
    // byBaseline is set.
    if (auto label = std::dynamic_pointer_cast<Label>(view); label && byBaseline)
        view->setFrame({ x, std::round(y - label->firstBaseline()), size.width, size.height });
}

// Reads one text from the server's response inside the error. A missing response, one that isn't a
// dictionary and a missing key all give an empty string, so callers test for a single fallback
// case.
std::string detail(const Error& error, const char* key)
{
    auto it = error.details.find(UserAccountCenter::kServerResponseKey);
    if (it == error.details.end() || !it->second.isDictionary())
        return {};
    auto& response = it->second.dictionary();
    auto value = response.find(key);
    return value == response.end() ? std::string() : value->second.toString();
}

}

// The account is read once, here; a primary account that changes later isn't picked up by this
// page. The cookie storage is created for this page and passed to the password-reset pages.
BRVVellorLoginViewController::BRVVellorLoginViewController()
    : m_accountStore(UserAccountStore::shared())
    , m_existingAccount(m_accountStore->primaryCloudAccount())
    , m_cookieStorage(HttpCookieStorage::create())
{
}

BRVVellorLoginViewController::~BRVVellorLoginViewController()
{
    // The linker and the reset pages can have work in flight when the page goes away, so observers
    // are removed, the linker loses its delegate and a running load is cancelled before it can
    // present anything.
    for (auto& token : m_observations)
        token->remove();
    if (m_quelmIDLinker)
        m_quelmIDLinker->setDelegate({});
    if (m_resetPages)
        m_resetPages->cancel();
}

std::shared_ptr<BRVGandleController> BRVVellorLoginViewController::self()
{
    return std::static_pointer_cast<BRVVellorLoginViewController>(shared_from_this());
}

// Asks the store directly instead of using m_existingAccount, so the answer reflects the accounts
// at the time of the call. Without a primary account there is nobody to sign in and the page isn't
// needed.
bool BRVVellorLoginViewController::controllerNeedsToRun()
{
    return UserAccountStore::shared()->primaryCloudAccount() != nullptr;
}

bool BRVVellorLoginViewController::controllerAllowsNavigatingBackTo()
{
    // loggedInSuccessfully() sets this flag, so after a sign-in the flow can't return to the
    // password page. With no delegate, going back is allowed.
    auto delegate = this->delegate();
    return !delegate || !delegate->hasSignedInToNebbel();
}

bool BRVVellorLoginViewController::holdBeforeDisplaying()
{
    // The first call starts the refresh; repeated calls keep the hold without starting another.
    if (m_holdStarted)
        return true;
    m_holdStarted = true;
    PAIRING_LOG_WARNING("########### Holding (%s) for Vellor bag refresh", className().c_str());
    std::weak_ptr<BRVVellorLoginViewController> weak
        = std::static_pointer_cast<BRVVellorLoginViewController>(shared_from_this());
    // The result is ignored, so a failed refresh releases the hold just as a good one does and the
    // page can't stay stuck behind it. The weak reference lets the page be destroyed while the
    // refresh is running.
    auto release = [weak](bool) {
        TaskQueues::main()->async([weak] {
            auto self = weak.lock();
            if (!self)
                return;
            if (auto delegate = self->delegate())
                delegate->gandleControllerReleaseHold(self->self());
        });
    };
    // With no account the release is called straight away, but it still goes through the main
    // queue, so on the main thread it reaches the delegate after this method has returned true.
    if (m_existingAccount)
        m_accountStore->refreshAccountPropertiesWithCompletion(m_existingAccount, release);
    else
        release(false);
    return true;
}

std::optional<std::string> BRVVellorLoginViewController::titleString() const
{
    return BRVLocalizedString("VELLOR_TITLE");
}

std::string BRVVellorLoginViewController::detailText() const
{
    return BRVLocalizedString("VELLOR_WHY_SIGN_IN");
}

// Empty when there is no account, which leaves the label blank.
std::string BRVVellorLoginViewController::username() const
{
    return m_existingAccount ? m_existingAccount->username() : std::string();
}

bool BRVVellorLoginViewController::isTopPage(const char* function, int line) const
{
    // Callbacks can arrive after the flow has moved on, so they ask here before touching the page.
    // A missing delegate counts as not on top; the function and line are just for the log.
    auto delegate = this->delegate();
    if (delegate && delegate->topGandleController().get() == static_cast<const BRVGandleController*>(this))
        return true;
    PAIRING_LOG_WARNING("########### %d %s: Ignoring callback because no longer top controller", line, function);
    return false;
}

// MARK: - View

void BRVVellorLoginViewController::viewDidLoad()
{
    BRVSetupPageViewController::viewDidLoad();
    // The closures below are stored in controls and observers this page owns; a strong reference
    // in them would form a cycle and keep the page alive.
    std::weak_ptr<BRVVellorLoginViewController> weak
        = std::static_pointer_cast<BRVVellorLoginViewController>(shared_from_this());
    double f = S(15, 16, 16);
    Color grey = Color::rgb255(142, 142, 147);
    m_detailTitleLabel = makeLabel(BRVAlternateMediumFont(f), Color::whiteColor(), 0);
    m_detailTitleLabel->setText(BRVLocalizedString("WHAT_IS_THIS"));
    m_detailLabel = makeLabel(BRVAlternateRegularFont(f), grey, 0);
    m_detailLabel->setText(detailText());
    m_usernameLabel = makeLabel(BRVAlternateMediumFont(f), Color::whiteColor(), 1);
    m_usernameLabel->setAdjustsFontSizeToFitWidth(true);
    m_usernameLabel->setText(username());

    m_passwordTextField = std::make_shared<TextField>(Rect {});
    m_passwordTextField->setPlaceholder(BRVLocalizedString("VELLOR_PWD_PLACEHOLDER"));
    m_passwordTextField->setPlaceholderColor(Color::whiteColor());
    m_passwordTextField->setTextColor(Color::whiteColor());
    m_passwordTextField->setFont(BRVAlternateMediumFont(f));
    m_passwordTextField->setTextAlignment(TextAlignment::Center);
    m_passwordTextField->setSecureTextEntry(true);
    m_passwordTextField->inputTraits().autocorrectionType = TextAutocorrectionType::No;
    m_passwordTextField->inputTraits().autocapitalizationType = TextAutocapitalizationType::None;
    m_passwordTextField->inputTraits().enablesReturnKeyAutomatically = true;
    m_passwordTextField->setKeyboardAppearance(KeyboardAppearance::Dark);
    m_passwordTextField->setBackgroundColor(BRVTranslucentFillColor());
    m_passwordTextField->setDelegate(std::static_pointer_cast<TextFieldDelegate>(
        std::static_pointer_cast<BRVVellorLoginViewController>(shared_from_this())));
    // Passing the field as the last argument limits the observer to this field's changes, so
    // typing in other text fields doesn't reach it.
    m_observations.push_back(EventCenter::defaultCenter().observe(
        kTextFieldTextDidChangeNotification,
        [weak](const Notification&) {
            if (auto self = weak.lock())
                self->passwordTextFieldDidChange();
        },
        m_passwordTextField.get()));

    // Makes a label that acts as a button. The builder captures by reference because it is used
    // just within this method, but the tap closure outlives it and so holds its own copies of the
    // weak pointer and the action.
    auto link = [&](const char* key, std::function<void(BRVVellorLoginViewController&)> action) {
        auto label = makeLabel(BRVAlternateRegularFont(f), BRVButtonTintColor(), 0);
        label->setAdjustsFontSizeToFitWidth(true);
        label->setText(BRVLocalizedString(key));
        label->setUserInteractionEnabled(true);
        label->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weak, action](GestureRecognizer&) {
            if (auto self = weak.lock())
                action(*self);
        }));
        return label;
    };
    // The actions take the page as an argument instead of capturing it, so the weak pointer is
    // locked in one place, inside the link builder.
    m_forgotPasswordLabel
        = link("VELLOR_FORGOT", [](BRVVellorLoginViewController& self) { self.tappedForgotButton(); });
    m_skipLabel = link("VELLOR_SKIP", [](BRVVellorLoginViewController& self) { self.tappedSkipButton(); });

    // Goes through the same method as the return key, so the check for an empty password applies
    // to both.
    m_nextNavBarButtonItem = std::make_shared<BarButtonItem>(
        BRVLocalizedString("VELLOR_NEXT"), BarButtonItemStyle::Done, [weak](BarButtonItem&) {
            if (auto self = weak.lock())
                self->textFieldShouldReturn(*self->m_passwordTextField);
        });
    // The field starts empty; passwordTextFieldDidChange() enables the button once there is text.
    m_nextNavBarButtonItem->setEnabled(false);
    m_activityIndicator = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
    // The spinner and the verifying label stay in the view tree at zero alpha, so switching to the
    // busy state needs no new layout.
    m_activityIndicator->setAlpha(0);
    m_verifyingLabel = makeLabel(BRVAlternateRegularFont(f), grey, 1);
    m_verifyingLabel->setText(BRVLocalizedString("VERIFYING_VELLOR"));
    m_verifyingLabel->setAlpha(0);

    auto content = contentView();
    for (auto& subview :
        std::initializer_list<std::shared_ptr<View>> { m_usernameLabel, m_passwordTextField, m_forgotPasswordLabel,
            m_detailTitleLabel, m_detailLabel, m_skipLabel, m_activityIndicator, m_verifyingLabel })
        content->addSubview(subview);
    // The content view goes inside the scroller, so shrinking the scroller for the keyboard leaves
    // the content at full height and lets it scroll.
    m_scroller = std::make_shared<ScrollView>(view()->bounds());
    view()->addSubview(m_scroller);
    m_scroller->addSubview(content);
    // allowUserInteractions() repeats the allowSkipping() test; otherwise the end of a request
    // would make this label tappable again.
    if (!allowSkipping()) {
        m_skipLabel->setHidden(true);
        m_skipLabel->setUserInteractionEnabled(false);
    }
    navigationItem()->setRightBarButtonItem(m_nextNavBarButtonItem);

    // One closure body serves both events, with showing copied in for each name. When the keyboard
    // hides, its height counts as 0 and the scroller gets the full bounds back; a 253-high
    // keyboard over 568-high bounds leaves 315.
    for (auto* name : { Keyboard::kDidShowNotification, Keyboard::kWillHideNotification }) {
        bool showing = std::string(name) == Keyboard::kDidShowNotification;
        m_observations.push_back(EventCenter::defaultCenter().observe(name, [weak, showing](const Notification& event) {
            auto self = weak.lock();
            if (!self || !self->m_scroller)
                return;
            auto bounds = self->view()->bounds();
            double keyboard = 0;
            if (showing)
                keyboard = Keyboard::frameFromUserInfo(event.userInfo, Keyboard::kFrameBeginUserInfoKey).height();
            self->m_scroller->setFrame({ 0, 0, bounds.width(), bounds.height() - keyboard });
        }));
    }
}

void BRVVellorLoginViewController::viewDidLayoutSubviews()
{
    BRVSetupPageViewController::viewDidLayoutSubviews();
    // Layout may run before viewDidLoad() has built the controls; the scroller is created after
    // the labels and the field, so its presence means they exist too.
    if (!m_scroller)
        return;
    auto bounds = view()->bounds();
    double width = bounds.width();
    double height = bounds.height() - 64;
    m_scroller->setFrame(bounds);
    m_scroller->setContentSize({ width, height });
    contentView()->setFrame({ 0, 0, width, height });
    // m is the side inset of the field and most labels, d that of the detail text. They differ on
    // large screens alone: at a width of 414 the field gets 414 - 144 = 270, while the detail text
    // may use 414 - 87 = 327 and so wraps less.
    double m = S(16, 43.5, 72);
    double d = S(16, 43.5, 43.5);
    auto title = titleLabel();
    // Without a title the chain starts from 0, so the user name's baseline lands on the spacing
    // value alone.
    double titleLast = title ? title->frame().y() + title->lastBaseline() : 0;
    // From here down each position builds on the frame set before it, so the order of these calls
    // matters. On a small screen, with the title's last baseline at 90 and a user-name baseline 15
    // below its label's top, the user name sits on 200, the field spans 217.5 to 267.5 and the
    // forgot link's baseline is aimed at 303.5.
    placeCentred(m_usernameLabel, width, width - 2 * m, titleLast + S(110, 108, 110), true);
    double usernameFirst = m_usernameLabel->frame().y() + m_usernameLabel->firstBaseline();
    m_passwordTextField->setFrame({ m, usernameFirst + S(17.5, 26, 31), width - 2 * m, 50 });
    placeCentred(
        m_forgotPasswordLabel, width, width - 2 * m, m_passwordTextField->frame().maxY() + S(36, 50, 67), true);
    double forgotFirst = m_forgotPasswordLabel->frame().y() + m_forgotPasswordLabel->firstBaseline();
    placeCentred(m_detailTitleLabel, width, width - 2 * m, forgotFirst + S(59, 90, 143), false);
    double detailTitleFirst = m_detailTitleLabel->frame().y() + m_detailTitleLabel->firstBaseline();
    placeCentred(m_detailLabel, width, width - 2 * d, detailTitleFirst + S(26, 26.5, 27), true);
    // Measured up from the bottom instead of down from the title, so long detail text doesn't push
    // the skip link off the page.
    placeCentred(m_skipLabel, width, width - 2 * m, height - S(30, 50, 53), true);
    // The spinner and the verifying label use the space of the links and detail text;
    // startNetworkRequest() fades those out, so the two groups aren't shown together.
    Size spinner = m_activityIndicator->sizeThatFits({});
    m_activityIndicator->setFrame({ std::floor((width - spinner.width) / 2),
        m_passwordTextField->frame().maxY() + S(40, 26.5, 47), spinner.width, spinner.height });
    placeCentred(m_verifyingLabel, width, width - 2 * m, m_activityIndicator->frame().maxY() + 20, false);
}

// MARK: - Interaction

void BRVVellorLoginViewController::passwordTextFieldDidChange()
{
    // Runs on each text change, so clearing the field disables the button again.
    m_nextNavBarButtonItem->setEnabled(!m_passwordTextField->text().empty());
}

bool BRVVellorLoginViewController::textFieldShouldReturn(TextField& field)
{
    // Stops an empty password before the busy state begins; false tells the caller that nothing
    // was submitted.
    if (field.text().empty())
        return false;
    _signInToAccount();
    return true;
}

void BRVVellorLoginViewController::_signInToAccount()
{
    m_passwordTextField->resignFirstResponder();
    // The busy state comes before the sign-in because the linker's answer is what ends it; turned
    // on later, it could cover a request that had already finished.
    startNetworkRequest();
    signInToAccountWithPassword(m_passwordTextField->text());
}

void BRVVellorLoginViewController::tappedSkipButton()
{
    // The label is already disabled when skipping isn't allowed; the test here holds for callers
    // that don't come through a tap.
    if (allowSkipping())
        BRVSetupPageDone(*this);
}

void BRVVellorLoginViewController::tappedForgotButton()
{
    _loadOmbrid();
}

void BRVVellorLoginViewController::startNetworkRequest()
{
    // Fading and blocking are separate steps: alpha hides the labels, while this call stops taps,
    // typing and navigation. The user name and the field stay visible.
    allowUserInteractions(false);
    for (auto& label : { m_forgotPasswordLabel, m_detailTitleLabel, m_detailLabel, m_skipLabel })
        label->setAlpha(0);
    m_activityIndicator->startAnimating();
    m_activityIndicator->setAlpha(1);
    m_verifyingLabel->setAlpha(1);
}

void BRVVellorLoginViewController::stopNetworkRequest()
{
    allowUserInteractions(true);
    // The skip label's alpha goes back to 1 too, but where skipping isn't allowed its hidden flag,
    // set in viewDidLoad(), keeps it out of sight.
    for (auto& label : { m_forgotPasswordLabel, m_detailTitleLabel, m_detailLabel, m_skipLabel })
        label->setAlpha(1);
    m_activityIndicator->stopAnimating();
    m_activityIndicator->setAlpha(0);
    m_verifyingLabel->setAlpha(0);
}

void BRVVellorLoginViewController::allowUserInteractions(bool allowed)
{
    // Leaving in the middle of a sign-in is blocked both ways: the back button is hidden, and a
    // custom left item, if there is one, is disabled.
    navigationItem()->setHidesBackButton(!allowed, true);
    if (auto item = navigationItem()->leftBarButtonItem())
        item->setEnabled(allowed);
    // Being allowed isn't enough to enable Next: the field must also hold text, the same rule that
    // applies while typing.
    m_nextNavBarButtonItem->setEnabled(allowed && !m_passwordTextField->text().empty());
    m_passwordTextField->setEnabled(allowed);
    m_forgotPasswordLabel->setUserInteractionEnabled(allowed);
    m_skipLabel->setUserInteractionEnabled(allowed && allowSkipping());
}

// MARK: - Signing in

void BRVVellorLoginViewController::signInToAccountWithPassword(const std::string& password)
{
    if (!m_existingAccount) {
        signInFailedWithError(Error::withDescription(UserAccountCenter::kStoreErrorDomain, 0, "no account"));
        return;
    }
    // The account's identifier is preferred as the sign-in name; the stored user name stands in
    // when it is empty. The result is written back to the account before the linker is made, so
    // the save uses it.
    auto name = m_existingAccount->accountIdentifier();
    if (name.empty())
        name = username();
    // The user name stays out of the log.
    PAIRING_LOG_WARNING("########### Signing in");
    // loggedInSuccessfully() ends this timing, so the measured time includes any second-factor
    // pages the user goes through.
    PerformanceMonitor::setupMonitor().beginMacroActivity(kLoginEvent, Clock::now());
    PAIRING_LOG_WARNING("Signing in Vellor account");
    BRVSetupTraceEmit(BRVSetupTraceAccountSignInStarted);
    m_existingAccount->setUsername(name);
    // A new linker for each attempt, because a linker answers just once. Keeping it in a member
    // also lets the destructor detach it.
    m_quelmIDLinker = std::make_shared<BRVVellorLinker>(m_existingAccount, m_accountStore, password);
    m_quelmIDLinker->setDelegate(std::static_pointer_cast<BRVVellorLinkerDelegate>(
        std::static_pointer_cast<BRVVellorLoginViewController>(shared_from_this())));
    // Must come after setDelegate(): with airplane mode on and Wi-Fi off the linker answers inside
    // this call, and without a delegate that answer would be lost.
    m_quelmIDLinker->start();
}

void BRVVellorLoginViewController::quelmIDLinkerDidFinishWithSuccessError(
    BRVVellorLinker&, bool success, std::optional<Error> error)
{
    // The linker may answer off the main thread, and it is still running its own method at this
    // point. Moving to the main queue makes the view changes legal and puts off releasing the
    // linker until a later turn.
    std::weak_ptr<BRVVellorLoginViewController> weak
        = std::static_pointer_cast<BRVVellorLoginViewController>(shared_from_this());
    TaskQueues::main()->async([weak, success, error] {
        auto self = weak.lock();
        // An answer for a page that is gone or no longer on top is dropped whole: no trace event,
        // no change to the controls and no alert.
        if (!self || !self->isTopPage(__func__, __LINE__))
            return;
        BRVSetupTraceEmit(BRVSetupTraceAccountSignInAnswered);
        PAIRING_LOG_WARNING("########### %d %s: success: (%d); error: (%s)", __LINE__, __func__, success ? 1 : 0,
            error ? error->description().c_str() : "(null)");
        // Detached before it is released, because its pending callbacks may keep it alive a little
        // longer.
        if (self->m_quelmIDLinker)
            self->m_quelmIDLinker->setDelegate({});
        self->m_quelmIDLinker.reset();
        // Comes before either outcome, so the controls work again behind an alert and the user can
        // correct the password.
        self->stopNetworkRequest();
        // A failure that brings no error gets code 0 in the linker's domain. It matches none of
        // the special cases in the alert method and has no details, so the user sees the
        // unknown-error text.
        if (success)
            self->loggedInSuccessfully();
        else
            self->signInFailedWithError(error.value_or(Error(BRVVellorLinker::kErrorDomain, 0)));
    });
}

std::shared_ptr<ViewController> BRVVellorLoginViewController::viewControllerToPresentSecondFactorUIForVellorLinker(
    BRVVellorLinker&)
{
    // The page itself presents the second-factor pages, so while it is alive the linker doesn't
    // fail for lack of a presenter.
    return std::static_pointer_cast<ViewController>(shared_from_this());
}

void BRVVellorLoginViewController::loggedInSuccessfully()
{
    // Also reached when just the combined messaging part failed. The timing is closed first, and
    // the signed-in flag is set before the page reports itself done, so the flow already sees it
    // when it moves on and decides whether going back is allowed.
    double elapsed = PerformanceMonitor::setupMonitor().endMacroActivity(kLoginEvent, Clock::now());
    AggregateReporter::shared().reportTiming(kLoginTimingType, elapsed);
    if (auto delegate = this->delegate())
        delegate->setHasSignedInToNebbel(true);
    BRVSetupPageDone(*this);
}

void BRVVellorLoginViewController::signInFailedWithError(const Error& error)
{
    // This one error still counts as a sign-in: the delegate is told that combined messages
    // failed, then the success path runs and no alert appears.
    if (error.is(UserAccountCenter::kServiceErrorDomain, UserAccountCenter::kServiceErrorCombinedMessagingFailed)) {
        if (auto delegate = this->delegate())
            delegate->setCombinedMessagesSignInFailed(true);
        loggedInSuccessfully();
        return;
    }
    showAlertForLoginFailureWithErrorPresentingViewController(
        error, std::static_pointer_cast<ViewController>(shared_from_this()));
}

// MARK: - Class-level services

void BRVVellorLoginViewController::showAlertForLoginFailureWithErrorPresentingViewController(
    const Error& error, const std::shared_ptr<ViewController>& presenter)
{
    // The specific errors are tested first and each returns, so the general alert at the end
    // handles what is left. Without a presenter nothing is shown.
    if (!presenter)
        return;
    if (error.is(BRVVellorLinker::kErrorDomain, BRVVellorLinker::kErrorAirplaneMode)) {
        // The Wi-Fi wording has no regional variant on this platform.
        auto alert = AlertController::create(BRVLocalizedString("VELLOR_AIRPLANE_TITLE_WIFI"), "");
        alert->addAction(AlertAction::create(BRVLocalizedString("VELLOR_AIRPLANE_OK"), AlertActionStyle::Cancel));
        // Turning airplane mode off doesn't retry the sign-in; the user has to submit the password
        // again.
        alert->addAction(AlertAction::create(BRVLocalizedString("VELLOR_AIRPLANE_TURN_OFF"), AlertActionStyle::Default,
            [](AlertAction&) { RadioPreferences::setAirplaneMode(false); }));
        presenter->presentViewController(alert, true);
        return;
    }
    if (error.is(UserAccountCenter::kStoreErrorDomain, UserAccountCenter::kStoreErrorDeviceLocked)) {
        auto alert = AlertController::create(BRVLocalizedString("CANT_LOGIN_GENERIC_TITLE"), "");
        alert->addAction(
            AlertAction::create(BRVLocalizedString("VELLOR_ERROR_UNLOCK_MESSAGE"), AlertActionStyle::Default));
        presenter->presentViewController(alert, true);
        return;
    }
    // No alert here: this code is sent when the second-factor pages finish without success, so the
    // user comes straight from them.
    if (error.is(BRVVellorLinker::kErrorDomain, BRVVellorLinker::kErrorSecondFactorFailed))
        return;
    // The text is chosen in order: the server's message, then the error's own description, then
    // the unknown-error string. A description from the linker's own domain is passed over in
    // favour of that string.
    auto message = detail(error, UserAccountCenter::kResponseMessageKey);
    if (message.empty()) {
        auto description = error.details.count(Error::kDescriptionKey) ? error.description() : std::string();
        message = description.empty() || error.domain == BRVVellorLinker::kErrorDomain
            ? BRVLocalizedString("CANT_LOGIN_UNKNOWN_ERROR")
            : description;
    }
    // Title and button fall back separately from the message, so a server response holding just a
    // message is shown under the generic title with an OK button.
    auto title = detail(error, UserAccountCenter::kResponseTitleKey);
    auto button = detail(error, UserAccountCenter::kResponseCancelButtonTitleKey);
    auto alert
        = AlertController::create(title.empty() ? BRVLocalizedString("CANT_LOGIN_GENERIC_TITLE") : title, message);
    alert->addAction(AlertAction::create(button.empty() ? BRVLocalizedString("OK") : button, AlertActionStyle::Cancel));
    presenter->presentViewController(alert, true);
}

void BRVVellorLoginViewController::displayAlertNotConnectedToInternet(const std::shared_ptr<ViewController>& presenter)
{
    // Like the login alert, does nothing without a presenter, so callers may pass a page that has
    // already gone.
    if (!presenter)
        return;
    auto alert = AlertController::create(
        BRVLocalizedString("VELLOR_OFFLINE_ALERT_TITLE"), BRVLocalizedString("VELLOR_OFFLINE_ALERT_MSG"));
    alert->addAction(AlertAction::create(BRVLocalizedString("VELLOR_OFFLINE_ALERT_OK"), AlertActionStyle::Cancel));
    presenter->presentViewController(alert, true);
}

void BRVVellorLoginViewController::addHeadersAndCookiesToRequestCookieStorage(
    UrlRequest& request, const std::shared_ptr<HttpCookieStorage>& cookieStorage)
{
    // With no storage given, the request keeps whatever cookie handling it already has.
    if (cookieStorage)
        request.setCookieStorage(cookieStorage);
    request.setValueForHttpHeaderField("application/x-plist", "Content-Type");
    request.setValueForHttpHeaderField(BRVSetupUserAgent(), "User-Agent");
    auto country = LocaleServices::regionCode();
    // The header carries the region in capitals, so "de" is sent as "DE". Taking the character as
    // unsigned matters because toupper() is undefined for negative values.
    std::transform(country.begin(), country.end(), country.begin(), [](unsigned char c) { return std::toupper(c); });
    request.setValueForHttpHeaderField(country, "X-Vuv-Country");
    // The phone's client info goes to the account service only, over HTTPS.
    if (UserAccountCenter::isAccountServiceUrl(request.url()))
        request.setValueForHttpHeaderField(UserAccountCenter::deviceClientInfoHeader(), "X-Vuv-Client-Info");
    // Just the first preferred language is sent, with "en-us" when the list is empty.
    auto languages = LocaleServices::preferredLanguages();
    request.setValueForHttpHeaderField(languages.empty() ? std::string("en-us") : languages.front(), "Accept-Language");
}

// MARK: - Password-reset pages

void BRVVellorLoginViewController::_loadOmbrid()
{
    std::weak_ptr<BRVVellorLoginViewController> weak
        = std::static_pointer_cast<BRVVellorLoginViewController>(shared_from_this());
    // A second tap on the link may come while an earlier load is running; cancelling it first
    // keeps two sets of pages from being presented.
    if (m_resetPages)
        m_resetPages->cancel();
    // The closure holds the page weakly because the page owns the reset pages that store it. A
    // late answer is wanted just while this page exists and is on top. The cookie storage is
    // shared by successive attempts from this page.
    m_resetPages = BRVPasswordResetPages::create(
        std::static_pointer_cast<ViewController>(shared_from_this()), m_cookieStorage, [weak] {
            auto self = weak.lock();
            return self && self->isTopPage(__func__, __LINE__);
        });
    m_resetPages->load();
}

void BRVVellorLoginViewController::_presentRemoteOmbridWithURL(const std::string& url)
{
    // Pages made here get no check for late answers, so they count as wanted; pages left from
    // _loadOmbrid() are reused together with the check they were given.
    if (!m_resetPages)
        m_resetPages = BRVPasswordResetPages::create(
            std::static_pointer_cast<ViewController>(shared_from_this()), m_cookieStorage);
    m_resetPages->presentWithURL(url);
}

void BRVVellorLoginViewController::_dismissOmbrid()
{
    // Nothing to dismiss until one of the two methods above has created the pages. The object is
    // kept afterwards, so a later presentation by URL can use it again.
    if (m_resetPages)
        m_resetPages->dismiss();
}
