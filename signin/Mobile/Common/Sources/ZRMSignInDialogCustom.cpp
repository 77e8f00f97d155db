/*
 * Lets the client's own buttons and bar items drive the sign-in widget. The setters attach actions
 * that hold the dialog weakly and lead to the sign-in and cancel methods of the base class. Once
 * the view is loaded, each text change in either field runs checkFields, which sets the enabled
 * state of the sign-in controls. The controls belong to the client, so whatever is attached to
 * them has to be taken off again on replacement or destruction.
 */
#include "signin/Mobile/Common/Sources/ZRMSignInDialogCustom.h"

#include "platform/runtime/EventCenter.h"

namespace {

// One mask for both adding and removing: an event handled in setSignInButton but absent here would
// stay attached to a replaced button.
constexpr unsigned kSignInEvents
    = vyra::ControlEvents::kTouchUpInside | vyra::ControlEvents::kTouchDown | vyra::ControlEvents::kTouchUpOutside;

}

ZRMSignInDialogCustom::~ZRMSignInDialogCustom()
{
    vyra::EventCenter::defaultCenter().removeObserver(this);
    for (auto& button : { m_signInButton, m_cancelButton }) {
        if (!button)
            continue;
        // The client keeps its buttons, and one may have been disabled by checkFields or
        // disableControls, so it is handed back enabled.
        button->setEnabled(true);
        button->removeTarget(m_actionTarget.get(), vyra::ControlEvents::kAllEvents);
    }
    for (auto& item : { m_signInBarButton, m_cancelBarButton }) {
        if (item)
            item->setAction({});
    }
    // Asks only for a view that already exists, so that destruction does not load one.
    if (auto root = viewIfLoaded())
        root->removeFromSuperview();
}

void ZRMSignInDialogCustom::setSignInButton(std::shared_ptr<vyra::Button> button)
{
    // Setting the same button again must not attach the three handlers a second time.
    if (button == m_signInButton)
        return;
    // Removes by this dialog's target, which leaves the client's own handlers in place.
    if (m_signInButton)
        m_signInButton->removeTarget(m_actionTarget.get(), kSignInEvents);
    m_signInButton = std::move(button);
    if (m_signInButton) {
        auto weakSelf = weakAs<ZRMSignInDialogCustom>();
        // Turns a method of the base class into a control handler. onSignIn is virtual, so the
        // call through the pointer still lands in this class's override, and the handler does
        // nothing once the dialog is gone.
        auto run = [weakSelf](void (ZRMSignInDialog::*action)(vyra::Object*)) {
            return [weakSelf, action](vyra::Control& sender) {
                if (auto self = weakSelf.lock())
                    ((*self).*action)(&sender);
            };
        };
        m_signInButton->addTarget(m_actionTarget, run(&ZRMSignInDialog::onSignIn), vyra::ControlEvents::kTouchUpInside);
        m_signInButton->addTarget(
            m_actionTarget, run(&ZRMSignInDialog::onSignInTouchDown), vyra::ControlEvents::kTouchDown);
        m_signInButton->addTarget(
            m_actionTarget, run(&ZRMSignInDialog::onSignInTouchUpOutside), vyra::ControlEvents::kTouchUpOutside);
    }
    // Gives the new button the state that the current texts call for, without waiting for the next
    // edit.
    checkFields();
}

void ZRMSignInDialogCustom::setCancelButton(std::shared_ptr<vyra::Button> button)
{
    if (button == m_cancelButton)
        return;
    if (m_cancelButton)
        m_cancelButton->removeTarget(m_actionTarget.get(), vyra::ControlEvents::kTouchUpInside);
    m_cancelButton = std::move(button);
    if (!m_cancelButton)
        return;
    auto weakSelf = weakAs<ZRMSignInDialogCustom>();
    m_cancelButton->addTarget(
        m_actionTarget,
        [weakSelf](vyra::Control& sender) {
            if (auto self = weakSelf.lock())
                self->onSignInCancel(&sender);
        },
        vyra::ControlEvents::kTouchUpInside);
}

void ZRMSignInDialogCustom::setSignInBarButton(std::shared_ptr<vyra::BarButtonItem> item)
{
    if (item == m_signInBarButton)
        return;
    // A bar item's action is replaced as a whole, so an empty one detaches this dialog.
    if (m_signInBarButton)
        m_signInBarButton->setAction({});
    m_signInBarButton = std::move(item);
    if (m_signInBarButton) {
        auto weakSelf = weakAs<ZRMSignInDialogCustom>();
        m_signInBarButton->setAction(
            [weakSelf](vyra::BarButtonItem& sender) {
                if (auto self = weakSelf.lock())
                    self->onSignIn(static_cast<vyra::Object*>(&sender));
            },
            m_actionTarget);
    }
    checkFields();
}

void ZRMSignInDialogCustom::setCancelBarButton(std::shared_ptr<vyra::BarButtonItem> item)
{
    if (item == m_cancelBarButton)
        return;
    if (m_cancelBarButton)
        m_cancelBarButton->setAction({});
    m_cancelBarButton = std::move(item);
    if (!m_cancelBarButton)
        return;
    auto weakSelf = weakAs<ZRMSignInDialogCustom>();
    m_cancelBarButton->setAction(
        [weakSelf](vyra::BarButtonItem& sender) {
            if (auto self = weakSelf.lock())
                self->onSignInCancel(&sender);
        },
        m_actionTarget);
}

void ZRMSignInDialogCustom::showWithParentViewControllerAnimated(
    const std::shared_ptr<vyra::ViewController>& parent, bool)
{
    // The animation flag is ignored, and without a parent nothing is shown.
    if (parent)
        parent->view()->addSubview(view());
}

void ZRMSignInDialogCustom::hideWithParentViewControllerAnimated(const std::shared_ptr<vyra::ViewController>&, bool)
{
    view()->removeFromSuperview();
}

void ZRMSignInDialogCustom::loadView()
{
    auto table = widget()->table();
    setView(table);
    auto account = widget()->accountField();
    auto userName = requestedUserName();
    // The tracking keeps the difference between no requested name and an empty one, which the
    // field's text below cannot express.
    widget()->editTracking().accountNameText = userName;
    account->setText(userName.value_or(""));
    // Without a request the user name is open to editing.
    bool editable = !m_request || m_request->userNameFieldEditable();
    account->setUserInteractionEnabled(editable);
    if (!editable)
        account->setAccessibilityEnabled(false);
    account->setKeyboardType(vyra::KeyboardType::EmailAddress);
    auto weakSelf = weakAs<ZRMSignInDialogCustom>();
    auto check = [weakSelf](const auto&) {
        if (auto self = weakSelf.lock())
            self->checkFields();
    };
    auto& center = vyra::EventCenter::defaultCenter();
    // Each observer is tied to one field, so typing in other text fields of the client's screen
    // does not trigger the check.
    center.addObserver(
        shared_from_this(), vyra::kTextFieldTextDidChangeNotification, check, widget()->passwordField().get());
    center.addObserver(shared_from_this(), vyra::kTextFieldTextDidChangeNotification, check, account.get());
}

bool ZRMSignInDialogCustom::shouldSignIn()
{
    // Reads the widget's fields, since this dialog does not build the account and password fields
    // that the base version tests.
    return !widget()->passwordField()->text().empty() && !widget()->accountField()->text().empty();
}

void ZRMSignInDialogCustom::checkFields()
{
    widget()->checkTextFields();
    bool allowed = shouldSignIn();
    if (m_signInButton)
        m_signInButton->setEnabled(allowed);
    if (m_signInBarButton)
        m_signInBarButton->setEnabled(allowed);
}

void ZRMSignInDialogCustom::disableControls(bool disable)
{
    controlsWillChangeState(disable);
    ZRMSignInDialog::disableControls(disable);
    if (m_signInBarButton)
        m_signInBarButton->setEnabled(!disable);
    if (m_cancelBarButton)
        m_cancelBarButton->setEnabled(!disable);
    if (m_signInButton)
        m_signInButton->setEnabled(!disable);
    if (m_cancelButton)
        m_cancelButton->setEnabled(!disable);
    // The lines above enable everything without looking at the texts. With an empty password the
    // sign-in controls are thus enabled first and disabled again here, while the cancel controls
    // stay enabled.
    if (!disable)
        checkFields();
    controlsDidChangeState(disable);
}

void ZRMSignInDialogCustom::onSignIn(vyra::Object* sender)
{
    // Repeats the test because the widget can ask to sign in without going through the client's
    // controls.
    if (shouldSignIn())
        ZRMSignInDialog::onSignIn(sender);
}
