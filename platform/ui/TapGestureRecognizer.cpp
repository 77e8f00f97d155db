/*
 * Counts taps from touch events and settles on one recognized or failed state. A tap counts in
 * touchesEnded once the last touch has lifted; if more taps are required, a timer bounds the wait
 * and the next touchesBegan stops it. The began, moved and ended handlers ignore touches outside
 * the Possible state, and reset() clears the counts for the next gesture.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include "platform/ui/View.h"

#include <cmath>

namespace vyra {

TapGestureRecognizer::~TapGestureRecognizer()
{
    cancelTimer();
}

void TapGestureRecognizer::cancelTimer()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}

Point TapGestureRecognizer::locationInView(const View* view) const
{
    // Once no touch is down, the point saved in touchesEnded answers instead, so a handler run on
    // recognition can still ask where the tap was.
    if (numberOfTouches())
        return GestureRecognizer::locationInView(view);
    return view ? view->convertPointFromView(m_location, nullptr) : m_location;
}

void TapGestureRecognizer::touchesBegan(const TouchList& touches)
{
    if (state() != GestureRecognizerState::Possible)
        return;
    cancelTimer();
    bool first = numberOfTouches() == 0;
    updateTouches(touches, false);
    // Fingers may land and lift one by one, so the peak is kept: two fingers arriving in turn give
    // 1, then 2, and touchesEnded compares that 2 with m_touchesRequired.
    m_maxTouches = std::max(m_maxTouches, numberOfTouches());
    if (first) {
        Point p = GestureRecognizer::locationInView(nullptr);
        if (m_taps > 0 && std::hypot(p.x - m_start.x, p.y - m_start.y) > kAllowableMovement * 4) {
            setState(GestureRecognizerState::Failed);
            return;
        }
        if (m_taps == 0)
            m_start = p;
    }
    if (static_cast<int>(numberOfTouches()) > m_touchesRequired)
        setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchList& touches)
{
    if (state() != GestureRecognizerState::Possible)
        return;
    updateTouches(touches, false);
    for (auto& t : touches) {
        Point p = t.locationInWindow;
        if (std::hypot(p.x - m_start.x, p.y - m_start.y) > kAllowableMovement) {
            setState(GestureRecognizerState::Failed);
            return;
        }
    }
}

void TapGestureRecognizer::touchesEnded(const TouchList& touches)
{
    if (state() != GestureRecognizerState::Possible)
        return;
    // Read before updateTouches drops the ended touches, while there is still a touch to locate.
    m_location = GestureRecognizer::locationInView(nullptr);
    updateTouches(touches, true);
    if (numberOfTouches() > 0)
        return;
    if (static_cast<int>(m_maxTouches) != m_touchesRequired) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    m_maxTouches = 0;
    ++m_taps;
    if (m_taps >= m_tapsRequired) {
        setState(GestureRecognizerState::Recognized);
        return;
    }
    // Wait for the next tap; without one in time the gesture fails.
    std::weak_ptr<TapGestureRecognizer> weak = std::static_pointer_cast<TapGestureRecognizer>(shared_from_this());
    // The weak pointer keeps a pending timer from prolonging the recognizer's life.
    m_timer = Timer::scheduled(kMultiTapInterval, false, [weak](Timer&) {
        if (auto self = weak.lock()) {
            self->m_timer.reset();
            if (self->state() == GestureRecognizerState::Possible)
                self->setState(GestureRecognizerState::Failed);
        }
    });
}

void TapGestureRecognizer::touchesCancelled(const TouchList& touches)
{
    cancelTimer();
    GestureRecognizer::touchesCancelled(touches);
}

void TapGestureRecognizer::reset()
{
    cancelTimer();
    GestureRecognizer::reset();
    m_taps = 0;
    m_maxTouches = 0;
}

}
