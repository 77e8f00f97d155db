/*
 * Runs the state machine behind a gesture: touch callbacks keep the list of active touches,
 * setState judges each requested move, and an accepted move runs the actions and tells the
 * recognisers waiting on this one. A move from Possible to Began or Ended can be vetoed, or held
 * in m_pendingState until the required recognisers have failed. A finished recogniser returns to
 * Possible through reset, called directly or queued on the main queue once no touches remain.
 * Links between recognisers are weak, and making them needs an instance owned by a shared_ptr.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/runtime/TaskQueues.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace vyra {

// Recognized shares its value with Ended, so a recognised discrete gesture reads "ended".
const char* gestureRecognizerStateName(GestureRecognizerState state)
{
    switch (state) {
    case GestureRecognizerState::Possible:
        return "possible";
    case GestureRecognizerState::Began:
        return "began";
    case GestureRecognizerState::Changed:
        return "changed";
    case GestureRecognizerState::Ended:
        return "ended";
    case GestureRecognizerState::Cancelled:
        return "cancelled";
    case GestureRecognizerState::Failed:
        return "failed";
    }
    return "unknown";
}

GestureRecognizer::GestureRecognizer(Action action)
{
    if (action)
        addAction(std::move(action));
}

GestureRecognizer::~GestureRecognizer() = default;

bool GestureRecognizer::isFinal(GestureRecognizerState state)
{
    return state == GestureRecognizerState::Ended || state == GestureRecognizerState::Cancelled
        || state == GestureRecognizerState::Failed;
}

// Cancelled does not count, even when the gesture had begun before.
bool GestureRecognizer::hasRecognized() const
{
    return m_state == GestureRecognizerState::Began || m_state == GestureRecognizerState::Changed
        || m_state == GestureRecognizerState::Ended;
}

bool GestureRecognizer::isFinished() const
{
    return isFinal(m_state);
}

// Expired and disabled recognisers do not block. With one requirement Failed and another still
// Possible, the result is true.
bool GestureRecognizer::mustWait() const
{
    for (auto& weak : m_requiredToFail) {
        auto other = weak.lock();
        if (other && other->state() != GestureRecognizerState::Failed && other->isEnabled())
            return true;
    }
    return false;
}

void GestureRecognizer::setState(GestureRecognizerState state)
{
    using S = GestureRecognizerState;
    // Changed may repeat, so every movement of a continuous gesture runs the actions; other
    // repeats are dropped.
    if (state == m_state && state != S::Changed)
        return;
    bool allowed = false;
    // Possible cannot jump to Changed, a gesture that has begun can no longer fail, and a final
    // state leads only back to Possible.
    switch (m_state) {
    case S::Possible:
        allowed = state == S::Began || state == S::Ended || state == S::Failed || state == S::Cancelled;
        break;
    case S::Began:
    case S::Changed:
        allowed = !isDiscrete() && (state == S::Changed || state == S::Ended || state == S::Cancelled);
        break;
    case S::Ended:
    case S::Cancelled:
    case S::Failed:
        allowed = state == S::Possible;
        break;
    }
    if (!allowed)
        return;
    // The table lets a discrete recogniser ask for Began, but it has to go straight to Ended.
    if (isDiscrete() && state == S::Began)
        return;

    // Leaving Possible: the delegate and the touched view may refuse; a recogniser that waits for
    // another to fail holds its recognition.
    if (m_state == S::Possible && (state == S::Began || state == S::Ended)) {
        if (!shouldBegin()) {
            // A veto becomes a failure: no action runs, yet dependents are still told and may
            // proceed.
            state = S::Failed;
        } else if (mustWait()) {
            // The state stays Possible while waiting. A later request overwrites the held one, so
            // Began followed by Ended leaves only Ended to replay.
            m_pendingState = state;
            return;
        }
    }

    // Stored before the callbacks, so that actions and dependents read the new state.
    m_state = state;
    if (state != S::Failed && state != S::Possible)
        fireActions();
    // Began already counts as recognised, so dependents need not wait for the end.
    if (isFinal(state) || state == S::Began)
        notifyDependents();
    if (isFinal(state) && m_touches.empty())
        scheduleReset();
}

void GestureRecognizer::scheduleReset()
{
    if (m_resetScheduled)
        return;
    // The touches are over: back to Possible on the next turn of the main queue.
    m_resetScheduled = true;
    // Weak, so a queued reset does not keep the recogniser alive.
    std::weak_ptr<GestureRecognizer> weak = std::static_pointer_cast<GestureRecognizer>(shared_from_this());
    TaskQueues::main()->async([weak] {
        if (auto self = weak.lock()) {
            // Cleared first so that a later finish can queue again. The state is rechecked because
            // a direct reset may have run in between and a new gesture started.
            self->m_resetScheduled = false;
            if (self->isFinished())
                self->reset();
        }
    });
}

// Both must agree; one that is unset or gone counts as consent. They are asked again when a held
// recognition is replayed.
bool GestureRecognizer::shouldBegin()
{
    if (auto delegate = m_delegate.lock()) {
        if (!delegate->gestureRecognizerShouldBegin(*this))
            return false;
    }
    if (auto touched = m_touchedView.lock()) {
        if (!touched->gestureRecognizerShouldBegin(*this))
            return false;
    }
    return true;
}

void GestureRecognizer::notifyDependents()
{
    // Iterates over a copy, since a callback may add dependents and invalidate the iterators.
    auto dependents = m_dependents;
    for (auto& weak : dependents) {
        if (auto dependent = weak.lock())
            dependent->requiredRecognizerDidFinish(*this);
    }
}

void GestureRecognizer::requiredRecognizerDidFinish(GestureRecognizer& other)
{
    if (!m_pendingState)
        return;
    if (other.hasRecognized()) {
        m_pendingState.reset();
        m_state = GestureRecognizerState::Failed;
        notifyDependents();
        return;
    }
    // Another requirement may still be undecided; its own notification will come back here.
    if (mustWait())
        return;
    // Cleared before the replay, so isWaitingForFailure is already false when the actions run.
    auto pending = *m_pendingState;
    m_pendingState.reset();
    setState(pending);
}

void GestureRecognizer::fireActions()
{
    // Copied because an action may add or remove actions. hasTarget tells an entry made without a
    // target, which runs, from one whose target has died, which is skipped.
    auto actions = m_actions;
    for (auto& entry : actions) {
        if (entry.hasTarget && entry.target.expired())
            continue;
        if (entry.action)
            entry.action(*this);
    }
}

void GestureRecognizer::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (!enabled) {
        // Cancelling first lets the actions hear that a running gesture ended; the reset then
        // happens at once, not through the queue.
        if (m_state == GestureRecognizerState::Began || m_state == GestureRecognizerState::Changed)
            setState(GestureRecognizerState::Cancelled);
        reset();
    }
}

void GestureRecognizer::addAction(Action action, const std::shared_ptr<Object>& target)
{
    m_actions.push_back({ target, target != nullptr, std::move(action) });
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other)
{
    // A recogniser waiting for itself could never recognise.
    if (!other || other.get() == this)
        return;
    // Recorded on both sides: mustWait reads this list, notifyDependents reads the other's.
    m_requiredToFail.push_back(other);
    other->m_dependents.push_back(std::static_pointer_cast<GestureRecognizer>(shared_from_this()));
}

Point GestureRecognizer::locationInView(const View* view) const
{
    // Also avoids dividing by zero. Touches at (0, 0) and (10, 20) give (5, 10).
    if (m_touches.empty())
        return {};
    double x = 0, y = 0;
    for (auto& t : m_touches) {
        Point p = t.locationInView(view);
        x += p.x;
        y += p.y;
    }
    return { x / m_touches.size(), y / m_touches.size() };
}

Point GestureRecognizer::locationOfTouchInView(size_t index, const View* view) const
{
    if (index >= m_touches.size())
        return {};
    return m_touches[index].locationInView(view);
}

// Touches are matched by identifier: known ones are replaced, new ones appended, and an ending
// touch that is not listed is ignored.
void GestureRecognizer::updateTouches(const TouchList& touches, bool ending)
{
    for (auto& t : touches) {
        auto it
            = std::find_if(m_touches.begin(), m_touches.end(), [&](auto& m) { return m.identifier == t.identifier; });
        if (ending) {
            if (it != m_touches.end())
                m_touches.erase(it);
        } else if (it != m_touches.end()) {
            *it = t;
        } else {
            // Must be tested before the touch is added; later fingers do not change the touched
            // view.
            if (m_touches.empty() && m_state == GestureRecognizerState::Possible)
                m_touchedView = t.view;
            m_touches.push_back(t);
        }
    }
}

void GestureRecognizer::touchesBegan(const TouchList& touches)
{
    updateTouches(touches, false);
}

void GestureRecognizer::touchesMoved(const TouchList& touches)
{
    updateTouches(touches, false);
}

void GestureRecognizer::touchesEnded(const TouchList& touches)
{
    updateTouches(touches, true);
}

void GestureRecognizer::touchesCancelled(const TouchList& touches)
{
    // Touches go first, so setState finds the list empty and can queue the reset.
    updateTouches(touches, true);
    if (m_state == GestureRecognizerState::Began || m_state == GestureRecognizerState::Changed)
        setState(GestureRecognizerState::Cancelled);
    else if (m_state == GestureRecognizerState::Possible)
        setState(GestureRecognizerState::Failed);
}

void GestureRecognizer::reset()
{
    // Set directly, since setState would refuse this move from Began or Changed. Actions and
    // failure requirements survive.
    m_state = GestureRecognizerState::Possible;
    m_pendingState.reset();
    m_touches.clear();
    m_touchedView.reset();
}

}
