#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

class AlertController;
class Button;
class Label;
class TextField;

enum class AlertActionStyle { Default, Cancel, Destructive };
enum class AlertControllerStyle { ActionSheet, Alert };
enum class PopoverArrowDirection { Up, Down };

// One button of an alert. The handler runs once the alert has been dismissed.
class AlertAction : public Object {
public:
    using Handler = std::function<void(AlertAction&)>;

    AlertAction(std::string title, AlertActionStyle style, Handler handler = {});
    static std::shared_ptr<AlertAction> create(std::string title, AlertActionStyle style, Handler handler = {})
    {
        return std::make_shared<AlertAction>(std::move(title), style, std::move(handler));
    }
    std::string className() const override { return "AlertAction"; }

    const std::string& title() const { return m_title; }
    AlertActionStyle style() const { return m_style; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    const Handler& handler() const { return m_handler; }

    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }

private:
    std::string m_title;
    AlertActionStyle m_style;
    bool m_enabled = true;
    Handler m_handler;
    std::function<void()> m_changeHandler;
};

using AlertActionPtr = std::shared_ptr<AlertAction>;

// An alert or action sheet presented modally over the current screen (the presenter stays visible).
// Choosing an action dismisses the alert and then runs the action's handler. A second cancel action is
// refused (logged): an alert has at most one.
class AlertController : public ViewController {
public:
    AlertController(std::string title, std::string message, AlertControllerStyle style);
    static std::shared_ptr<AlertController> create(
        std::string title, std::string message, AlertControllerStyle style = AlertControllerStyle::Alert)
    {
        return std::make_shared<AlertController>(std::move(title), std::move(message), style);
    }
    std::string className() const override { return "AlertController"; }

    // An action's title shrinks to this part of its size to fit its button, keeping this margin at each end;
    // two actions that cannot both fit their half of the alert are stacked.
    static constexpr double kActionTitleMinimumScaleFactor = 0.75;
    static constexpr double kActionTitleMargin = 8;

    void setTitle(std::string title) override;
    const std::string& message() const { return m_message; }
    void setMessage(std::string message);
    AlertControllerStyle preferredStyle() const { return m_style; }

    // False when refused (a second cancel action).
    bool addAction(const AlertActionPtr& action);
    const std::vector<AlertActionPtr>& actions() const { return m_actions; }
    AlertActionPtr preferredAction() const { return m_preferredAction; }
    void setPreferredAction(const AlertActionPtr& action) { m_preferredAction = action; }
    // Alerts only.
    void addTextFieldWithConfigurationHandler(std::function<void(TextField&)> configuration = {});
    // Shows a field its owner made and keeps (the older alert's own fields), in the alert's field look.
    void addTextField(const std::shared_ptr<TextField>& field);
    const std::vector<std::shared_ptr<TextField>>& textFields() const { return m_textFields; }

    // On a tablet an action sheet given a source shows as a popover (the popover presentation style): a box of
    // kPopoverWidth beside `rect` of `view` (in the view's bounds), its arrow pointing at the rectangle, in place
    // of a sheet along the screen's bottom. On a phone the sheet stays a sheet.
    static constexpr double kPopoverWidth = 320;
    static constexpr double kPopoverArrowHeight = 13;
    void setPopoverSource(
        const std::shared_ptr<View>& view, const Rect& rect, PopoverArrowDirection arrow = PopoverArrowDirection::Up);
    bool showsAsPopover() const;
    PopoverArrowDirection popoverArrowDirection() const { return m_popoverArrow; }

    // Actions in the order shown: in an alert with two actions the cancel action comes first; otherwise
    // the cancel action comes last.
    std::vector<AlertActionPtr> displayedActions() const;
    // What tapping an action's button does (ignored for a disabled action or one of another alert).
    void chooseAction(const AlertActionPtr& action);
    // The action titled so, or null.
    AlertActionPtr actionWithTitle(const std::string& title) const;

    void loadView() override;
    void viewWillLayoutSubviews() override;
    void viewDidAppear(bool animated) override;

    // The alert's box (laid out once on first use) and its buttons in display order. Once its owner keeps the
    // box's geometry, layout passes leave the box and everything in it where the owner put them.
    std::shared_ptr<View> panel();
    const std::vector<std::shared_ptr<Button>>& buttonViews() const { return m_buttons; }
    // Once kept, a rebuild (a new title, an action enabled) puts the new views where the old ones were.
    void setKeepsPanelGeometry(bool keeps) { m_keepsPanelGeometry = keeps; }
    // The older alert's look: a dark box 284 points wide with white texts, as its own fields expect.
    void setOlderLook(bool older);
    bool hasOlderLook() const { return m_olderLook; }
    // A view of the owner's inside the box, kept there when the box is rebuilt.
    void addPanelSubview(const std::shared_ptr<View>& view);
    const std::vector<std::shared_ptr<View>>& ownerPanelSubviews() const { return m_ownerViews; }
    // The object this alert shows for (the older alert), kept alive by the alert while its owner wants it; the
    // owner refers back to the alert weakly.
    void setOwner(std::shared_ptr<Object> owner) { m_owner = std::move(owner); }

private:
    void rebuild();
    void layoutPanel();

    std::string m_message;
    AlertControllerStyle m_style;
    std::vector<AlertActionPtr> m_actions;
    AlertActionPtr m_preferredAction;
    std::vector<std::shared_ptr<TextField>> m_textFields;
    std::shared_ptr<View> m_panel;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<Label> m_messageLabel;
    std::vector<std::shared_ptr<Button>> m_buttons;
    bool m_choosing = false;
    bool m_keepsPanelGeometry = false;
    bool m_panelLaidOut = false;
    bool m_olderLook = false;
    std::vector<std::shared_ptr<View>> m_ownerViews;
    std::shared_ptr<Object> m_owner;
    std::weak_ptr<View> m_popoverView;
    Rect m_popoverRect;
    PopoverArrowDirection m_popoverArrow = PopoverArrowDirection::Up;
};

using AlertControllerPtr = std::shared_ptr<AlertController>;

}
