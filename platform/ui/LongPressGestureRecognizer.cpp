/*
 * Turns touches and a one-shot timer into the states of a long press. Enough fingers arm the
 * timer; if it fires while the state is still Possible, the press begins. Too much movement, too
 * many fingers or an early lift fail it before that.
 */
#include "platform/ui/LongPressGestureRecognizer.h"

#include "platform/ui/View.h"

#include <cmath>

namespace vyra {

LongPressGestureRecognizer::~LongPressGestureRecognizer()
{
    cancelTimer();
}

void LongPressGestureRecognizer::cancelTimer()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}

Point LongPressGestureRecognizer::locationInView(const View* view) const
{
    if (numberOfTouches())
        return GestureRecognizer::locationInView(view);
    // With no touches left, the last stored point is converted instead, so a handler can still ask
    // where the press ended.
    return view ? view->convertPointFromView(m_location, nullptr) : m_location;
}

void LongPressGestureRecognizer::touchesBegan(const TouchList& touches)
{
    if (state() != GestureRecognizerState::Possible)
        return;
    updateTouches(touches, false);
    m_start = m_location = GestureRecognizer::locationInView(nullptr);
    if (static_cast<int>(numberOfTouches()) > m_touchesRequired) {
        cancelTimer();
        setState(GestureRecognizerState::Failed);
        return;
    }
    // Too few fingers is no failure: the recognizer stays Possible and waits for the others.
    if (static_cast<int>(numberOfTouches()) < m_touchesRequired)
        return;
    cancelTimer();
    // The timer may outlive the recognizer, so it holds it weakly.
    std::weak_ptr<LongPressGestureRecognizer> weak
        = std::static_pointer_cast<LongPressGestureRecognizer>(shared_from_this());
    m_timer = Timer::scheduled(m_minimumPressDuration, false, [weak](Timer&) {
        if (auto self = weak.lock()) {
            self->m_timer.reset();
            if (self->state() == GestureRecognizerState::Possible && self->numberOfTouches() > 0)
                self->setState(GestureRecognizerState::Began);
        }
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchList& touches)
{
    updateTouches(touches, false);
    m_location = GestureRecognizer::locationInView(nullptr);
    if (state() == GestureRecognizerState::Possible) {
        // Distance counts from the start in a straight line: a move of (6, 8) is exactly 10 and
        // passes the default limit, (6, 9) fails.
        if (std::hypot(m_location.x - m_start.x, m_location.y - m_start.y) > m_allowableMovement) {
            cancelTimer();
            setState(GestureRecognizerState::Failed);
        }
        return;
    }
    if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed)
        setState(GestureRecognizerState::Changed);
}

void LongPressGestureRecognizer::touchesEnded(const TouchList& touches)
{
    // Read before updateTouches removes the lifted fingers, which would leave no touch to locate.
    m_location = GestureRecognizer::locationInView(nullptr);
    updateTouches(touches, true);
    if (numberOfTouches() > 0)
        return;
    cancelTimer();
    if (state() == GestureRecognizerState::Possible)
        setState(GestureRecognizerState::Failed);
    else if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed)
        setState(GestureRecognizerState::Ended);
}

void LongPressGestureRecognizer::touchesCancelled(const TouchList& touches)
{
    cancelTimer();
    GestureRecognizer::touchesCancelled(touches);
}

void LongPressGestureRecognizer::reset()
{
    cancelTimer();
    GestureRecognizer::reset();
}

}
