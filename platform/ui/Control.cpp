/*
 * Turns raw touches into control events and runs the actions registered for them. A touch that
 * begins on an enabled control starts tracking; moves, the end and a cancel are ignored unless
 * tracking is on. Each step updates the highlight first and then sends its event mask to the
 * actions whose own mask overlaps it. Actions are free to change the control or its list of
 * actions while they run, which is why sending works on a copy.
 */
#include "platform/ui/Control.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"

#include <algorithm>

namespace vyra {

void Control::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled)
        m_highlighted = false;
    setNeedsDisplay();
}

void Control::setSelected(bool selected)
{
    m_selected = selected;
    setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    setNeedsDisplay();
}

// The flags combine, so a selected control under a finger reports both selected and highlighted.
unsigned Control::state() const
{
    unsigned s = ControlState::kNormal;
    if (m_highlighted)
        s |= ControlState::kHighlighted;
    if (!m_enabled)
        s |= ControlState::kDisabled;
    if (m_selected)
        s |= ControlState::kSelected;
    return s;
}

void Control::addTarget(const std::shared_ptr<Object>& target, Action action, unsigned events)
{
    if (!action || !events)
        return;
    // Whether a target was given is stored separately, because an empty weak pointer and one whose
    // object has died look the same later: the first entry should still run, the second should
    // not.
    m_actions.push_back({ target, target != nullptr, std::move(action), events });
}

// A null target matches all entries. Only the given events are cleared, so an entry for touch down
// and cancel survives the removal of touch down and still answers cancel.
void Control::removeTarget(const Object* target, unsigned events)
{
    for (auto& entry : m_actions) {
        if (!target || entry.target.lock().get() == target)
            entry.events &= ~events;
    }
    m_actions.erase(
        std::remove_if(m_actions.begin(), m_actions.end(), [](auto& e) { return e.events == 0; }), m_actions.end());
}

size_t Control::actionCount(unsigned events) const
{
    return static_cast<size_t>(
        std::count_if(m_actions.begin(), m_actions.end(), [&](auto& e) { return (e.events & events) != 0; }));
}

void Control::sendActionsForControlEvents(unsigned events)
{
    // An action may release the last outside reference to the control or add and remove targets,
    // which would invalidate a loop over m_actions. An entry removed by an earlier action in the
    // same round therefore still runs.
    auto keep = shared_from_this();
    auto actions = m_actions;
    for (auto& entry : actions) {
        if (!(entry.events & events))
            continue;
        if (entry.hasTarget && entry.target.expired())
            continue;
        entry.action(*this);
    }
}

std::shared_ptr<View> Control::hitTest(Point point)
{
    return View::hitTest(point);
}

bool Control::gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) const
{
    // Holds back a one-finger single tap recognizer attached to another view, so that a tap on the
    // control goes to the control. Double taps, other gestures and the control's own recognizers
    // may begin.
    auto* tap = dynamic_cast<const TapGestureRecognizer*>(&recognizer);
    if (tap && recognizer.view().get() != this && tap->numberOfTapsRequired() == 1
        && tap->numberOfTouchesRequired() == 1)
        return false;
    return true;
}

void Control::touchesBegan(const TouchList& touches)
{
    if (!m_enabled || touches.empty())
        return;
    m_tracking = true;
    m_touchInside = true;
    setHighlighted(true);
    // Both events go out in one call, so an action registered for both runs once, not twice.
    sendActionsForControlEvents(touches.front().tapCount > 1
            ? ControlEvents::kTouchDown | ControlEvents::kTouchDownRepeat
            : ControlEvents::kTouchDown);
}

void Control::touchesMoved(const TouchList& touches)
{
    if (!m_tracking || touches.empty())
        return;
    Point p = touches.front().locationInView(this);
    // Touches stay "inside" within a margin around the control, as fingers are imprecise.
    bool inside = bounds().insetBy(-70, -70).contains(p);
    // Dragging back within the margin restores the highlight, since tracking goes on outside it. A
    // control 100 wide with its bounds at 0 counts x from -70 to 170 as inside.
    m_touchInside = inside;
    setHighlighted(inside);
    sendActionsForControlEvents(inside ? ControlEvents::kTouchDragInside : ControlEvents::kTouchDragOutside);
}

void Control::touchesEnded(const TouchList& touches)
{
    if (!m_tracking || touches.empty())
        return;
    // tapEndedInside and the actions may let go of the control, so it is held until the end.
    // Tracking is cleared before they run, so a late move or cancel does nothing.
    auto keep = shared_from_this();
    m_tracking = false;
    setHighlighted(false);
    Point p = touches.front().locationInView(this);
    bool inside = bounds().insetBy(-70, -70).contains(p);
    if (inside) {
        // Comes before the actions, so they see whatever state this hook has changed.
        tapEndedInside(p);
        sendActionsForControlEvents(ControlEvents::kTouchUpInside | ControlEvents::kPrimaryActionTriggered);
    } else {
        sendActionsForControlEvents(ControlEvents::kTouchUpOutside);
    }
}

void Control::touchesCancelled(const TouchList&)
{
    if (!m_tracking)
        return;
    m_tracking = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvents::kTouchCancel);
}

}
