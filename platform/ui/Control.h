#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <vector>

namespace vyra {

namespace ControlState {
inline constexpr unsigned kNormal = 0;
inline constexpr unsigned kHighlighted = 1 << 0;
inline constexpr unsigned kDisabled = 1 << 1;
inline constexpr unsigned kSelected = 1 << 2;
}

namespace ControlEvents {
inline constexpr unsigned kTouchDown = 1 << 0;
inline constexpr unsigned kTouchDownRepeat = 1 << 1;
inline constexpr unsigned kTouchDragInside = 1 << 2;
inline constexpr unsigned kTouchDragOutside = 1 << 3;
inline constexpr unsigned kTouchUpInside = 1 << 6;
inline constexpr unsigned kTouchUpOutside = 1 << 7;
inline constexpr unsigned kTouchCancel = 1 << 8;
inline constexpr unsigned kValueChanged = 1 << 12;
inline constexpr unsigned kPrimaryActionTriggered = 1 << 13;
inline constexpr unsigned kEditingDidBegin = 1 << 16;
inline constexpr unsigned kEditingChanged = 1 << 17;
inline constexpr unsigned kEditingDidEnd = 1 << 18;
inline constexpr unsigned kEditingDidEndOnExit = 1 << 19;
inline constexpr unsigned kAllTouchEvents = 0x0FFF;
inline constexpr unsigned kAllEditingEvents = 0x000F0000;
inline constexpr unsigned kAllEvents = 0xFFFFFFFF;
}

enum class ControlContentVerticalAlignment { Center, Top, Bottom, Fill };
enum class ControlContentHorizontalAlignment { Center, Left, Right, Fill };

// A view that turns touches into actions: target-action pairs per control event.
class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    using View::View;
    std::string className() const override { return "Control"; }

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    unsigned state() const;
    // Where content shorter than the control sits.
    ControlContentVerticalAlignment contentVerticalAlignment() const { return m_contentVerticalAlignment; }
    void setContentVerticalAlignment(ControlContentVerticalAlignment alignment)
    {
        m_contentVerticalAlignment = alignment;
        setNeedsDisplay();
    }
    ControlContentHorizontalAlignment contentHorizontalAlignment() const { return m_contentHorizontalAlignment; }
    void setContentHorizontalAlignment(ControlContentHorizontalAlignment alignment)
    {
        m_contentHorizontalAlignment = alignment;
        setNeedsLayout();
    }
    bool isTracking() const { return m_tracking; }

    // The action runs for the events while the target lives; a null target means "no target" (always runs).
    void addTarget(const std::shared_ptr<Object>& target, Action action, unsigned events);
    void addAction(Action action, unsigned events) { addTarget(nullptr, std::move(action), events); }
    // Removes the target's actions for the events (null target: every action for them).
    void removeTarget(const Object* target, unsigned events);
    size_t actionCount(unsigned events) const;
    void sendActionsForControlEvents(unsigned events);

    // Touch tracking: touch down highlights, up inside sends touch-up-inside (plus the primary action).
    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    void touchesCancelled(const TouchList& touches) override;
    // Subclasses react to a completed tap (toggle a switch, pick a segment) before the events are sent.
    virtual void tapEndedInside(Point) { }

    std::shared_ptr<View> hitTest(Point point) override;
    // A single tap recogniser on an ancestor does not take a tap from a control.
    bool gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) const override;

private:
    struct TargetAction {
        std::weak_ptr<Object> target;
        bool hasTarget = false;
        Action action;
        unsigned events = 0;
    };
    std::vector<TargetAction> m_actions;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_tracking = false;
    bool m_touchInside = false;
    ControlContentVerticalAlignment m_contentVerticalAlignment = ControlContentVerticalAlignment::Center;
    ControlContentHorizontalAlignment m_contentHorizontalAlignment = ControlContentHorizontalAlignment::Center;
};

}
