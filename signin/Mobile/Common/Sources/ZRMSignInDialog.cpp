/*
 * Runs the part of signing in that the concrete dialogs share. Touch-down on a sign-in control
 * disables the controls; the release enables them again, writes the tidied user name into the
 * request and passes the password to the engine through the delegate. Disabling, enabling,
 * appearing and disappearing move one state value, which decides whether the engine gets a will or
 * did notice. The engine is held weakly and locked for each call, so without one nothing is sent.
 */
#include "signin/Mobile/Common/Sources/ZRMSignInDialog.h"

#include "platform/runtime/EventCenter.h"
#include "platform/ui/UndoManager.h"

#include <algorithm>
#include <cctype>

namespace {

// Setting a field's text can raise a text-change notice that would check the fields again.
bool s_checkingTextFields = false;

// Drops spaces and tabs at both ends only: " User@Mail\t" gives begin 1 and end 10, so
// "user@mail". Text of nothing but blanks ends with begin equal to end and yields an empty string.
std::string trimmedLowercased(const std::string& text)
{
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    std::string out = text.substr(begin, end - begin);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 127 can be as plain char.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

}

ZRMSignInDialog::~ZRMSignInDialog()
{
    vyra::EventCenter::defaultCenter().removeObserver(this);
    m_tracking.clear();
    // The fields are shared and can outlive the dialog, so their link back to it is cut here.
    if (m_accountNameField)
        m_accountNameField->setDelegate({});
    if (m_passwordField)
        m_passwordField->setDelegate({});
}

void ZRMSignInDialog::showWithParentViewControllerAnimated(
    const std::shared_ptr<vyra::ViewController>& parent, bool animated)
{
    ZRMDialog::showWithParentViewControllerAnimated(parent, animated);
}

void ZRMSignInDialog::hideWithParentViewControllerAnimated(
    const std::shared_ptr<vyra::ViewController>& parent, bool animated)
{
    ZRMDialog::hideWithParentViewControllerAnimated(parent, animated);
}

std::shared_ptr<ZRMSignInWidget> ZRMSignInDialog::widget()
{
    if (!m_widget) {
        m_widget = ZRMSignInWidget::widget();
        m_widget->setDelegate(weakAs<ZRMSignInWidgetDelegate>());
    }
    return m_widget;
}

std::string ZRMSignInDialog::passwordString()
{
    return widget()->passwordField()->text();
}

std::string ZRMSignInDialog::userNameString()
{
    return widget()->accountField()->text();
}

std::optional<std::string> ZRMSignInDialog::requestedUserName() const
{
    return m_request ? m_request->userName() : std::nullopt;
}

bool ZRMSignInDialog::shouldSignIn()
{
    if (!m_passwordField || m_passwordField->text().empty())
        return false;
    // A missing account field does not block signing in, while a missing password field does.
    return !m_accountNameField || !m_accountNameField->text().empty();
}

void ZRMSignInDialog::disableControls(bool disable)
{
    widget()->disableControls(disable);
}

void ZRMSignInDialog::controlsWillChangeState(bool disabling)
{
    int target = disabling ? kSignInDialogStateBecomingDisabled : kSignInDialogStateBecomingEnabled;
    // A full round goes Enabled, BecomingDisabled, Disabled. A repeated call, or one whose end
    // state is already reached, returns early, so the engine does not get the same notice twice in
    // a row.
    if (m_signInDialogState == target)
        return;
    if (m_signInDialogState == (disabling ? kSignInDialogStateDisabled : kSignInDialogStateEnabled))
        return;
    if (auto engine = m_delegate.lock()) {
        if (disabling)
            engine->signInDialogWillBecomeDisabled();
        else
            engine->signInDialogWillBecomeEnabled();
    }
    m_signInDialogState = target;
}

void ZRMSignInDialog::controlsDidChangeState(bool disabled)
{
    int target = disabled ? kSignInDialogStateDisabled : kSignInDialogStateEnabled;
    if (m_signInDialogState == target)
        return;
    if (auto engine = m_delegate.lock()) {
        if (disabled)
            engine->signInDialogDidBecomeDisabled();
        else
            engine->signInDialogDidBecomeEnabled();
    }
    // Written after the notice, so signInDialogState() still gives the old value inside the
    // engine's callback.
    m_signInDialogState = target;
}

void ZRMSignInDialog::viewWillAppear(bool animated)
{
    controlsWillChangeState(false);
    ZRMDialog::viewWillAppear(animated);
}

void ZRMSignInDialog::viewDidAppear(bool animated)
{
    ZRMDialog::viewDidAppear(animated);
    controlsDidChangeState(false);
}

void ZRMSignInDialog::viewWillDisappear(bool animated)
{
    controlsWillChangeState(true);
    ZRMDialog::viewWillDisappear(animated);
    // Both notices go out here, so the engine hears of the disabled state before the view has
    // gone.
    controlsDidChangeState(true);
}

void ZRMSignInDialog::onSignIn(vyra::Object*)
{
    // Undoes the disabling of the touch-down.
    disableControls(false);
    // The name must be in the request before the engine is called, as the call itself carries only
    // the password.
    if (m_request)
        m_request->setUserName(trimmedLowercased(userNameString()));
    if (auto engine = m_delegate.lock())
        engine->onSignInWithPassword(*this, passwordString());
}

void ZRMSignInDialog::onSignInTouchDown(vyra::Object*)
{
    disableControls(true);
}

void ZRMSignInDialog::onSignInTouchUpOutside(vyra::Object*)
{
    disableControls(false);
}

void ZRMSignInDialog::onSignInCancel(vyra::Object*)
{
    if (auto engine = m_delegate.lock())
        engine->onSignInCancel(*this);
}

void ZRMSignInDialog::onOmbrid(vyra::Object*)
{
    if (auto engine = m_delegate.lock())
        engine->onOmbrid(*this);
}

void ZRMSignInDialog::onSignIn(ZRMSignInWidget& widget)
{
    // Goes through the virtual overload, so a subclass's own check of the fields also covers
    // requests from the widget.
    onSignIn(static_cast<vyra::Object*>(&widget));
}

void ZRMSignInDialog::onOmbrid(ZRMSignInWidget& widget)
{
    onOmbrid(static_cast<vyra::Object*>(&widget));
}

void ZRMSignInDialog::checkTextFields()
{
    // The flag is shared by all dialogs, so a check running in one also holds off a nested check
    // in another.
    if (s_checkingTextFields)
        return;
    s_checkingTextFields = true;
    m_tracking.checkTextFields(m_accountNameField.get(), m_passwordField.get());
    s_checkingTextFields = false;
}

void ZRMSignInDialog::undoManagerDidUndo()
{
    m_tracking.undo(m_accountNameField.get(), m_passwordField.get());
}

void ZRMSignInDialog::undoManagerDidRedo()
{
    m_tracking.redo(m_accountNameField.get(), m_passwordField.get());
}

void ZRMSignInDialog::observeUndoNotices()
{
    ZRMFieldEditTracking::observeUndoNoticesOf(sharedAs<ZRMSignInDialog>());
}
