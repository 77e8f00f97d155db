/*
 * Turns one finger's touches into Began, then Changed if a one-shot timer finds the finger still
 * down, then Ended or Cancelled. The timer hops to the main queue before calling
 * longPressTimerFired, which checks m_tracking again. The long-press flag outlives the touch until
 * reset clears it, so a handler can still read it at Ended.
 */
#include "layout-editor/UI/Vorpa/Views/MRWIconTapGestureRecognizer.h"

#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/TaskQueues.h"

using State = vyra::GestureRecognizerState;

MRWIconTapGestureRecognizer::~MRWIconTapGestureRecognizer()
{
    dropTimer();
}

void MRWIconTapGestureRecognizer::touchesBegan(const vyra::TouchList& touches)
{
    vyra::GestureRecognizer::touchesBegan(touches);
    if (touches.size() >= 2) {
        setState(State::Failed);
        return;
    }
    if (m_tracking) {
        setState(State::Cancelled);
        return;
    }
    if (touches.empty())
        return;
    m_tracking = true;
    m_trackingTouch = touches.front().identifier;
    // Both settings are read at touch-down, so a change made during a touch counts from the next
    // one.
    if (m_longPressEnabled) {
        std::weak_ptr<MRWIconTapGestureRecognizer> weak = sharedAs<MRWIconTapGestureRecognizer>();
        m_longPressTimer = vyra::Timer::scheduled(m_longPressDuration, false, [weak](vyra::Timer&) {
            // The work runs on the main queue: a finger lifted before then makes it no long press.
            vyra::TaskQueues::main()->async([weak] {
                if (auto self = weak.lock())
                    self->longPressTimerFired();
            });
        });
    }
    setState(State::Began);
}

void MRWIconTapGestureRecognizer::longPressTimerFired()
{
    dropTimer();
    // The end of a touch leaves the timer running until reset, so a late firing is stopped by this
    // flag alone.
    if (!m_tracking)
        return;
    m_isLongPress = true;
    setState(State::Changed);
}

void MRWIconTapGestureRecognizer::touchesEnded(const vyra::TouchList& touches)
{
    vyra::GestureRecognizer::touchesEnded(touches);
    m_tracking = false;
    setState(State::Ended);
}

void MRWIconTapGestureRecognizer::touchesCancelled(const vyra::TouchList& touches)
{
    vyra::GestureRecognizer::touchesCancelled(touches);
    m_tracking = false;
    setState(State::Cancelled);
}

void MRWIconTapGestureRecognizer::reset()
{
    dropTimer();
    m_tracking = false;
    m_isLongPress = false;
    vyra::GestureRecognizer::reset();
}

void MRWIconTapGestureRecognizer::dropTimer()
{
    if (!m_longPressTimer)
        return;
    m_longPressTimer->invalidate();
    m_longPressTimer.reset();
}
