/*
 * Turns two moving touches into a scale and a velocity, and drives the gesture's state from them.
 * The second touch down records a starting distance, and later moves divide the current distance
 * by it. The pinch begins once the scale leaves a small dead zone around 1, and ends when a touch
 * ends.
 */
#include "platform/ui/PinchGestureRecognizer.h"

#include "platform/runtime/RunLoopTimers.h"

#include <cmath>

namespace vyra {

double PinchGestureRecognizer::distance() const
{
    if (numberOfTouches() < 2)
        return 0;
    Point a = locationOfTouchInView(0, nullptr), b = locationOfTouchInView(1, nullptr);
    return std::hypot(a.x - b.x, a.y - b.y);
}

void PinchGestureRecognizer::touchesBegan(const TouchList& touches)
{
    updateTouches(touches, false);
    if (numberOfTouches() == 2 && state() == GestureRecognizerState::Possible) {
        m_initialDistance = distance();
        m_lastTime = RunLoopTimers::now();
    }
    if (numberOfTouches() > 2 && state() == GestureRecognizerState::Possible)
        setState(GestureRecognizerState::Failed);
}

void PinchGestureRecognizer::touchesMoved(const TouchList& touches)
{
    updateTouches(touches, false);
    if (numberOfTouches() != 2 || m_initialDistance <= 0)
        return;
    double newScale = distance() / m_initialDistance;
    double now = RunLoopTimers::now();
    // Two moves with the same timestamp keep the earlier velocity, which avoids a division by
    // zero.
    if (now > m_lastTime)
        m_velocity = (newScale - m_scale) / (now - m_lastTime);
    m_lastTime = now;
    if (state() == GestureRecognizerState::Possible) {
        // From 100 apart, 104 gives 1.04 and stays Possible; 110 gives 1.1 and begins with that
        // scale.
        if (std::abs(newScale - 1) < 0.05)
            return;
        m_scale = newScale;
        setState(GestureRecognizerState::Began);
        return;
    }
    m_scale = newScale;
    if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed)
        setState(GestureRecognizerState::Changed);
}

void PinchGestureRecognizer::touchesEnded(const TouchList& touches)
{
    updateTouches(touches, true);
    // A pinch still Possible fails only when no touch is left, so a second finger can return and
    // be measured afresh.
    if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed)
        setState(GestureRecognizerState::Ended);
    else if (numberOfTouches() == 0 && state() == GestureRecognizerState::Possible)
        setState(GestureRecognizerState::Failed);
}

void PinchGestureRecognizer::touchesCancelled(const TouchList& touches)
{
    GestureRecognizer::touchesCancelled(touches);
}

void PinchGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    m_scale = 1;
    // Zero makes touchesMoved return early until touchesBegan has measured two touches.
    m_initialDistance = 0;
    m_velocity = 0;
}

}
