/*
 * Runs a sign-in inside an alert, either through the toolkit's own input styles or with fields
 * placed by hand. signInDialog() builds the alert when needed: loadAlertView creates it and clears
 * the tracking, alertViewDidLoad sets up the fields, and the presentation callbacks attach
 * observers and, in the legacy variant, do the layout. Buttons and the return key lead to onSignIn
 * or onSignInCancel. The index of the dismissal then decides what becomes of the alert: the modern
 * variant drops it on 0, the legacy one on 1, and otherwise it is kept, typed text included, for
 * disableControls to show again.
 */
#include "signin/Mobile/Common/Sources/ZRMSonnikSignInDialog.h"

#include "platform/runtime/EventCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/UndoManager.h"
#include "signin/Mobile/Common/Sources/ZRMBaseLocale.h"
#include "signin/Mobile/Common/Sources/ZRMFactory.h"

#include <cmath>

using vyra::Rect;

namespace {

constexpr const char* kEllipsis = "…";
// The system font size the title is measured in.
constexpr double kSystemFontSize = 14;
// A wide title of 21 characters or more is cut to 19 plus the ellipsis, which is exactly the 20
// characters that would still be kept whole.
constexpr size_t kLandscapeTitleLength = 19;
constexpr size_t kLandscapeTitleThreshold = 20;

size_t characterCount(const std::string& text)
{
    return ZRMFieldEditTracking::characterCount(text);
}

std::string firstCharacters(const std::string& text, size_t count)
{
    return ZRMFieldEditTracking::firstCharacters(text, count);
}

vyra::Size measured(const std::string& text)
{
    return vyra::Font::systemFont(kSystemFontSize).measure(text);
}

// The stored title ends in line breaks that make room for the fields; they are taken out before it
// is measured or cut, along with line breaks in the prompt itself.
std::string withoutLineBreaks(std::string text)
{
    std::erase(text, '\n');
    return text;
}

vyra::InterfaceOrientation statusBarOrientation()
{
    auto application = vyra::Application::shared();
    return application ? application->statusBarOrientation() : vyra::InterfaceOrientation::Portrait;
}

}

std::shared_ptr<ZRMSonnikSignInDialog> ZRMSonnikSignInDialog::dialog()
{
    if (ZRMFactory::isRunningOnModernMobileSystem())
        return std::make_shared<ZRMSonnikSignInDialog_Modern>();
    return std::make_shared<ZRMSonnikSignInDialog_Legacy>();
}

ZRMSonnikSignInDialog::~ZRMSonnikSignInDialog()
{
    vyra::EventCenter::defaultCenter().removeObserver(this);
    m_titleField.reset();
    // Callers of signInDialog() share ownership of the alert, so it can outlive the dialog;
    // clearing both delegates stops it calling back into a dialog being destroyed.
    if (m_alert) {
        m_alert->setDelegate({});
        m_alert->setZrmAlertViewDelegate({});
    }
}

bool ZRMSonnikSignInDialog::isPortraitMode() const
{
    auto orientation = statusBarOrientation();
    return orientation == vyra::InterfaceOrientation::Portrait
        || orientation == vyra::InterfaceOrientation::PortraitUpsideDown;
}

// A missing request, a missing prompt and an empty one all give the localized default. A prompt of
// exactly 70 characters is returned whole; one of 71 becomes its first 70 plus the ellipsis, so
// the result can be 71 characters long.
std::string ZRMSonnikSignInDialog::dialogTitle() const
{
    auto prompt = m_request ? m_request->alertViewPrompt() : std::nullopt;
    if (!prompt || prompt->empty())
        return ZRMBaseLocale::localizedString("Vellor password");
    if (characterCount(*prompt) <= kMaxTitleLength)
        return *prompt;
    return firstCharacters(*prompt, kMaxTitleLength) + kEllipsis;
}

std::shared_ptr<ZRMAlertView> ZRMSonnikSignInDialog::signInDialog()
{
    if (!m_alert) {
        // This order is needed: the modern alertViewDidLoad takes its fields from the alert made
        // by loadAlertView, and the legacy one places its fields by the title width measured
        // there. Both also record the account name, which the tracking reset would otherwise
        // erase.
        loadAlertView();
        alertViewDidLoad();
    }
    return m_alert;
}

void ZRMSonnikSignInDialog::loadAlertView()
{
    m_tracking.accountNameFieldCursorPosition = 0;
    m_tracking.passwordFieldCursorPosition = 0;
    m_tracking.accountNameText.reset();
    m_tracking.passwordText.reset();
}

void ZRMSonnikSignInDialog::dropAlert()
{
    if (!m_alert)
        return;
    m_alert->setDelegate({});
    m_alert->setZrmAlertViewDelegate({});
    m_alert.reset();
    m_accountNameField.reset();
    m_passwordField.reset();
}

void ZRMSonnikSignInDialog::closeAlert(bool animated)
{
    if (m_alert)
        m_alert->dismissWithClickedButtonIndex(0, animated);
}

void ZRMSonnikSignInDialog::showWithParentViewControllerAnimated(const std::shared_ptr<vyra::ViewController>&, bool)
{
    if (m_isShown)
        return;
    signInDialog()->show();
    m_isShown = true;
}

void ZRMSonnikSignInDialog::hideWithParentViewControllerAnimated(const std::shared_ptr<vyra::ViewController>&, bool)
{
    if (m_isShown)
        m_isShown = false;
}

void ZRMSonnikSignInDialog::disableControls(bool disable)
{
    if (!m_isShown || disable)
        return;
    // Reached only when the controls are enabled while the dialog is shown. signInDialog() returns
    // the kept alert or builds a new one if it was dropped, and a visible alert is not shown
    // twice.
    auto alert = signInDialog();
    if (!alert->isVisible())
        alert->show();
}

std::string ZRMSonnikSignInDialog::passwordString()
{
    return m_passwordField ? m_passwordField->text() : std::string();
}

std::string ZRMSonnikSignInDialog::userNameString()
{
    if (m_isUserNameEditable)
        return m_accountNameField ? m_accountNameField->text() : std::string();
    return requestedUserName().value_or("");
}

vyra::StatusBarStyle ZRMSonnikSignInDialog::statusBarStyle() const
{
    auto application = vyra::Application::shared();
    return application ? application->statusBarStyle() : vyra::StatusBarStyle::Default;
}

void ZRMSonnikSignInDialog::signInDialogShouldClosed()
{
    closeAlert(false);
    ZRMSignInDialog::signInDialogShouldClosed();
}

void ZRMSonnikSignInDialog::applicationDidEnterBackground()
{
    if (!m_request || !m_request->automaticallyCancelWhenSwitchingToBackground())
        return;
    closeAlert(false);
    onSignInCancel(this);
}

bool ZRMSonnikSignInDialog::textFieldShouldBeginEditing(vyra::TextField& field)
{
    m_tracking.beginEditing(field, isAccountField(field));
    return true;
}

bool ZRMSonnikSignInDialog::textFieldShouldChangeCharactersInRangeReplacementString(
    vyra::TextField& field, vyra::TextRange range, const std::string& replacement)
{
    bool isAccount = isAccountField(field);
    // An overlong password change is refused before it reaches the tracking, so text the field
    // never took is not recorded. Changes to a fixed account name are not tracked.
    if (&field == m_passwordField.get()
        && ZRMFieldEditTracking::changeExceedsLength(field, range, replacement, kMaxPasswordLength))
        return false;
    if (!isAccount || m_isUserNameEditable)
        m_tracking.acceptChange(field, isAccount, range, replacement);
    return true;
}

bool ZRMSonnikSignInDialog::textFieldShouldClear(vyra::TextField& field)
{
    bool isAccount = isAccountField(field);
    if (!isAccount || m_isUserNameEditable)
        m_tracking.acceptClear(isAccount);
    return true;
}

bool ZRMSonnikSignInDialog::textFieldShouldReturn(vyra::TextField& field)
{
    // Return in the account field at most moves the focus on; in the password field it signs in,
    // provided shouldSignIn() holds. If it does not, the hook answers, by default with false, and
    // the alert stays open.
    if (&field != m_passwordField.get()) {
        handleTextFieldShouldReturnOnNonPasswordField();
        return true;
    }
    if (!shouldSignIn())
        return shouldPasswordTextFieldReturnOnSignInDisallowed();
    // Closing passes index 0, on which the modern variant drops the alert and releases
    // m_passwordField, so this copy keeps the field alive for resignFirstResponder.
    auto keep = m_passwordField;
    onSignIn(&field);
    closeAlert(true);
    keep->resignFirstResponder();
    return true;
}

void ZRMSonnikSignInDialog::willPresentAlertView(vyra::AlertView&)
{
    m_currentFirstResponder = kFirstResponderNone;
    auto& center = vyra::EventCenter::defaultCenter();
    observeUndoNotices();
    // The handler holds the dialog weakly so that the stored callback does not itself keep it
    // alive. The observers are added at each presentation, and their removal on dismissal keeps an
    // alert that is shown again from calling checkTextFields several times per change.
    auto weakSelf = weakAs<ZRMSonnikSignInDialog>();
    auto check = [weakSelf](const auto&) {
        if (auto self = weakSelf.lock())
            self->checkTextFields();
    };
    if (m_accountNameField)
        center.addObserver(
            shared_from_this(), vyra::kTextFieldTextDidChangeNotification, check, m_accountNameField.get());
    if (m_passwordField)
        center.addObserver(shared_from_this(), vyra::kTextFieldTextDidChangeNotification, check, m_passwordField.get());
}

// Ends the observers of one presentation and forgets the values of an edit in progress. The legacy
// variant's orientation observer is not removed here and lasts until the destructor.
void ZRMSonnikSignInDialog::alertViewDidDismissWithButtonIndex(vyra::AlertView&, long)
{
    auto& center = vyra::EventCenter::defaultCenter();
    center.removeObserver(this, vyra::kUndoManagerDidUndoChangeNotification);
    center.removeObserver(this, vyra::kUndoManagerDidRedoChangeNotification);
    center.removeObserver(this, vyra::kTextFieldTextDidChangeNotification);
    m_tracking.undoRedoField = ZRMFieldEditTracking::kUndoRedoNone;
    m_tracking.textFieldValueBeforeEditing.reset();
    m_tracking.textFieldValueAfterEditing.reset();
}

// Remembers which field had the focus before taking it away, so that zrmAlertViewWillBecomeVisible
// can give it back. With neither field focused, nothing is recorded.
void ZRMSonnikSignInDialog::zrmAlertViewWillBecomeInvisible()
{
    if (m_accountNameField && m_accountNameField->isFirstResponder()) {
        m_currentFirstResponder = kFirstResponderAccount;
        m_accountNameField->resignFirstResponder();
    } else if (m_passwordField && m_passwordField->isFirstResponder()) {
        m_currentFirstResponder = kFirstResponderPassword;
        m_passwordField->resignFirstResponder();
    }
}

void ZRMSonnikSignInDialog::zrmAlertViewWillBecomeVisible()
{
    auto field = m_currentFirstResponder == kFirstResponderAccount ? m_accountNameField
        : m_currentFirstResponder == kFirstResponderPassword       ? m_passwordField
                                                                   : nullptr;
    if (field && !field->isFirstResponder())
        field->becomeFirstResponder();
    m_currentFirstResponder = kFirstResponderNone;
}

void ZRMSonnikSignInDialog_Modern::loadAlertView()
{
    ZRMSonnikSignInDialog::loadAlertView();
    auto userName = requestedUserName().value_or("");
    std::string message = !m_isUserNameEditable && !userName.empty() ? userName : std::string();
    m_alert = std::make_shared<ZRMAlertView>(dialogTitle(), message, weakAs<vyra::AlertViewDelegate>(),
        ZRMBaseLocale::localizedString("Cancel"),
        std::vector<std::string> { ZRMBaseLocale::localizedString("Sign In") });
    m_alert->setAlertViewStyle(
        m_isUserNameEditable ? vyra::AlertViewStyle::LoginAndPasswordInput : vyra::AlertViewStyle::SecureTextInput);
}

void ZRMSonnikSignInDialog_Modern::alertViewDidLoad()
{
    // The two-field style has the password at index 1, the password-only style at index 0. The
    // editable flag must therefore be the same here as when loadAlertView chose the style.
    m_passwordField = m_alert->textFieldAtIndex(m_isUserNameEditable ? 1 : 0);
    m_passwordField->setDelegate(weakAs<vyra::TextFieldDelegate>());
    m_passwordField->setPlaceholder(ZRMBaseLocale::localizedString("Password"));
    m_passwordField->setClearButtonMode(vyra::TextFieldViewMode::WhileEditing);
    m_passwordField->setReturnKeyType(vyra::ReturnKeyType::Go);
    m_passwordField->setKeyboardAppearance(vyra::KeyboardAppearance::Dark);
    if (m_isUserNameEditable) {
        m_accountNameField = m_alert->textFieldAtIndex(0);
        m_accountNameField->setPlaceholder(ZRMBaseLocale::localizedString("Vellor"));
        m_accountNameField->setDelegate(weakAs<vyra::TextFieldDelegate>());
        m_accountNameField->setClearButtonMode(vyra::TextFieldViewMode::WhileEditing);
        m_accountNameField->setKeyboardAppearance(vyra::KeyboardAppearance::Dark);
        m_accountNameField->setKeyboardType(vyra::KeyboardType::EmailAddress);
        m_accountNameField->setReturnKeyType(vyra::ReturnKeyType::Next);
        m_accountNameField->setText(requestedUserName().value_or(""));
    }
    m_tracking.accountNameText
        = m_accountNameField ? std::optional<std::string>(m_accountNameField->text()) : std::nullopt;
}

// Callbacks from an alert that has been dropped or replaced are ignored. Index 1 is Sign In and
// leaves the alert in m_alert for another try; index 0 is Cancel, and the dismissal that follows
// drops it.
void ZRMSonnikSignInDialog_Modern::alertViewClickedButtonAtIndex(vyra::AlertView& alert, long index)
{
    if (!isOwnAlert(alert))
        return;
    m_alert->setZrmAlertViewDelegate({});
    m_passwordField->resignFirstResponder();
    if (index == 1) {
        onSignIn(&alert);
    } else if (index == 0) {
        controlsWillChangeState(true);
        controlsDidChangeState(true);
        onSignInCancel(&alert);
    }
}

void ZRMSonnikSignInDialog_Modern::alertViewDidDismissWithButtonIndex(vyra::AlertView& alert, long index)
{
    // Whether the alert is the dialog's own is settled before the cleanup, and the drop comes last
    // because m_alert may hold the last reference to it.
    bool dropped = isOwnAlert(alert) && index == 0;
    ZRMSonnikSignInDialog::alertViewDidDismissWithButtonIndex(alert, index);
    if (dropped)
        dropAlert();
}

bool ZRMSonnikSignInDialog_Legacy::isPhoneInLandscape() const
{
    return !isTablet() && !isPortraitMode();
}

double ZRMSonnikSignInDialog_Legacy::extraTitleLines() const
{
    return std::floor(m_titleStringSize.width / kTitleLineWidth);
}

// Each extra title line pushes the field down by 20. For a title 400 wide in portrait, floor(400 /
// 190) = 2 lines give 2 * 20 + 48 = 88, and passwordFrame gives 118, directly below the 30-high
// account field.
vyra::Rect ZRMSonnikSignInDialog_Legacy::userNameFrame() const
{
    double lines = extraTitleLines() * 20;
    return Rect(12, lines + (isPhoneInLandscape() ? 34 : 48), 260, 30);
}

vyra::Rect ZRMSonnikSignInDialog_Legacy::passwordFrame() const
{
    double lines = extraTitleLines() * 20;
    return Rect(12, lines + (isPhoneInLandscape() ? 64 : 78), 260, 30);
}

void ZRMSonnikSignInDialog_Legacy::loadAlertView()
{
    auto title = dialogTitle();
    m_titleStringSize = measured(title);
    m_previousInterfaceOrientation = statusBarOrientation();
    // The full title is stored before the cut below, so a later turn to portrait can restore it.
    m_titleField = title + "\n\n\n\n";
    bool phoneLandscape = isPhoneInLandscape();
    if (phoneLandscape && m_titleStringSize.width > kTitleLineWidth
        && characterCount(title) > kLandscapeTitleThreshold) {
        title = firstCharacters(title, kLandscapeTitleLength) + kEllipsis;
        m_titleStringSize = measured(title);
    }
    title += phoneLandscape ? "\n\n\n" : "\n\n\n\n";
    m_alert = std::make_shared<ZRMAlertView>(title, std::string(), weakAs<vyra::AlertViewDelegate>(),
        ZRMBaseLocale::localizedString("Cancel"),
        std::vector<std::string> { ZRMBaseLocale::localizedString("Sign In") });
    ZRMSonnikSignInDialog::loadAlertView();
}

void ZRMSonnikSignInDialog_Legacy::alertViewDidLoad()
{
    auto common = [this](const std::shared_ptr<vyra::TextField>& field) {
        // Fixed top; the width stays the computed one, as the alert's box is sized after the fields join it.
        field->setAutoresizingMask(vyra::AutoresizingMask::kFlexibleBottomMargin);
        field->setBorderStyle(vyra::TextBorderStyle::Bezel);
        field->setContentVerticalAlignment(vyra::ControlContentVerticalAlignment::Center);
        field->setTextColor(vyra::Color::black());
        field->inputTraits().autocapitalizationType = vyra::TextAutocapitalizationType::None;
        field->inputTraits().autocorrectionType = vyra::TextAutocorrectionType::No;
        field->setBackgroundColor(vyra::Color::whiteColor());
        field->setOpaque(false);
        field->setKeyboardAppearance(vyra::KeyboardAppearance::Dark);
        field->setClearButtonMode(vyra::TextFieldViewMode::WhileEditing);
        field->setDelegate(weakAs<vyra::TextFieldDelegate>());
    };
    // The fields are only prepared here; willPresentAlertView adds them to the alert. The account
    // field exists even for a fixed name, and focusField and the button handling use both fields
    // without a null check.
    m_accountNameField = std::make_shared<vyra::TextField>(userNameFrame());
    common(m_accountNameField);
    m_accountNameField->setReturnKeyType(vyra::ReturnKeyType::Next);
    m_accountNameField->setKeyboardType(vyra::KeyboardType::EmailAddress);
    m_accountNameField->setPlaceholder(ZRMBaseLocale::localizedString("Vellor"));
    auto userName = requestedUserName();
    m_accountNameField->setText(userName.value_or(""));
    m_tracking.accountNameText = userName;
    // A fixed name is made to look and act like a centred label: no border, no clear button, no
    // touches.
    if (!m_isUserNameEditable && userName) {
        m_accountNameField->setBorderStyle(vyra::TextBorderStyle::None);
        m_accountNameField->setBackgroundColor(vyra::Color::clear());
        m_accountNameField->setTextColor(vyra::Color::whiteColor());
        m_accountNameField->setTextAlignment(vyra::TextAlignment::Center);
        m_accountNameField->setContentHorizontalAlignment(vyra::ControlContentHorizontalAlignment::Center);
        m_accountNameField->setClearButtonMode(vyra::TextFieldViewMode::Never);
        m_accountNameField->setUserInteractionEnabled(false);
        m_accountNameField->setAccessibilityEnabled(false);
    }
    m_passwordField = std::make_shared<vyra::TextField>(passwordFrame());
    common(m_passwordField);
    m_passwordField->setReturnKeyType(vyra::ReturnKeyType::Go);
    m_passwordField->setSecureTextEntry(true);
    m_passwordField->setPlaceholder(ZRMBaseLocale::localizedString("Password"));
    if (isTablet())
        return;
    auto weakSelf = weakAs<ZRMSonnikSignInDialog_Legacy>();
    vyra::EventCenter::defaultCenter().addObserver(
        shared_from_this(), vyra::kDeviceOrientationDidChangeNotification, [weakSelf](const auto&) {
            if (auto self = weakSelf.lock())
                self->didRotate();
        });
}

void ZRMSonnikSignInDialog_Legacy::placeFields(double lowerBy)
{
    auto account = userNameFrame();
    auto password = passwordFrame();
    account.origin.y += lowerBy;
    password.origin.y += lowerBy;
    if (m_accountNameField)
        m_accountNameField->setFrame(account);
    if (m_passwordField)
        m_passwordField->setFrame(password);
}

// Returns true only after it has replaced the title, its measured size and the field positions
// together, which tells the callers not to place the fields again. Portrait restores the full
// title; landscape cuts a wide one from the stored text, not from the title on show. The size must
// be updated before placeFields, as the frames are computed from it.
bool ZRMSonnikSignInDialog_Legacy::changeTitleStringIfNeeded()
{
    if (isTablet() || !m_alert || !m_titleField)
        return false;
    if (isPortraitMode()) {
        if (m_alert->title() == *m_titleField)
            return false;
        m_alert->setTitle(*m_titleField);
        m_titleStringSize = measured(withoutLineBreaks(*m_titleField));
        // A restored title with exactly one extra line gets 10 more: at a width of 200 the account
        // field lands at 20 + 48 + 10 = 78.
        placeFields(extraTitleLines() == 1 ? 10 : 0);
        return true;
    }
    auto plain = withoutLineBreaks(*m_titleField);
    if (m_titleStringSize.width <= kTitleLineWidth || characterCount(plain) < kLandscapeTitleThreshold + 1)
        return false;
    auto cut = firstCharacters(plain, kLandscapeTitleLength) + kEllipsis;
    m_alert->setTitle(cut + "\n\n\n\n\n\n");
    m_titleStringSize = measured(cut);
    placeFields(0);
    return true;
}

void ZRMSonnikSignInDialog_Legacy::willPresentAlertView(vyra::AlertView& alert)
{
    ZRMSonnikSignInDialog::willPresentAlertView(alert);
    bool changed = changeTitleStringIfNeeded();
    m_alert->setZrmAlertViewDelegate(weakAs<zrmAlertViewDelegateProtocol>());
    bool phoneLandscape = isPhoneInLandscape();
    for (const auto& field : { m_passwordField, m_accountNameField }) {
        // A field already in the alert keeps its place, so showing a kept alert again neither adds
        // it twice nor lowers it by another 4.
        if (!field || field->superview())
            continue;
        // If the title changed, placeFields has already set the frames, perhaps with the extra 10,
        // and setting them again would lose that.
        if (!changed)
            field->setFrame(field == m_passwordField ? passwordFrame() : userNameFrame());
        if (phoneLandscape) {
            auto frame = field->frame();
            frame.origin.y += 4;
            field->setFrame(frame);
        }
        m_alert->addSubview(field);
    }
    double y = isTablet() ? (isPortraitMode() ? 380 : 208) : (isPortraitMode() ? 140 : 82);
    // An odd height would put the edges on half points: 181 centred at 140 starts at 49.5, while
    // centred at 140.5 it starts at 50.
    if (static_cast<long>(std::lround(m_alert->bounds().height())) % 2 != 0)
        y += 0.5;
    m_alert->setCenter({ m_alert->center().x, y });
    focusField();
}

void ZRMSonnikSignInDialog_Legacy::focusField()
{
    if (!m_accountNameField->text().empty())
        m_passwordField->becomeFirstResponder();
    else
        m_accountNameField->becomeFirstResponder();
}

void ZRMSonnikSignInDialog_Legacy::didPresentAlertView(vyra::AlertView& alert)
{
    // A field takes the focus only once the alert is on the screen.
    if (isOwnAlert(alert) && !m_accountNameField->isFirstResponder() && !m_passwordField->isFirstResponder())
        focusField();
}

void ZRMSonnikSignInDialog_Legacy::didRotate()
{
    // Device notices that leave the status bar orientation unchanged are ignored, so a repeated
    // one does not run the layout twice.
    auto orientation = statusBarOrientation();
    if (orientation == m_previousInterfaceOrientation)
        return;
    m_previousInterfaceOrientation = orientation;
    handleRotation();
}

void ZRMSonnikSignInDialog_Legacy::handleRotation()
{
    if (!m_alert)
        return;
    // The title comes first because both the field frames and the height test below read its new
    // width.
    if (!changeTitleStringIfNeeded())
        placeFields(0);
    double height = !isPortraitMode() ? 158 : (extraTitleLines() > 0 ? 218 : 181);
    auto bounds = m_alert->bounds();
    // Buttons move by the change in height and so keep their distance from the bottom edge: from
    // 181 to 158 they rise by 23.
    double shift = height - bounds.height();
    for (const auto& button : m_alert->buttonViews()) {
        auto frame = button->frame();
        frame.origin.y += shift;
        button->setFrame(frame);
    }
    bounds.size.height = height;
    m_alert->setBounds(bounds);
}

void ZRMSonnikSignInDialog_Legacy::handleTextFieldShouldReturnOnNonPasswordField()
{
    m_passwordField->becomeFirstResponder();
}

void ZRMSonnikSignInDialog_Legacy::alertViewClickedButtonAtIndex(vyra::AlertView& alert, long index)
{
    if (!isOwnAlert(alert))
        return;
    m_alert->setZrmAlertViewDelegate({});
    m_passwordField->resignFirstResponder();
    if (index == 0) {
        controlsWillChangeState(true);
        controlsDidChangeState(true);
        onSignInCancel(&alert);
        return;
    }
    if (index != 1)
        return;
    if (shouldSignIn()) {
        onSignIn(&alert);
        // This passes index 0; index 1 would drop the alert, whose typed text is wanted if the try
        // fails.
        closeAlert(false);
        return;
    }
    // A field is empty: a new alert at once, with what was typed so far.
    auto account = m_accountNameField->text();
    auto password = m_passwordField->text();
    // The texts are copied beforehand because a dismissal with index 1 drops the alert and its
    // fields; signInDialog() then builds a new pair.
    m_alert->dismissWithClickedButtonIndex(1, false);
    signInDialog()->show();
    // An empty account leaves the requested name that alertViewDidLoad filled in. The tracking is
    // set along with the text, since building the new alert reset it.
    if (!account.empty()) {
        m_tracking.accountNameText = account;
        m_accountNameField->setText(account);
    }
    m_tracking.passwordText = password;
    m_passwordField->setText(password);
}

void ZRMSonnikSignInDialog_Legacy::alertViewDidDismissWithButtonIndex(vyra::AlertView& alert, long index)
{
    bool dropped = isOwnAlert(alert) && index == 1;
    ZRMSonnikSignInDialog::alertViewDidDismissWithButtonIndex(alert, index);
    if (dropped)
        dropAlert();
}
