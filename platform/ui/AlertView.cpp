/*
 * Offers a delegate-based alert on top of AlertController. The AlertView stores titles, buttons
 * and fields, and show() turns them into a controller with one action per button, so a button
 * index is also an action index. While shown, the controller owns the alert and the alert refers
 * to it weakly; dismiss() ends that ownership after the last delegate call. A shared list of shown
 * alerts lets a new one hide the one below it and bring it back on closing. Geometry calls act on
 * the controller's panel and have no effect without a controller.
 */
#include "platform/ui/AlertView.h"

#include "platform/runtime/EventCenter.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace vyra {

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
    std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : m_title(std::move(title))
    , m_message(std::move(message))
    , m_delegate(std::move(delegate))
{
    // The cancel button is added first and so gets index 0, with the others following from 1.
    // Without a cancel title the others start at 0.
    if (!cancelButtonTitle.empty())
        m_cancelButtonIndex = addButtonWithTitle(std::move(cancelButtonTitle));
    for (auto& t : otherButtonTitles)
        addButtonWithTitle(std::move(t));
}

namespace {

// The alerts on the screen, oldest first.
std::vector<std::weak_ptr<AlertView>>& shownAlerts()
{
    // One list serves all alerts. Its entries are weak, so being listed does not keep an alert
    // alive; show() and dismiss() clear out expired ones.
    static std::vector<std::weak_ptr<AlertView>> alerts;
    return alerts;
}

}

AlertView::~AlertView() = default;

void AlertView::setTitle(std::string title)
{
    m_title = std::move(title);
    if (auto controller = m_controller.lock())
        controller->setTitle(m_title);
}

void AlertView::setMessage(std::string message)
{
    m_message = std::move(message);
    if (auto controller = m_controller.lock())
        controller->setMessage(m_message);
}

void AlertView::setAlpha(double alpha)
{
    m_alpha = alpha;
    auto controller = m_controller.lock();
    // The view is not loaded just to set its alpha. The value is stored, and show() applies it
    // when it differs from 1.
    if (controller && controller->isViewLoaded())
        controller->view()->setAlpha(alpha);
}

std::shared_ptr<View> AlertView::ownedPanel() const
{
    auto controller = m_controller.lock();
    if (!controller)
        return nullptr;
    // panel() lays the box out if that has not happened yet; the flag then stops later layout
    // passes from undoing what the caller changes. The plain getters skip this method, so reading
    // a frame leaves automatic layout on.
    auto panel = controller->panel();
    controller->setKeepsPanelGeometry(true);
    return panel;
}

Rect AlertView::frame() const
{
    auto controller = m_controller.lock();
    auto panel = controller ? controller->panel() : nullptr;
    return panel ? panel->frame() : Rect {};
}

void AlertView::setFrame(const Rect& frame)
{
    if (auto panel = ownedPanel())
        panel->setFrame(frame);
}

Point AlertView::center() const
{
    return frame().center();
}

void AlertView::setCenter(Point center)
{
    if (auto panel = ownedPanel())
        panel->setCenter(center);
}

Rect AlertView::bounds() const
{
    auto controller = m_controller.lock();
    auto panel = controller ? controller->panel() : nullptr;
    return panel ? panel->bounds() : Rect {};
}

void AlertView::setBounds(const Rect& bounds)
{
    if (auto panel = ownedPanel())
        panel->setBounds(bounds);
}

std::vector<std::shared_ptr<Button>> AlertView::buttonViews() const
{
    // Handing out the buttons counts as taking over the geometry, since the caller may move them.
    // A rebuild makes new buttons, so pointers kept from an earlier call can be out of date.
    if (!ownedPanel())
        return {};
    return m_controller.lock()->buttonViews();
}

void AlertView::addSubview(const std::shared_ptr<View>& view)
{
    if (auto controller = m_controller.lock())
        controller->addPanelSubview(view);
}

void AlertView::setAlertViewStyle(AlertViewStyle style)
{
    m_style = style;
    // Each call starts with new fields, and text in the earlier ones is not carried over. For a
    // login the plain field has index 0 and the secure one index 1.
    m_textFields.clear();
    auto make = [&](bool secure) {
        auto field = std::make_shared<TextField>();
        field->setSecureTextEntry(secure);
        m_textFields.push_back(field);
    };
    switch (style) {
    case AlertViewStyle::Default:
        break;
    case AlertViewStyle::SecureTextInput:
        make(true);
        break;
    case AlertViewStyle::PlainTextInput:
        make(false);
        break;
    case AlertViewStyle::LoginAndPasswordInput:
        make(false);
        make(true);
        break;
    }
}

long AlertView::addButtonWithTitle(std::string title)
{
    m_buttons.push_back(std::move(title));
    return static_cast<long>(m_buttons.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(long index) const
{
    if (index < 0 || index >= numberOfButtons())
        return {};
    return m_buttons[static_cast<size_t>(index)];
}

long AlertView::firstOtherButtonIndex() const
{
    // With the cancel button at 0 of three the answer is 1; with it at 1 the answer is 0; with
    // only a cancel button it is -1.
    for (long i = 0; i < numberOfButtons(); ++i)
        if (i != m_cancelButtonIndex)
            return i;
    return -1;
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(size_t index) const
{
    return index < m_textFields.size() ? m_textFields[index] : nullptr;
}

void AlertView::show()
{
    if (m_visible)
        return;
    auto app = Application::shared();
    auto window = app ? app->keyWindow() : nullptr;
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) {
        SystemConsoleLog::logf(
            LogLevel::Error, "ui", "An alert \"%s\" cannot be shown without a key window", m_title.c_str());
        return;
    }
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    auto controller = AlertController::create(m_title, m_message);
    controller->setOlderLook(true);
    m_controller = controller;
    std::weak_ptr<AlertView> weak = self;
    for (long i = 0; i < numberOfButtons(); ++i) {
        auto style = i == m_cancelButtonIndex ? AlertActionStyle::Cancel : AlertActionStyle::Default;
        // The action's handler runs after the controller has dismissed itself for the tap, so no
        // further animation is asked for. The index is captured by value, and the alert weakly.
        auto action = AlertAction::create(m_buttons[static_cast<size_t>(i)], style, [weak, i](AlertAction&) {
            if (auto self = weak.lock())
                self->dismiss(i, false, true);
        });
        controller->addAction(action);
    }
    // Observations left from an earlier showing are dropped, so a field does not report twice.
    // Each new one is limited to its own field.
    m_fieldObservations.clear();
    for (auto& field : m_textFields) {
        controller->addTextField(field);
        m_fieldObservations.push_back(EventCenter::defaultCenter().observe(
            kTextFieldTextDidChangeNotification,
            [weak](const Notification&) {
                if (auto self = weak.lock())
                    self->updateFirstOtherButton();
            },
            field.get()));
    }
    // The controller is already set, so the delegate can change frames, texts or fields here. The
    // first other button is judged only afterwards, from what the delegate left behind.
    if (auto delegate = m_delegate.lock())
        delegate->willPresentAlertView(*this);
    updateFirstOtherButton();
    m_visible = true;
    // The presented controller keeps the alert while it is shown; the alert refers to it weakly.
    controller->setOwner(self);
    auto& shown = shownAlerts();
    // Expired entries go first, so that the last one left is the newest alert still alive.
    std::erase_if(shown, [](const std::weak_ptr<AlertView>& alert) { return alert.expired(); });
    if (!shown.empty()) {
        if (auto covered = shown.back().lock(); covered && covered->isVisible()) {
            m_covered = covered;
            // The alert below is only made transparent; it stays visible by its own flag, and
            // dismiss() of this one shows it again.
            covered->setAlpha(0);
        }
    }
    shown.push_back(self);
    if (m_alpha != 1)
        controller->view()->setAlpha(m_alpha);
    auto presenter = root->visibleDescendant();
    presenter->presentViewController(controller, true, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto delegate = self->m_delegate.lock())
            delegate->didPresentAlertView(*self);
    });
}

void AlertView::updateFirstOtherButton()
{
    auto delegate = m_delegate.lock();
    long index = firstOtherButtonIndex();
    auto controller = m_controller.lock();
    if (!controller || index < 0)
        return;
    // The actions were added in the buttons' order.
    const auto& actions = controller->actions();
    // Without a delegate the button is enabled. This runs on each text change, but setEnabled()
    // ignores an unchanged value, so the box is rebuilt only when the answer flips.
    if (static_cast<size_t>(index) < actions.size())
        actions[static_cast<size_t>(index)]->setEnabled(
            !delegate || delegate->alertViewShouldEnableFirstOtherButton(*this));
}

void AlertView::clickButtonAtIndex(long index)
{
    if (!m_visible)
        return;
    // The last argument is what sets this apart from dismissWithClickedButtonIndex(): a click is
    // reported to the delegate before the alert closes, a plain dismissal is not.
    dismiss(index, true, true);
}

void AlertView::dismissWithClickedButtonIndex(long index, bool animated)
{
    if (!m_visible)
        return;
    dismiss(index, animated, false);
}

void AlertView::dismiss(long index, bool animated, bool clicked)
{
    if (!m_visible)
        return;
    // A delegate may drop its last reference to the alert during these callbacks, so this one
    // keeps it alive to the end of the method.
    auto keep = std::static_pointer_cast<AlertView>(shared_from_this());
    auto delegate = m_delegate.lock();
    // The observations end before the delegate is told anything, so field changes made while
    // closing no longer ask it about the button.
    m_fieldObservations.clear();
    if (clicked && delegate)
        delegate->alertViewClickedButtonAtIndex(*this, index);
    // The delegate closed it meanwhile, with its own button index.
    if (!m_visible)
        return;
    if (delegate)
        delegate->alertViewWillDismissWithButtonIndex(*this, index);
    // From here on further dismiss calls return early, so the steps below run once for each
    // showing.
    m_visible = false;
    std::erase_if(shownAlerts(), [&](const std::weak_ptr<AlertView>& alert) {
        auto shown = alert.lock();
        return !shown || shown == keep;
    });
    if (auto covered = m_covered.lock(); covered && covered->isVisible())
        covered->setAlpha(1);
    m_covered.reset();
    auto controller = m_controller.lock();
    std::weak_ptr<AlertView> weak = keep;
    auto finished = [weak, index] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto delegate = self->m_delegate.lock())
            delegate->alertViewDidDismissWithButtonIndex(*self, index);
        // This comes last because it may release the last lasting reference to the alert; the
        // local self holds it until the closure returns.
        if (auto shown = self->m_controller.lock())
            shown->setOwner(nullptr);
    };
    // If the controller is no longer presented, the closing step runs at once, so the delegate
    // still hears of the dismissal and the ownership still ends.
    if (controller && controller->presentingViewController())
        controller->dismissViewController(animated, finished);
    else
        finished();
}

}
