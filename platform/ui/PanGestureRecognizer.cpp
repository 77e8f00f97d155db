/*
 * Follows the centroid of the touches and turns it into a translation and a velocity, kept in
 * window coordinates and converted to a view only on request. The translation is m_last minus
 * m_origin, so adding a finger or setting a translation moves m_origin. Moves carry the state from
 * Possible to Began and then Changed, and lifting the last finger ends or fails the gesture.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include "platform/runtime/RunLoopTimers.h"
#include "platform/ui/View.h"

#include <cmath>

namespace vyra {

Point PanGestureRecognizer::centroid() const
{
    return GestureRecognizer::locationInView(nullptr);
}

// Maps both the window's zero point and the vector's tip, then subtracts, so the view's own offset
// cancels out.
static Point vectorInView(Point windowVector, const View* view)
{
    if (!view)
        return windowVector;
    Point a = view->convertPointFromView({ 0, 0 }, nullptr);
    Point b = view->convertPointFromView(windowVector, nullptr);
    return { b.x - a.x, b.y - a.y };
}

Point PanGestureRecognizer::translationInView(const View* view) const
{
    return vectorInView({ m_last.x - m_origin.x, m_last.y - m_origin.y }, view);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view)
{
    Point inWindow = translation;
    if (view) {
        Point a = view->convertPointToView({ 0, 0 }, nullptr);
        Point b = view->convertPointToView(translation, nullptr);
        inWindow = { b.x - a.x, b.y - a.y };
    }
    // With m_last.x at 50 and a translation of 20 asked for, the origin goes to 30 and 50 - 30
    // reads back as 20.
    m_origin = { m_last.x - inWindow.x, m_last.y - inWindow.y };
}

Point PanGestureRecognizer::velocityInView(const View* view) const
{
    return vectorInView(m_velocity, view);
}

void PanGestureRecognizer::touchesBegan(const TouchList& touches)
{
    bool first = numberOfTouches() == 0;
    updateTouches(touches, false);
    Point c = centroid();
    if (first) {
        m_origin = c;
        m_velocity = {};
    } else {
        // A finger added: keep the translation continuous.
        m_origin = { m_origin.x + c.x - m_last.x, m_origin.y + c.y - m_last.y };
    }
    m_last = c;
    m_lastTime = RunLoopTimers::now();
    // Too many fingers fail the gesture only before it begins; a pan already running goes on.
    if (numberOfTouches() > m_maximumTouches && state() == GestureRecognizerState::Possible)
        setState(GestureRecognizerState::Failed);
}

void PanGestureRecognizer::touchesMoved(const TouchList& touches)
{
    updateTouches(touches, false);
    Point c = centroid();
    double now = RunLoopTimers::now();
    double dt = now - m_lastTime;
    // Two moves at the same clock time keep the earlier velocity instead of dividing by zero.
    if (dt > 0)
        m_velocity = { (c.x - m_last.x) / dt, (c.y - m_last.y) / dt };
    m_last = c;
    m_lastTime = now;
    if (state() == GestureRecognizerState::Possible) {
        if (numberOfTouches() < m_minimumTouches)
            return;
        // A move of 6 across and 8 down gives exactly 10 and begins the pan. The origin stays put,
        // so the first translation already includes this distance.
        if (std::hypot(c.x - m_origin.x, c.y - m_origin.y) >= kHysteresis)
            setState(GestureRecognizerState::Began);
        return;
    }
    if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed)
        setState(GestureRecognizerState::Changed);
}

void PanGestureRecognizer::touchesEnded(const TouchList& touches)
{
    updateTouches(touches, true);
    if (numberOfTouches() > 0)
        return;
    if (state() == GestureRecognizerState::Possible)
        setState(GestureRecognizerState::Failed);
    else if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed)
        setState(GestureRecognizerState::Ended);
}

void PanGestureRecognizer::touchesCancelled(const TouchList& touches)
{
    GestureRecognizer::touchesCancelled(touches);
}

void PanGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    m_origin = m_last = m_velocity = {};
}

}
