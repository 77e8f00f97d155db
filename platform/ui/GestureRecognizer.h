#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Touch.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vyra {

class GestureRecognizer;
class View;

enum class GestureRecognizerState { Possible, Began, Changed, Ended, Cancelled, Failed, Recognized = Ended };
const char* gestureRecognizerStateName(GestureRecognizerState state);

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        GestureRecognizer&, GestureRecognizer&)
    {
        return false;
    }
};

// Turns touch sequences into a gesture. Discrete gestures go Possible → Recognized or Failed; continuous
// ones Possible → Began → Changed… → Ended or Cancelled (or Failed before beginning). The window resets
// every recogniser to Possible when the touch sequence is over. A recogniser that must wait for another
// to fail holds its recognition until that one fails, and fails itself when that one recognises.
class GestureRecognizer : public Object {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    ~GestureRecognizer() override;
    std::string className() const override { return "GestureRecognizer"; }

    GestureRecognizerState state() const { return m_state; }
    // Moves to a new state if the move is allowed (others are ignored); runs the actions.
    void setState(GestureRecognizerState state);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    std::shared_ptr<View> view() const { return m_view.lock(); }
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool value) { m_cancelsTouchesInView = value; }
    bool delaysTouchesBegan() const { return m_delaysTouchesBegan; }
    void setDelaysTouchesBegan(bool value) { m_delaysTouchesBegan = value; }
    bool delaysTouchesEnded() const { return m_delaysTouchesEnded; }
    void setDelaysTouchesEnded(bool value) { m_delaysTouchesEnded = value; }

    void addAction(Action action, const std::shared_ptr<Object>& target = nullptr);
    void removeAllActions() { m_actions.clear(); }
    std::weak_ptr<GestureRecognizerDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { m_delegate = std::move(delegate); }
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    // The centroid of the current touches.
    virtual Point locationInView(const View* view) const;
    Point locationOfTouchInView(size_t index, const View* view) const;
    size_t numberOfTouches() const { return m_touches.size(); }
    // The view the first touch of the gesture hit.
    std::shared_ptr<View> touchedView() const { return m_touchedView.lock(); }

    // Touch delivery, from the window.
    virtual void touchesBegan(const TouchList& touches);
    virtual void touchesMoved(const TouchList& touches);
    virtual void touchesEnded(const TouchList& touches);
    virtual void touchesCancelled(const TouchList& touches);
    // Back to Possible at the end of a touch sequence (and when disabled).
    virtual void reset();
    // Resets on the next turn of the main queue (when still finished then).
    void scheduleReset();

    // For the window's arbitration.
    // Once recognised, whether this one makes `other` fail; and whether `preventing`, once recognised, may
    // make this one fail. Both must agree for a recogniser to be excluded.
    virtual bool canPreventGestureRecognizer(const GestureRecognizer&) const { return true; }
    virtual bool canBePreventedByGestureRecognizer(const GestureRecognizer&) const { return true; }
    // Discrete gestures recognise at once; continuous ones begin, change and end.
    virtual bool isDiscrete() const { return true; }
    bool hasRecognized() const;
    bool isFinished() const;
    bool isWaitingForFailure() const { return m_pendingState.has_value(); }
    // Called when a recogniser this one waits for failed or recognised.
    void requiredRecognizerDidFinish(GestureRecognizer& other);
    void attachToView(const std::shared_ptr<View>& view) { m_view = view; }
    void detachFromView() { m_view.reset(); }
    const std::vector<std::weak_ptr<GestureRecognizer>>& failureRequirements() const { return m_requiredToFail; }

protected:
    // Touch book-keeping for subclasses.
    void updateTouches(const TouchList& touches, bool ending);
    const TouchList& activeTouches() const { return m_touches; }
    // Asks the delegate and the touched view before leaving Possible.
    bool shouldBegin();

private:
    void fireActions();
    bool mustWait() const;
    void notifyDependents();
    static bool isFinal(GestureRecognizerState state);

    GestureRecognizerState m_state = GestureRecognizerState::Possible;
    std::optional<GestureRecognizerState> m_pendingState;
    bool m_enabled = true;
    bool m_cancelsTouchesInView = true;
    bool m_delaysTouchesBegan = false;
    bool m_delaysTouchesEnded = true;
    std::weak_ptr<View> m_view;
    struct TargetAction {
        std::weak_ptr<Object> target;
        bool hasTarget = false;
        Action action;
    };
    std::vector<TargetAction> m_actions;
    std::weak_ptr<GestureRecognizerDelegate> m_delegate;
    std::vector<std::weak_ptr<GestureRecognizer>> m_requiredToFail;
    std::vector<std::weak_ptr<GestureRecognizer>> m_dependents;
    bool m_resetScheduled = false;
    TouchList m_touches;
    std::weak_ptr<View> m_touchedView;
};

using GestureRecognizerPtr = std::shared_ptr<GestureRecognizer>;

}
