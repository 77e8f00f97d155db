/*
 * Builds and runs a full-screen sign-in dialog with its own fields and buttons instead of the
 * shared widget. The base part creates each control on first use, reacts to typing, the return key
 * and taps, and keeps the login button in step with the texts. Two subclasses differ in layout:
 * one computes frames, the other uses constraints and adds a background that shifts as the device
 * tilts. Each calls the base loadView for an empty root view, adds the controls and ends with
 * finishLoading, which fills in the user name and starts observing the fields.
 */
#include "signin/Mobile/Common/Sources/ZRMSignInDialogSimple.h"

#include "platform/runtime/EventCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/MotionEffect.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "signin/Mobile/Common/Sources/ZRMBaseLocale.h"
#include "signin/Mobile/Common/Sources/ZRMFactory.h"
#include "signin/Mobile/Common/Sources/ZRMImages.h"
#include "signin/Mobile/Common/Sources/ZRMSignInDialogSimpleModernContainerView.h"
#include "signin/Mobile/Common/Sources/ZRMSimpleTextField.h"

#include <cmath>

using vyra::LayoutAttribute;
using vyra::LayoutConstraint;
using vyra::Rect;

namespace {

// Only the left, right and bottom margins may grow, so a view keeps its size and its distance from
// the top and stays centred when the parent gets wider.
constexpr unsigned kKeepsTopCentred = vyra::AutoresizingMask::kFlexibleLeftMargin
    | vyra::AutoresizingMask::kFlexibleRightMargin | vyra::AutoresizingMask::kFlexibleBottomMargin;
constexpr double kLogoTopWithClientLogo = 5;
constexpr double kLicenseFontSize = 14;

const char* tabletName(const char* phone, const char* tablet)
{
    return ZRMDialog::isTablet() ? tablet : phone;
}

}

const ZRMSignInDialogSimple::Metrics& ZRMSignInDialogSimple::Metrics::current()
{
    // The values are positional and have to follow the order in which Metrics declares its
    // members. Both sets are built once, so the returned reference stays valid for the life of the
    // program.
    static const Metrics phone { 280, 33, 25, 78, 30, 15, 171, 75, 18, 13, 6 };
    static const Metrics tablet { 348, 43, 34, 101, 38, 20, 222, 118, 22, 15, 8 };
    return ZRMDialog::isTablet() ? tablet : phone;
}

std::shared_ptr<ZRMSignInDialogSimple> ZRMSignInDialogSimple::dialog()
{
    // Picks the subclass by system, so callers deal with the common type only.
    if (ZRMFactory::isRunningOnModernMobileSystem())
        return std::make_shared<ZRMSignInDialogSimple_Modern>();
    return std::make_shared<ZRMSignInDialogSimple_Legacy>();
}

ZRMSignInDialogSimple::~ZRMSignInDialogSimple()
{
    vyra::EventCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<vyra::TextView> ZRMSignInDialogSimple::licenseTextField()
{
    if (m_licenseTextField)
        return m_licenseTextField;
    // Falls back to the main screen when there is no application object or no key window yet.
    auto window = vyra::Application::shared() ? vyra::Application::shared()->keyWindow() : nullptr;
    auto size = window ? window->bounds().size : vyra::Screen::mainScreen().bounds().size;
    // Leaves 10 on each side: a window 320 wide gives x 10 and width 300. The size is taken on the
    // first call, and later calls return the same view unchanged.
    m_licenseTextField = std::make_shared<vyra::TextView>(Rect(10, 0, size.width - 20, size.height));
    m_licenseTextField->setEditable(false);
    m_licenseTextField->setBackgroundColor(vyra::Color::clear());
    m_licenseTextField->setFont(vyra::Font::named("Arial", kLicenseFontSize));
    m_licenseTextField->setTextColor(vyra::Color::white(0.3));
    return m_licenseTextField;
}

std::shared_ptr<vyra::TextField> ZRMSignInDialogSimple::makeAccountField()
{
    // Every user of the field goes through this, so the order in which layout, focus and disabling
    // first ask for it does not matter.
    if (m_accountNameField)
        return m_accountNameField;
    const auto& metrics = Metrics::current();
    // Only the size counts here; the position comes later from the subclass, as a frame or as
    // constraints.
    auto field = std::make_shared<ZRMSimpleTextField>(Rect(0, 0, metrics.textFieldWidth, metrics.textFieldHeight));
    // Read once at creation, so a placeholder has to be set before anything asks for the field.
    field->setPlaceholder(m_accountNameFieldPlaceholder.value_or(ZRMBaseLocale::localizedString("Vellor")));
    field->setTextAlignment(vyra::TextAlignment::Left);
    field->setTextColor(vyra::Color::black());
    field->setReturnKeyType(vyra::ReturnKeyType::Next);
    field->setContentVerticalAlignment(vyra::ControlContentVerticalAlignment::Center);
    field->inputTraits().autocapitalizationType = vyra::TextAutocapitalizationType::None;
    field->inputTraits().autocorrectionType = vyra::TextAutocorrectionType::No;
    field->setClearButtonMode(vyra::TextFieldViewMode::WhileEditing);
    field->setFont(vyra::Font::systemFont(metrics.fieldFontSize));
    // Routes editing, clearing and the return key to the textField methods of this class. The
    // reference is weak because the dialog owns the field.
    field->setDelegate(weakAs<vyra::TextFieldDelegate>());
    field->setKeyboardType(vyra::KeyboardType::EmailAddress);
    // Stored in the base class's member, where shouldSignIn, isAccountField and the edit tracking
    // look for it.
    m_accountNameField = field;
    return field;
}

std::shared_ptr<vyra::TextField> ZRMSignInDialogSimple::makePasswordField()
{
    if (m_passwordField)
        return m_passwordField;
    const auto& metrics = Metrics::current();
    auto field = std::make_shared<ZRMSimpleTextField>(Rect(0, 0, metrics.textFieldWidth, metrics.textFieldHeight));
    field->setPlaceholder(ZRMBaseLocale::localizedString("Password"));
    field->setTextAlignment(vyra::TextAlignment::Left);
    field->setTextColor(vyra::Color::black());
    field->setSecureTextEntry(true);
    // This key ends up in textFieldShouldReturn, which signs in only while the login button is
    // enabled.
    field->setReturnKeyType(vyra::ReturnKeyType::Go);
    field->setContentVerticalAlignment(vyra::ControlContentVerticalAlignment::Center);
    field->inputTraits().enablesReturnKeyAutomatically = false;
    field->setClearButtonMode(vyra::TextFieldViewMode::WhileEditing);
    field->setFont(vyra::Font::systemFont(metrics.fieldFontSize));
    field->setDelegate(weakAs<vyra::TextFieldDelegate>());
    m_passwordField = field;
    return field;
}

namespace {

// Gives both buttons the same look and leaves the actions to the caller. If the artwork is not
// found, the button simply goes without a background image.
std::shared_ptr<vyra::Button> dialogButton(const char* image, const char* tabletImage, const char* titleKey)
{
    const auto& metrics = ZRMSignInDialogSimple::Metrics::current();
    auto button = vyra::Button::buttonWithType(vyra::ButtonType::Custom);
    button->setFrame(Rect(0, 0, metrics.buttonWidth, metrics.buttonHeight));
    if (auto artwork = ZRMImageWithName(tabletName(image, tabletImage)))
        button->setBackgroundImage(artwork->stretchableImageWithLeftCapWidthTopCapHeight(metrics.buttonLeftCap, 0));
    button->setTitle(ZRMBaseLocale::localizedString(titleKey));
    button->setTitleColor(vyra::Color::whiteColor());
    button->titleLabel()->setFont(vyra::Font::systemFont(metrics.buttonFontSize));
    button->setTitleShadowColor(vyra::Color::black());
    button->setTitleShadowOffset({ 0, -1 });
    button->setContentsScaledToFill(true);
    return button;
}

}

std::shared_ptr<vyra::Button> ZRMSignInDialogSimple::loginButton()
{
    if (m_loginButton)
        return m_loginButton;
    m_loginButton = dialogButton("blueButton.png", "blueButton_Slatik.png", "Sign In");
    // The dialog owns the button and the button owns its handlers, so a strong reference here
    // would keep all of them alive for good.
    auto weakSelf = weakAs<ZRMSignInDialogSimple>();
    auto run = [weakSelf](void (ZRMSignInDialog::*action)(vyra::Object*)) {
        return [weakSelf, action](vyra::Control& sender) {
            if (auto self = weakSelf.lock())
                ((*self).*action)(&sender);
        };
    };
    // Touch-down disables the controls, and one of the two releases has to enable them again:
    // inside the button it also signs in, outside it does nothing more.
    m_loginButton->addAction(run(&ZRMSignInDialog::onSignIn), vyra::ControlEvents::kTouchUpInside);
    m_loginButton->addAction(run(&ZRMSignInDialog::onSignInTouchDown), vyra::ControlEvents::kTouchDown);
    m_loginButton->addAction(run(&ZRMSignInDialog::onSignInTouchUpOutside), vyra::ControlEvents::kTouchUpOutside);
    return m_loginButton;
}

std::shared_ptr<vyra::Button> ZRMSignInDialogSimple::cancelButton()
{
    if (m_cancelButton)
        return m_cancelButton;
    m_cancelButton = dialogButton("greyButton.png", "greyButton_Slatik.png", "Cancel");
    auto weakSelf = weakAs<ZRMSignInDialogSimple>();
    m_cancelButton->addAction(
        [weakSelf](vyra::Control& sender) {
            if (auto self = weakSelf.lock())
                self->onSignInCancel(&sender);
        },
        vyra::ControlEvents::kTouchUpInside);
    return m_cancelButton;
}

vyra::ImagePtr ZRMSignInDialogSimple::logoImage() const
{
    // A logo set by the client wins over the built-in one. The result can be null, which the frame
    // layout allows for.
    return m_logo ? m_logo : ZRMImageWithName(tabletName("quelm.png", "quelm_Slatik.png"));
}

std::string ZRMSignInDialogSimple::passwordString()
{
    // Overrides the base version because that one reads the widget, whose fields this dialog does
    // not show. Before the field is made the answer is an empty string.
    return m_passwordField ? m_passwordField->text() : std::string();
}

std::string ZRMSignInDialogSimple::userNameString()
{
    return m_accountNameField ? m_accountNameField->text() : std::string();
}

void ZRMSignInDialogSimple::checkFields()
{
    // Comes before the button is set because the check can change a field's text. A nested call
    // from such a change skips the check but still sets the button, and the outer call then sets
    // it last.
    checkTextFields();
    loginButton()->setEnabled(shouldSignIn());
}

void ZRMSignInDialogSimple::focus()
{
    auto account = makeAccountField();
    auto password = makePasswordField();
    // With a user name supplied by the request, typing starts in the password field; otherwise it
    // starts in the account field.
    if (account->text().empty())
        account->becomeFirstResponder();
    else
        password->becomeFirstResponder();
    // This is also what gives the login button its first state, as finishLoading starts its
    // observers only after setting the text.
    checkFields();
}

void ZRMSignInDialogSimple::onSignIn(vyra::Object* sender)
{
    // Covers the ways in that do not depend on the button's enabled state.
    if (shouldSignIn())
        ZRMSignInDialog::onSignIn(sender);
}

void ZRMSignInDialogSimple::disableControls(bool disable)
{
    // The will notice comes before any control changes and the did notice after all of them, so
    // the engine sees the change as one step.
    controlsWillChangeState(disable);
    ZRMSignInDialog::disableControls(disable);
    loginButton()->setEnabled(!disable);
    cancelButton()->setEnabled(!disable);
    makeAccountField()->setEnabled(!disable);
    makePasswordField()->setEnabled(!disable);
    // The fields have to be enabled before one of them can take the focus. focus() also ends with
    // checkFields, which takes back the blanket enabling of the login button when a text is empty.
    if (!disable)
        focus();
    controlsDidChangeState(disable);
}

bool ZRMSignInDialogSimple::shouldAutorotateToInterfaceOrientation(vyra::InterfaceOrientation orientation) const
{
    if (isTablet())
        return true;
    // Phones stay upright, either way up, while tablets turn freely.
    return orientation == vyra::InterfaceOrientation::Portrait
        || orientation == vyra::InterfaceOrientation::PortraitUpsideDown;
}

void ZRMSignInDialogSimple::loadView()
{
    // Just the empty root view; the subclasses put the controls into it.
    setView(std::make_shared<vyra::View>(vyra::Screen::mainScreen().applicationFrame()));
}

void ZRMSignInDialogSimple::finishLoading()
{
    auto userName = requestedUserName();
    // Seeds the tracking with the name the field starts out with, keeping "none requested" apart
    // from an empty name.
    m_tracking.accountNameText = userName;
    makeAccountField()->setText(userName.value_or(""));
    auto weakSelf = weakAs<ZRMSignInDialogSimple>();
    auto check = [weakSelf](const auto&) {
        if (auto self = weakSelf.lock())
            self->checkFields();
    };
    auto& center = vyra::EventCenter::defaultCenter();
    center.addObserver(shared_from_this(), vyra::kTextFieldTextDidChangeNotification, check, makePasswordField().get());
    // The member can be used directly because makeAccountField() has filled it above. Passing the
    // field limits the observer to changes in that field.
    center.addObserver(shared_from_this(), vyra::kTextFieldTextDidChangeNotification, check, m_accountNameField.get());
    observeUndoNotices();
}

void ZRMSignInDialogSimple::viewWillAppear(bool animated)
{
    ZRMSignInDialog::viewWillAppear(animated);
    focus();
}

void ZRMSignInDialogSimple::viewDidAppear(bool animated)
{
    ZRMSignInDialog::viewDidAppear(animated);
    // A field takes the focus only once it is on the screen, which it is not yet when the view will appear.
    if (!m_accountNameField->isFirstResponder() && !m_passwordField->isFirstResponder())
        focus();
}

bool ZRMSignInDialogSimple::textFieldShouldBeginEditing(vyra::TextField& field)
{
    // This and the next two methods only record the edit for undo and redo; they do not turn any
    // edit down.
    m_tracking.beginEditing(field, isAccountField(field));
    return true;
}

bool ZRMSignInDialogSimple::textFieldShouldChangeCharactersInRangeReplacementString(
    vyra::TextField& field, vyra::TextRange range, const std::string& replacement)
{
    m_tracking.acceptChange(field, isAccountField(field), range, replacement);
    return true;
}

bool ZRMSignInDialogSimple::textFieldShouldClear(vyra::TextField& field)
{
    m_tracking.acceptClear(isAccountField(field));
    return true;
}

bool ZRMSignInDialogSimple::textFieldShouldReturn(vyra::TextField& field)
{
    if (isAccountField(field)) {
        makePasswordField()->becomeFirstResponder();
        return true;
    }
    // The button's state stands for two tests at once: both fields have text, and the controls are
    // not disabled at the moment.
    if (&field == m_passwordField.get() && loginButton()->isEnabled()) {
        m_passwordField->resignFirstResponder();
        onSignIn(m_passwordField.get());
    }
    return true;
}

void ZRMSignInDialogSimple_Legacy::loadView()
{
    ZRMSignInDialogSimple::loadView();
    auto root = view();
    root->setBackgroundColor(m_backgroundColor.value_or(vyra::Color::whiteColor()));
    const auto& metrics = Metrics::current();
    // The same frame that the base loadView gave the root view, so the positions below are in the
    // root's coordinates.
    double width = vyra::Screen::mainScreen().applicationFrame().width();
    double top = metrics.accountFieldTop;

    auto logoView = std::make_shared<vyra::ImageView>(logoImage());
    // A missing image counts as size zero, and the rest of the layout does not depend on the
    // logo's height.
    auto logoSize = logoView->image() ? logoView->image()->size() : vyra::Size {};
    // A client logo sits at a fixed distance from the top. The built-in one is centred in the
    // space above the account field and rounded down to whole points: width 320, top 81 and a logo
    // of 101 by 40 give x 109 and y 20.
    if (m_logo)
        logoView->setFrame(Rect((width - logoSize.width) / 2, kLogoTopWithClientLogo, logoSize.width, logoSize.height));
    else
        logoView->setFrame(Rect(std::floor((width - logoSize.width) / 2), std::floor((top - logoSize.height) / 2),
            logoSize.width, logoSize.height));

    double fieldX = std::floor((width - metrics.textFieldWidth) / 2);
    auto account = makeAccountField();
    account->setFrame(Rect(fieldX, top, metrics.textFieldWidth, metrics.textFieldHeight));
    auto password = makePasswordField();
    // Rows follow each other at field height plus spacing. With top 100, height 30 and spacing 10,
    // the password field starts at 140 and the button row at 180.
    password->setFrame(Rect(fieldX, top + metrics.textFieldHeight + metrics.buttonsVerticalSpacing,
        metrics.textFieldWidth, metrics.textFieldHeight));

    auto row = std::make_shared<vyra::View>(Rect(std::floor((width - metrics.buttonsContainerWidth) / 2),
        top + 2 * metrics.textFieldHeight + 2 * metrics.buttonsVerticalSpacing, metrics.buttonsContainerWidth,
        metrics.buttonHeight));
    auto cancel = cancelButton();
    auto login = loginButton();
    cancel->setFrame(Rect(0, 0, metrics.buttonWidth, metrics.buttonHeight));
    // Relative to the row, not the root. The pair looks centred only as long as
    // buttonsContainerWidth equals two button widths plus the gap.
    login->setFrame(Rect(metrics.buttonWidth + metrics.buttonGap, 0, metrics.buttonWidth, metrics.buttonHeight));

    for (const auto& placed :
        std::initializer_list<std::shared_ptr<vyra::View>> { logoView, account, password, row, cancel, login })
        placed->setAutoresizingMask(kKeepsTopCentred);
    root->addSubview(logoView);
    root->addSubview(account);
    root->addSubview(password);
    root->addSubview(row);
    row->addSubview(cancel);
    row->addSubview(login);
    // Comes last, when the fields are in place and ready to receive the user name.
    finishLoading();
}

ZRMSignInDialogSimple_Modern::ZRMSignInDialogSimple_Modern()
{
    // Gives both values a meaning before any view is loaded.
    computeParallaxValues();
}

void ZRMSignInDialogSimple_Modern::computeParallaxValues()
{
    auto size = vyra::Screen::mainScreen().bounds().size;
    m_backgroundHorizontalParallaxValue = static_cast<float>(kHorizontalParallax);
    // Scales the vertical shift by the screen's proportions: on a 320 by 480 screen, a horizontal
    // value of 20 would give 30.
    m_backgroundVerticalParallaxValue = static_cast<float>(kHorizontalParallax * size.height / size.width);
}

vyra::ImagePtr ZRMSignInDialogSimple_Modern::defaultBackgroundPatternImage() const
{
    return ZRMImageWithName("Vyra7Logo.png");
}

std::shared_ptr<vyra::View> ZRMSignInDialogSimple_Modern::imageView()
{
    // The logo and the button container are not kept in members but looked up by the tags that
    // loadView gives them, so this works only after loading.
    return view()->viewWithTag(kImageViewTag);
}

std::shared_ptr<vyra::View> ZRMSignInDialogSimple_Modern::buttonsContainerView()
{
    return view()->viewWithTag(kButtonsContainerViewTag);
}

void ZRMSignInDialogSimple_Modern::setBackgroundColor(std::optional<vyra::Color> color)
{
    m_backgroundColor = color;
    // Before the view is loaded this does nothing, and the stored colour is picked up when
    // loadView makes the background. Afterwards the existing background is recoloured below, with
    // white when no colour is given.
    setupBackgroundViewIfNeeded();
    if (m_backgroudView)
        m_backgroudView->setBackgroundColor(m_backgroundColor.value_or(vyra::Color::whiteColor()));
}

void ZRMSignInDialogSimple_Modern::setupBackgroundViewIfNeeded()
{
    auto root = viewIfLoaded();
    // Both callers rely on this test: there is nothing to insert into before loading, and a second
    // background must not be stacked on the first.
    if (!root || m_backgroudView)
        return;
    computeParallaxValues();
    double horizontal = m_backgroundHorizontalParallaxValue;
    double vertical = m_backgroundVerticalParallaxValue;
    // In the root view's own coordinates, where its constraints put it too.
    auto bounds = root->bounds();
    // Larger than the root on every side by the possible shift. Bounds of 320 by 480 with shifts
    // of 20 and 30 give x -20, y -30, width 360 and height 540.
    m_backgroudView = std::make_shared<vyra::View>(Rect(bounds.x() - horizontal, bounds.y() - vertical,
        bounds.width() + 2 * horizontal, bounds.height() + 2 * vertical));
    // The constraints from updateViewConstraints place this view, and ones derived from its frame
    // would compete with them.
    m_backgroudView->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Index 0 keeps it behind the controls even when it is created after them.
    root->insertSubviewAtIndex(m_backgroudView, 0);
    m_backgroudView->setBackgroundColor(m_backgroundColor.value_or(vyra::Color::whiteColor()));
    setParallaxEffectForView(m_backgroudView);
}

void ZRMSignInDialogSimple_Modern::setParallaxEffectForView(const std::shared_ptr<vyra::View>& view)
{
    auto horizontal = std::make_shared<vyra::InterpolatingMotionEffect>(
        "center.x", vyra::InterpolatingMotionEffectType::TiltAlongHorizontalAxis);
    // The range equals the extra margin of the background view. At full tilt a view reaching 20
    // past the edge moves by 20, so its border just meets the root's edge and no gap shows.
    horizontal->setMinimumRelativeValue(-m_backgroundHorizontalParallaxValue);
    horizontal->setMaximumRelativeValue(m_backgroundHorizontalParallaxValue);
    // The reverse of the horizontal sense.
    auto vertical = std::make_shared<vyra::InterpolatingMotionEffect>(
        "center.y", vyra::InterpolatingMotionEffectType::TiltAlongVerticalAxis);
    vertical->setMinimumRelativeValue(m_backgroundVerticalParallaxValue);
    vertical->setMaximumRelativeValue(-m_backgroundVerticalParallaxValue);
    auto group = std::make_shared<vyra::MotionEffectGroup>();
    // Grouped so that both axes act on the view together.
    group->setMotionEffects({ horizontal, vertical });
    view->addMotionEffect(group);
}

void ZRMSignInDialogSimple_Modern::loadView()
{
    ZRMSignInDialogSimple::loadView();
    auto root = view();
    // Needs the root view, which the base loadView has just set.
    setupBackgroundViewIfNeeded();
    const auto& metrics = Metrics::current();
    auto logoView = std::make_shared<vyra::ImageView>(logoImage());
    logoView->setTag(kImageViewTag);
    auto container = std::make_shared<ZRMSignInDialogSimpleModernContainerView>(
        Rect(0, 0, metrics.buttonsContainerWidth, metrics.buttonHeight));
    container->setTag(kButtonsContainerViewTag);
    auto cancel = cancelButton();
    auto login = loginButton();
    // Turned off for all of them because updateViewConstraints does the placing. Building the list
    // also creates both fields, which is why the members can be used directly below.
    for (const auto& placed : std::initializer_list<std::shared_ptr<vyra::View>> {
             logoView, makeAccountField(), makePasswordField(), container, cancel, login })
        placed->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(logoView);
    root->addSubview(m_accountNameField);
    root->addSubview(m_passwordField);
    root->addSubview(container);
    container->addSubview(cancel);
    container->addSubview(login);
    finishLoading();
}

void ZRMSignInDialogSimple_Modern::updateViewConstraints()
{
    auto root = view();
    auto previous = root->constraints();
    // This method can run many times, so the old set goes first or duplicates would pile up. Even
    // the constraints between the buttons and their container are added to the root, so this
    // removes them too, along with any that other code has put there.
    root->removeConstraints(previous);
    const auto& metrics = Metrics::current();
    auto logoView = imageView();
    auto container = buttonsContainerView();
    auto cancel = cancelButton();
    auto login = loginButton();
    // Reads as: first attribute equals second attribute plus constant, with a multiplier of 1.
    auto equal = [](const std::shared_ptr<vyra::View>& first, LayoutAttribute firstAttribute,
                     const std::shared_ptr<vyra::View>& second, LayoutAttribute secondAttribute, double constant) {
        return LayoutConstraint::constraintWithItem(
            first, firstAttribute, vyra::LayoutRelation::Equal, second, secondAttribute, 1, constant);
    };
    // A plain width or height has no second item, so the constant alone is the value.
    auto fixed = [&](const std::shared_ptr<vyra::View>& item, LayoutAttribute attribute, double constant) {
        return equal(item, attribute, nullptr, LayoutAttribute::NotAnAttribute, constant);
    };
    std::vector<std::shared_ptr<LayoutConstraint>> constraints;
    // Centres the whole column; the buttons are left out because they are placed within their
    // container.
    for (const auto& centred :
        std::initializer_list<std::shared_ptr<vyra::View>> { logoView, m_accountNameField, m_passwordField, container })
        constraints.push_back(equal(centred, LayoutAttribute::CenterX, root, LayoutAttribute::CenterX, 0));
    double spacing = metrics.buttonsVerticalSpacing;
    double horizontal = m_backgroundHorizontalParallaxValue;
    double vertical = m_backgroundVerticalParallaxValue;
    // Chains each row to the bottom of the one above. With spacing 20, a logo 60 high and fields
    // 30 high, the logo spans 20 to 80, the account field 100 to 130, the password field 150 to
    // 180, and the container starts at 200. The password field copies the account field's size and
    // the login button the cancel button's width, so each size is fixed in one place.
    constraints.insert(constraints.end(),
        {
            equal(logoView, LayoutAttribute::Top, root, LayoutAttribute::Top, spacing),
            equal(m_accountNameField, LayoutAttribute::Top, logoView, LayoutAttribute::Bottom, spacing),
            fixed(m_accountNameField, LayoutAttribute::Height, metrics.textFieldHeight),
            fixed(m_accountNameField, LayoutAttribute::Width, metrics.textFieldWidth),
            equal(m_passwordField, LayoutAttribute::Top, m_accountNameField, LayoutAttribute::Bottom, spacing),
            equal(m_passwordField, LayoutAttribute::Height, m_accountNameField, LayoutAttribute::Height, 0),
            equal(m_passwordField, LayoutAttribute::Width, m_accountNameField, LayoutAttribute::Width, 0),
            fixed(container, LayoutAttribute::Width, metrics.buttonsContainerWidth),
            equal(container, LayoutAttribute::Top, m_passwordField, LayoutAttribute::Bottom, spacing),
            fixed(container, LayoutAttribute::Height, metrics.buttonHeight),
            equal(cancel, LayoutAttribute::Left, container, LayoutAttribute::Left, 0),
            fixed(cancel, LayoutAttribute::Width, metrics.buttonWidth),
            equal(login, LayoutAttribute::Left, cancel, LayoutAttribute::Right, LayoutConstraint::kStandardSpacing),
            equal(login, LayoutAttribute::Width, cancel, LayoutAttribute::Width, 0),
        });
    if (m_backgroudView) {
        // The constant is added to a coordinate that grows rightwards and downwards, so top and
        // left take negative values and bottom and right positive ones. The result is the same
        // oversized rectangle that setupBackgroundViewIfNeeded computed, and it has to match the
        // range of the tilt effect.
        constraints.insert(constraints.end(),
            {
                equal(m_backgroudView, LayoutAttribute::Top, root, LayoutAttribute::Top, -vertical),
                equal(m_backgroudView, LayoutAttribute::Bottom, root, LayoutAttribute::Bottom, vertical),
                equal(m_backgroudView, LayoutAttribute::Left, root, LayoutAttribute::Left, -horizontal),
                equal(m_backgroudView, LayoutAttribute::Right, root, LayoutAttribute::Right, horizontal),
            });
    }
    // Added only now, after the old ones are gone, so the two sets are not active together.
    root->addConstraints(constraints);
    ZRMSignInDialogSimple::updateViewConstraints();
}
