/*
 * Builds a modal alert or action sheet out of a dimmed backdrop and one panel holding labels, text
 * fields, owner views and buttons. Changes to the title, message, look, fields or actions go
 * through rebuild(), which recreates the labels and buttons and asks for layout; layoutPanel()
 * then measures and places everything. Before the view is loaded rebuild() does nothing, and
 * loadView() calls it once the panel exists. A tap goes through chooseAction(), which dismisses
 * first and runs the handler afterwards. Callbacks refer back to the controller weakly, since it
 * owns the objects that hold them.
 */
#include "platform/ui/AlertController.h"

#include "platform/ui/Device.h"

#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

namespace vyra {

namespace {

// The dimmed backdrop and panel of an alert; describes the alert on the screen.
class AlertPanelView : public View {
public:
    explicit AlertPanelView(std::weak_ptr<AlertController> controller)
        : m_controller(std::move(controller))
    {
        setBackgroundColor(Color::white(0.97));
        setClipsToBounds(true);
    }
    std::string className() const override { return "AlertPanel"; }
    std::string screenTextLine() const override
    {
        // The panel belongs to the controller, so it points back weakly. If it outlives the
        // controller, it describes itself with an empty text.
        auto controller = m_controller.lock();
        if (!controller)
            return {};
        std::string line = controller->preferredStyle() == AlertControllerStyle::Alert ? "Alert" : "ActionSheet";
        if (!controller->title().empty())
            line += " " + ScreenTextWriter::quoted(controller->title());
        if (!controller->message().empty())
            line += " message " + ScreenTextWriter::quoted(controller->message());
        return line;
    }
    void writeScreenText(ScreenTextWriter& writer, const Rect& visibleInWindow) const override
    {
        auto controller = m_controller.lock();
        if (!controller)
            return;
        // The title and message are already in this line, so the labels are not written again.
        // Fields and owner views write themselves, while buttons are replaced by one line per
        // action, in display order, carrying its style and state.
        writer.line(*this, screenTextLine());
        writer.indent();
        for (auto& field : controller->textFields())
            field->writeScreenText(writer, visibleInWindow);
        for (auto& view : controller->ownerPanelSubviews())
            view->writeScreenText(writer, visibleInWindow);
        for (auto& action : controller->displayedActions()) {
            std::string line = "Action " + ScreenTextWriter::quoted(action->title());
            if (action->style() == AlertActionStyle::Cancel)
                line += " (cancel)";
            else if (action->style() == AlertActionStyle::Destructive)
                line += " (destructive)";
            if (!action->isEnabled())
                line += " (disabled)";
            if (action == controller->preferredAction())
                line += " (preferred)";
            writer.line(*this, line);
        }
        writer.outdent();
    }

private:
    std::weak_ptr<AlertController> m_controller;
};

}

AlertAction::AlertAction(std::string title, AlertActionStyle style, Handler handler)
    : m_title(std::move(title))
    , m_style(style)
    , m_handler(std::move(handler))
{
}

void AlertAction::setEnabled(bool enabled)
{
    // Setting the same value again must not reach the change handler, because the alert answers
    // each call by recreating all its labels and buttons.
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (m_changeHandler)
        m_changeHandler();
}

AlertController::AlertController(std::string title, std::string message, AlertControllerStyle style)
    : m_message(std::move(message))
    , m_style(style)
{
    // Calling the base setter directly skips rebuild(), which has no panel to fill yet.
    ViewController::setTitle(std::move(title));
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
}

void AlertController::setTitle(std::string title)
{
    ViewController::setTitle(std::move(title));
    rebuild();
}

void AlertController::setMessage(std::string message)
{
    m_message = std::move(message);
    rebuild();
}

bool AlertController::addAction(const AlertActionPtr& action)
{
    if (!action)
        return false;
    // The existing actions are searched only when the new one is a cancel action. A refused action
    // is left untouched: it gets no change handler and no rebuild follows.
    if (action->style() == AlertActionStyle::Cancel) {
        for (auto& a : m_actions) {
            if (a->style() == AlertActionStyle::Cancel) {
                SystemConsoleLog::logf(LogLevel::Error, "ui",
                    "An alert can have only one cancel action; \"%s\" is not added", action->title().c_str());
                return false;
            }
        }
    }
    m_actions.push_back(action);
    // shared_from_this() needs a shared_ptr to own this controller already, so actions can only be
    // added after construction. The weak capture avoids a cycle, as the controller holds the
    // action and the action holds this handler.
    std::weak_ptr<AlertController> weak = std::static_pointer_cast<AlertController>(shared_from_this());
    action->setChangeHandler([weak] {
        if (auto self = weak.lock())
            self->rebuild();
    });
    rebuild();
    return true;
}

void AlertController::addTextFieldWithConfigurationHandler(std::function<void(TextField&)> configuration)
{
    if (m_style != AlertControllerStyle::Alert) {
        SystemConsoleLog::log(LogLevel::Error, "ui", "Text fields can only be added to an alert");
        return;
    }
    auto field = std::make_shared<TextField>();
    field->setFont(Font::systemFont(13));
    // The configuration runs before addTextField(), which then sets the frame and border style;
    // values the caller gave those two are overwritten.
    if (configuration)
        configuration(*field);
    addTextField(field);
}

void AlertController::addTextField(const std::shared_ptr<TextField>& field)
{
    if (m_style != AlertControllerStyle::Alert) {
        SystemConsoleLog::log(LogLevel::Error, "ui", "Text fields can only be added to an alert");
        return;
    }
    field->setFrame(Rect(0, 0, 240, 28));
    field->setBorderStyle(TextBorderStyle::Line);
    m_textFields.push_back(field);
    rebuild();
}

std::vector<AlertActionPtr> AlertController::displayedActions() const
{
    std::vector<AlertActionPtr> shown;
    AlertActionPtr cancel;
    for (auto& a : m_actions) {
        if (a->style() == AlertActionStyle::Cancel)
            cancel = a;
        else
            shown.push_back(a);
    }
    if (!cancel)
        return shown;
    // The size counts the cancel action too, so this is the case of one cancel and one other. An
    // alert with Save, Cancel shows Cancel, Save; with Save, Cancel, Delete it shows Save, Delete,
    // Cancel. Action sheets take the other branch whatever the count.
    if (m_style == AlertControllerStyle::Alert && m_actions.size() == 2)
        shown.insert(shown.begin(), cancel);
    else
        shown.push_back(cancel);
    return shown;
}

AlertActionPtr AlertController::actionWithTitle(const std::string& title) const
{
    for (auto& a : m_actions)
        if (a->title() == title)
            return a;
    return nullptr;
}

void AlertController::chooseAction(const AlertActionPtr& action)
{
    // m_choosing stays set until the dismissal completes, so a second tap while the alert is going
    // away cannot run another handler.
    if (!action || !action->isEnabled() || m_choosing)
        return;
    if (std::find(m_actions.begin(), m_actions.end(), action) == m_actions.end())
        return;
    m_choosing = true;
    // Held weakly: the dismissal keeps this completion inside this controller until it ends.
    std::weak_ptr<AlertController> weak = std::static_pointer_cast<AlertController>(shared_from_this());
    // The action is captured strongly, so its handler can still run when the controller is gone by
    // then. The flag is cleared before the handler is called.
    dismissViewController(true, [weak, action] {
        if (auto self = weak.lock())
            self->m_choosing = false;
        if (action->handler())
            action->handler()(*action);
    });
}

void AlertController::loadView()
{
    auto backdrop = std::make_shared<View>(Screen::mainScreen().bounds());
    backdrop->setBackgroundColor(Color::black().withAlpha(0.4));
    backdrop->setOpaque(false);
    // The backdrop has to be the controller's view before rebuild() runs below, because rebuild()
    // asks viewIfLoaded() for the view that needs layout.
    setView(backdrop);
    m_panel = std::make_shared<AlertPanelView>(std::static_pointer_cast<AlertController>(shared_from_this()));
    backdrop->addSubview(m_panel);
    rebuild();
}

void AlertController::setOlderLook(bool older)
{
    m_olderLook = older;
    rebuild();
}

void AlertController::rebuild()
{
    // The panel exists only after loadView(). Until then the setters just store their values, and
    // the first rebuild picks them up.
    if (!m_panel)
        return;
    // With the owner's geometry kept no layout pass places the new views: they take the old ones' frames.
    bool keepFrames = m_keepsPanelGeometry && m_panelLaidOut;
    std::optional<Rect> titleFrame, messageFrame;
    std::vector<Rect> buttonFrames;
    if (keepFrames) {
        titleFrame = m_titleLabel ? std::optional<Rect>(m_titleLabel->frame()) : std::nullopt;
        messageFrame = m_messageLabel ? std::optional<Rect>(m_messageLabel->frame()) : std::nullopt;
        // The frames are saved in display order before the old buttons are dropped, and are handed
        // out by index further down.
        for (auto& button : m_buttons)
            buttonFrames.push_back(button->frame());
    }
    // The loop runs over a copy because removeFromSuperview() changes the panel's own list. Text
    // fields and owner views are taken out as well; the same objects are added again below, so
    // typed text and the owner's state are not lost.
    for (auto& sub : std::vector<std::shared_ptr<View>>(m_panel->subviews()))
        sub->removeFromSuperview();
    m_buttons.clear();
    Color textColor = m_olderLook ? Color::whiteColor() : Color::black();
    m_panel->setBackgroundColor(m_olderLook ? Color::rgb255(24, 44, 92).withAlpha(0.94) : Color::white(0.97));
    m_titleLabel = std::make_shared<Label>();
    m_titleLabel->setTextColor(textColor);
    m_titleLabel->setFont(
        m_olderLook ? Font::systemFont(16, Font::Weight::Bold) : Font::systemFont(17, Font::Weight::Semibold));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setText(title());
    m_panel->addSubview(m_titleLabel);
    m_messageLabel = std::make_shared<Label>();
    m_messageLabel->setTextColor(textColor);
    m_messageLabel->setFont(Font::systemFont(13));
    m_messageLabel->setTextAlignment(TextAlignment::Center);
    m_messageLabel->setNumberOfLines(0);
    m_messageLabel->setText(m_message);
    m_panel->addSubview(m_messageLabel);
    for (auto& field : m_textFields) {
        // Dark text on the older box's dark blue would not read: its input fields are white.
        if (m_olderLook)
            field->setBackgroundColor(Color::whiteColor());
        m_panel->addSubview(field);
    }
    for (auto& view : m_ownerViews)
        m_panel->addSubview(view);
    std::weak_ptr<AlertController> weak = std::static_pointer_cast<AlertController>(shared_from_this());
    for (auto& action : displayedActions()) {
        auto button = std::make_shared<Button>(ButtonType::System);
        button->setTitle(action->title());
        button->setEnabled(action->isEnabled());
        if (action->style() == AlertActionStyle::Destructive)
            button->setTitleColor(Color::rgb255(255, 59, 48));
        else if (m_olderLook)
            button->setTitleColor(Color::whiteColor());
        if (action->style() == AlertActionStyle::Cancel || action == m_preferredAction)
            button->titleLabel()->setFont(Font::systemFont(17, Font::Weight::Semibold));
        // The button's closure holds both the controller and the action weakly. The controller
        // owns the button, so a strong capture would keep the alert alive through its own button.
        std::weak_ptr<AlertAction> weakAction = action;
        button->addAction(
            [weak, weakAction](Control&) {
                auto self = weak.lock();
                auto action = weakAction.lock();
                if (self && action)
                    self->chooseAction(action);
            },
            ControlEvents::kTouchUpInside);
        // m_buttons.size() is the index of the button being made, since it is appended only
        // afterwards. The first new button therefore takes the first saved frame.
        if (keepFrames && m_buttons.size() < buttonFrames.size())
            button->setFrame(buttonFrames[m_buttons.size()]);
        m_buttons.push_back(button);
        m_panel->addSubview(button);
    }
    if (titleFrame) {
        // The title keeps its place and width; its height follows its text.
        Size fitted = m_titleLabel->sizeThatFits({ titleFrame->width(), 0 });
        m_titleLabel->setFrame({ titleFrame->x(), titleFrame->y(), titleFrame->width(), fitted.height });
    }
    if (messageFrame)
        m_messageLabel->setFrame(*messageFrame);
    // The new labels and buttons get their places in the next layout pass, through
    // viewWillLayoutSubviews(), unless the owner keeps the geometry.
    if (auto v = viewIfLoaded())
        v->setNeedsLayout();
}

std::shared_ptr<View> AlertController::panel()
{
    loadViewIfNeeded();
    // Laying out here lets an owner read or change frames before the first layout pass of the
    // screen. Later calls return the box as it stands.
    if (!m_panelLaidOut)
        layoutPanel();
    return m_panel;
}

void AlertController::addPanelSubview(const std::shared_ptr<View>& view)
{
    if (!view)
        return;
    // The view is recorded even when the panel does not exist yet; rebuild() adds the recorded
    // views each time it fills the panel.
    m_ownerViews.push_back(view);
    if (m_panel)
        m_panel->addSubview(view);
}

void AlertController::setPopoverSource(const std::shared_ptr<View>& view, const Rect& rect, PopoverArrowDirection arrow)
{
    m_popoverView = view;
    m_popoverRect = rect;
    m_popoverArrow = arrow;
    // The presentation style depends on the source just stored, so it is worked out after the
    // assignments. A null view leaves an expired reference and brings back the full-screen style.
    setModalPresentationStyle(
        showsAsPopover() ? ModalPresentationStyle::Popover : ModalPresentationStyle::OverFullScreen);
    if (auto v = viewIfLoaded())
        v->setNeedsLayout();
}

bool AlertController::showsAsPopover() const
{
    // The source view is held weakly, so once it is gone the sheet is laid out along the bottom
    // again.
    return m_style == AlertControllerStyle::ActionSheet && !m_popoverView.expired()
        && Device::currentDevice()->kind() == DeviceKind::Tablet;
}

void AlertController::viewWillLayoutSubviews()
{
    // Both flags are needed: an owner may ask to keep the geometry before there is any, and the
    // first layout must still take place.
    if (m_keepsPanelGeometry && m_panelLaidOut)
        return;
    layoutPanel();
}

void AlertController::layoutPanel()
{
    auto backdrop = viewIfLoaded();
    if (!backdrop || !m_panel)
        return;
    // y runs down the panel and ends as its height. In the default look the width is 270 and the
    // inner width 238; a title 20 high and a message 16 high put the message at 44 and the buttons
    // at 76, and one row of buttons makes the box 120 high.
    m_panelLaidOut = true;
    Rect b = backdrop->bounds();
    bool sheet = m_style == AlertControllerStyle::ActionSheet;
    bool popover = showsAsPopover();
    double width = popover ? std::min(kPopoverWidth, b.width() - 20)
        : sheet            ? b.width() - 20
                           : (m_olderLook ? 284 : 270);
    // The older box keeps 12-point margins, which its owner's own fields (12 points in) line up with.
    double margin = m_olderLook ? 12 : 16;
    double inner = width - 2 * margin;
    double y = 20;
    Size t = m_titleLabel->sizeThatFits({ inner, 0 });
    m_titleLabel->setFrame({ margin, y, inner, t.height });
    // The 4-point gap belongs to the title, so a title without height leaves none above the
    // message.
    y += t.height + (t.height > 0 ? 4 : 0);
    Size m = m_messageLabel->sizeThatFits({ inner, 0 });
    m_messageLabel->setFrame({ margin, y, inner, m.height });
    y += m.height + 16;
    for (auto& field : m_textFields) {
        field->setFrame({ margin, y, inner, 28 });
        // Each field takes its 28 points of height and an 8-point gap.
        y += 36;
    }
    // Two actions share a row while both titles fit their half, shrunk if need be; otherwise they stack.
    for (auto& button : m_buttons) {
        button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
        button->titleLabel()->setMinimumScaleFactor(kActionTitleMinimumScaleFactor);
    }
    auto fitsIn = [](const std::shared_ptr<Button>& button, double room) {
        // The title is measured at full size and scaled to the smallest size allowed. Half of a
        // 270-point box is 135, less two margins of 8 leaves 119, so a title up to about 158
        // points wide still fits.
        return button->titleLabel()->sizeThatFits({}).width * kActionTitleMinimumScaleFactor
            <= room - 2 * kActionTitleMargin;
    };
    // Both titles must fit their half; one that is too long stacks the pair. Sheets always stack.
    bool sideBySide = !sheet && m_buttons.size() == 2
        && std::all_of(m_buttons.begin(), m_buttons.end(), [&](auto& button) { return fitsIn(button, width / 2); });
    if (sideBySide) {
        for (auto& button : m_buttons)
            button->setContentEdgeInsets({ 0, kActionTitleMargin, 0, kActionTitleMargin });
        m_buttons[0]->setFrame({ 0, y, width / 2, 44 });
        m_buttons[1]->setFrame({ width / 2, y, width / 2, 44 });
        y += 44;
    } else {
        for (auto& button : m_buttons) {
            button->setFrame({ 0, y, width, 44 });
            button->setContentEdgeInsets({ 0, kActionTitleMargin, 0, kActionTitleMargin });
            y += 44;
        }
    }
    double x = std::floor((b.width() - width) / 2);
    // A sheet ends 10 points above the bottom edge, while an alert is centred and rounded down to
    // whole points.
    double top = sheet ? b.height() - y - 10 : std::floor((b.height() - y) / 2);
    if (auto source = popover ? m_popoverView.lock() : nullptr) {
        // Beside the source, centred on it as far as the screen's edges allow.
        Rect at = source->convertRectToView(m_popoverRect, backdrop.get());
        // On a 768-point screen a 320-point box for a source centred at 720 would start at 560 and
        // is held at 768 - 320 - 10 = 438. The inner max keeps the upper limit from falling below
        // 10, as std::clamp requires ordered limits.
        x = std::clamp(std::floor(at.x() + at.width() / 2 - width / 2), 10.0, std::max(10.0, b.width() - width - 10));
        // An arrow pointing up puts the box below the source, and one pointing down puts it above,
        // with room for the arrow between them.
        top = m_popoverArrow == PopoverArrowDirection::Up ? at.y() + at.height() + kPopoverArrowHeight
                                                          : at.y() - kPopoverArrowHeight - y;
    }
    m_panel->setFrame({ x, top, width, y });
}

void AlertController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // Focus is taken only once the alert has appeared, and goes to the first field added.
    if (!m_textFields.empty())
        m_textFields.front()->becomeFirstResponder();
}

}
