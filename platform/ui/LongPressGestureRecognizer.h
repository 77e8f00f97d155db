/*
 * Declares a press recognizer whose timing, movement and finger limits are read as touches arrive,
 * so they are best set before a press. Its timer exists only while a press is being waited for.
 */
#pragma once

#include "platform/runtime/RunLoopTimers.h"
#include "platform/ui/GestureRecognizer.h"

namespace vyra {

// Continuous: begins once the touch has been held for the minimum duration (platform clock) without
// moving beyond the allowable movement; changes as it moves; ends when lifted.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    // Invalidates a timer that is still waiting.
    ~LongPressGestureRecognizer() override;
    std::string className() const override { return "LongPressGestureRecognizer"; }
    bool isDiscrete() const override { return false; }

    double minimumPressDuration() const { return m_minimumPressDuration; }
    // Read when the timer is armed; a change does not affect a wait already running.
    void setMinimumPressDuration(double seconds) { m_minimumPressDuration = seconds; }
    double allowableMovement() const { return m_allowableMovement; }
    void setAllowableMovement(double points) { m_allowableMovement = points; }
    int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = touches; }

    Point locationInView(const View* view) const override;
    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    void touchesCancelled(const TouchList& touches) override;
    void reset() override;

private:
    void cancelTimer();
    double m_minimumPressDuration = 0.5;
    double m_allowableMovement = 10;
    int m_touchesRequired = 1;
    // Both points are in the coordinates of locationInView(nullptr): the start is the reference
    // for the movement limit, the other the latest position.
    Point m_start;
    Point m_location;
    std::shared_ptr<Timer> m_timer;
};

}
