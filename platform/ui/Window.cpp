/*
 * Runs the root of a view tree: it swaps the root controller with its appearance calls, tracks the
 * first responder and the keyboard, merges layout requests and dispatches touches. sendTouches
 * turns points into touch records, deliver hands those to gesture recognisers and then to the hit
 * views, and endSequenceIfDone clears up after the last finger. m_touches holds the fingers that
 * are down, m_sequenceRecognizers the recognisers gathered while they are. A shared_ptr must own
 * the window before it becomes key, schedules layout or gets touches, since those paths call
 * shared_from_this.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Keyboard.h"

#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <cmath>

namespace vyra {

Window::Window()
    : Window(Screen::mainScreen().bounds())
{
}

Window::Window(const Rect& frame)
    : View(frame)
{
    setBackgroundColor(Color::black());
}

Window::~Window() = default;

void Window::setRootViewController(const std::shared_ptr<ViewController>& controller)
{
    if (controller == m_rootViewController)
        return;
    // This reference keeps the old controller alive until the function returns, beyond the
    // reassignment of the member below.
    auto old = m_rootViewController;
    bool visible = m_visible;
    if (old) {
        if (visible)
            old->beginAppearanceTransition(false, false);
        if (auto view = old->viewIfLoaded())
            view->removeFromSuperview();
        if (visible)
            old->endAppearanceTransition();
    }
    m_rootViewController = controller;
    if (!controller)
        return;
    if (visible)
        controller->beginAppearanceTransition(true, false);
    auto view = controller->view();
    view->setFrame(bounds());
    // Index 0 puts the root's view beneath presented views, which addPresentedView adds after it.
    insertSubviewAtIndex(view, 0);
    if (visible) {
        // Layout runs inside the transition, so the new view has its final frames by the time the
        // transition ends.
        layoutNow();
        controller->endAppearanceTransition();
    }
}

void Window::makeKeyWindow()
{
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    if (auto app = Application::shared()) {
        app->registerWindow(self);
        app->setKeyWindow(self);
    }
}

void Window::setFirstResponder(const std::shared_ptr<Responder>& responder)
{
    // Recorded before the handover test, so firstResponder() is right even while the keyboard is
    // left alone. When one text field hands over to another, clearing the responder in between
    // posts nothing, and the second field finds the keyboard already visible.
    m_firstResponder = responder;
    if (m_firstResponderHandover)
        return;
    bool wantsKeyboard = responder && responder->hasTextInput();
    if (wantsKeyboard == m_keyboardVisible)
        return;
    // Updated before the post, so code that reacts to it and asks isKeyboardVisible() gets the new
    // answer.
    m_keyboardVisible = wantsKeyboard;
    Keyboard::postVisibilityChange(wantsKeyboard, bounds());
}

void Window::makeKeyAndVisible()
{
    makeKeyWindow();
    setHidden(false);
    if (m_visible)
        return;
    // Set before the transition, so a root controller swapped in from one of its callbacks gets
    // appearance calls too. Later calls return above and do not repeat the transition.
    m_visible = true;
    if (m_rootViewController) {
        m_rootViewController->beginAppearanceTransition(true, false);
        layoutNow();
        m_rootViewController->endAppearanceTransition();
    }
}

bool Window::isKeyWindow() const
{
    auto app = Application::shared();
    return app && app->keyWindow().get() == this;
}

bool Window::endEditing(bool force)
{
    auto responder = firstResponder();
    if (!responder)
        return true;
    if (responder->resignFirstResponder())
        return true;
    // Without force a refusal stands and the answer is false. With force the reference is dropped,
    // but only after the responder had its chance to resign.
    if (!force)
        return false;
    m_firstResponder.reset();
    return true;
}

std::shared_ptr<Responder> Window::nextResponder() const
{
    return Application::shared();
}

void Window::setFrame(const Rect& frame)
{
    View::setFrame(frame);
}

void Window::layoutSubviews()
{
    for (auto& sub : subviews()) {
        auto controller = sub->viewController();
        if (!controller)
            continue;
        auto style = controller->modalPresentationStyle();
        // The root's view fills the window whatever its style; a presented one does unless its
        // style is Custom, in which case its frame is left as it is.
        bool fills = controller == m_rootViewController || style != ModalPresentationStyle::Custom;
        if (fills && sub->frame() != bounds())
            sub->setFrame(bounds());
    }
}

void Window::addPresentedView(const std::shared_ptr<View>& view)
{
    view->setFrame(bounds());
    addSubview(view);
}

void Window::scheduleLayoutPass()
{
    if (m_layoutScheduled)
        return;
    m_layoutScheduled = true;
    // The queued task holds the window weakly, so a pending pass does not prolong its life and
    // does nothing once it is gone.
    std::weak_ptr<Window> weak = std::static_pointer_cast<Window>(shared_from_this());
    TaskQueues::main()->async([weak] {
        if (auto self = weak.lock()) {
            // Cleared before the layout, so a request made during the pass queues another one
            // instead of being dropped.
            self->m_layoutScheduled = false;
            self->layoutNow();
        }
    });
}

void Window::layoutNow()
{
    layoutIfNeeded();
}

void Window::writeScreenText(ScreenTextWriter& writer, const Rect&) const
{
    for (auto& sub : subviews())
        sub->writeScreenText(writer, bounds());
}

// ---- Touch dispatch -------------------------------------------------------------------------------

void Window::sendTouches(TouchPhase phase, const std::vector<TouchPoint>& points)
{
    auto keep = shared_from_this();
    if (auto app = Application::shared(); app && app->isIgnoringInteractionEvents())
        return;
    // Pending layout is applied first, because the hit test below depends on current frames.
    layoutNow();
    double now = RunLoopTimers::now();
    std::vector<ActiveTouch*> involved;
    auto self = std::static_pointer_cast<Window>(shared_from_this());

    for (auto& point : points) {
        if (phase == TouchPhase::Began) {
            if (m_touches.count(point.identifier))
                continue;
            ActiveTouch active;
            Touch& touch = active.touch;
            touch.identifier = point.identifier;
            touch.phase = TouchPhase::Began;
            touch.locationInWindow = touch.previousLocationInWindow = point.location;
            touch.timestamp = now;
            touch.window = self;
            bool nearLast
                = std::hypot(point.location.x - m_lastTapLocation.x, point.location.y - m_lastTapLocation.y) < 40;
            // A tap continues a series if it lands less than 0.35 after the last finger lifted and
            // less than 40 away from that spot. After a first tap that ended at time 10.0 at (100,
            // 100), a touch at 10.2 at (110, 120) is about 22 away and counts 2; at 10.4 it would
            // count 1. A negative m_lastTapTime means there was no earlier tap.
            m_tapCount = (m_lastTapTime >= 0 && now - m_lastTapTime < 0.35 && nearLast) ? m_tapCount + 1 : 1;
            touch.tapCount = m_tapCount;
            auto hit = hitTest(point.location);
            touch.view = hit;
            // Recognisers of the hit view and its ancestors, innermost first.
            for (auto v = hit; v; v = v->superview()) {
                for (auto& recognizer : v->gestureRecognizers()) {
                    if (!recognizer->isEnabled())
                        continue;
                    if (auto delegate = recognizer->delegate().lock()) {
                        if (!delegate->gestureRecognizerShouldReceiveTouch(*recognizer, touch))
                            continue;
                    }
                    // A new touch sequence starts every finished recogniser afresh.
                    if (m_touches.empty() && recognizer->isFinished()
                        && std::find(m_sequenceRecognizers.begin(), m_sequenceRecognizers.end(), recognizer)
                            == m_sequenceRecognizers.end())
                        recognizer->reset();
                    // The touch lists the recogniser for itself, while the sequence lists it once,
                    // so one that tracks two fingers is called once per phase with both.
                    active.recognizers.push_back(recognizer);
                    if (std::find(m_sequenceRecognizers.begin(), m_sequenceRecognizers.end(), recognizer)
                        == m_sequenceRecognizers.end())
                        m_sequenceRecognizers.push_back(recognizer);
                }
            }
            // Stored after the walk above, whose reset test needs m_touches to be still empty for
            // the first finger. Inserting into a std::map does not move its other elements, so the
            // pointers in involved stay valid.
            m_touches[point.identifier] = std::move(active);
            involved.push_back(&m_touches[point.identifier]);
            continue;
        }
        auto it = m_touches.find(point.identifier);
        if (it == m_touches.end())
            continue;
        Touch& touch = it->second.touch;
        touch.previousLocationInWindow = touch.locationInWindow;
        touch.locationInWindow = point.location;
        touch.phase = phase;
        touch.timestamp = now;
        involved.push_back(&it->second);
    }
    if (involved.empty())
        return;
    deliver(phase, involved);

    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        for (auto* active : std::vector<ActiveTouch*>(involved)) {
            // A cancelled touch leaves the tap memory alone, so it cannot count as the first half
            // of a double tap.
            if (phase == TouchPhase::Ended) {
                m_lastTapTime = now;
                m_lastTapLocation = active->touch.locationInWindow;
            }
            m_touches.erase(active->touch.identifier);
        }
        endSequenceIfDone();
    }
}

// The order of the three stages matters: the states recognisers reach in this phase decide which
// others fail and whether the hit view still gets the touch.
void Window::deliver(TouchPhase phase, std::vector<ActiveTouch*>& touches)
{
    // Recognisers first, each with the touches it tracks.
    for (auto& recognizer : std::vector<std::shared_ptr<GestureRecognizer>>(m_sequenceRecognizers)) {
        TouchList list;
        for (auto* active : touches) {
            if (std::find(active->recognizers.begin(), active->recognizers.end(), recognizer)
                != active->recognizers.end())
                list.push_back(active->touch);
        }
        if (list.empty() || !recognizer->isEnabled())
            continue;
        bool inProgress = recognizer->state() == GestureRecognizerState::Began
            || recognizer->state() == GestureRecognizerState::Changed;
        if (recognizer->isFinished() || (!inProgress && recognizer->state() != GestureRecognizerState::Possible))
            continue;
        switch (phase) {
        case TouchPhase::Began:
            recognizer->touchesBegan(list);
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            recognizer->touchesMoved(list);
            break;
        case TouchPhase::Ended:
            recognizer->touchesEnded(list);
            break;
        case TouchPhase::Cancelled:
            recognizer->touchesCancelled(list);
            break;
        }
    }

    // One recogniser that has recognised excludes the others (unless a delegate lets them run together).
    for (auto& winner : m_sequenceRecognizers) {
        if (!winner->hasRecognized())
            continue;
        for (auto& other : m_sequenceRecognizers) {
            // Only recognisers still in Possible can lose; those already under way or waiting for
            // another to fail are left alone.
            if (other == winner || other->state() != GestureRecognizerState::Possible || other->isWaitingForFailure())
                continue;
            bool together = false;
            if (auto d = winner->delegate().lock())
                together = d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(*winner, *other);
            if (auto d = other->delegate().lock())
                together = together
                    || d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(*other, *winner);
            // Either delegate's consent is enough to let both run, while failing the other needs
            // the agreement of both recognisers.
            if (!together && winner->canPreventGestureRecognizer(*other)
                && other->canBePreventedByGestureRecognizer(*winner))
                other->setState(GestureRecognizerState::Failed);
        }
    }

    // Then the hit views, unless a recogniser that cancels touches has taken them.
    for (auto* active : touches) {
        auto view = active->touch.view.lock();
        if (!view || active->viewCancelled)
            continue;
        bool taken = false;
        for (auto& recognizer : active->recognizers) {
            if (recognizer->hasRecognized() && recognizer->cancelsTouchesInView())
                taken = true;
        }
        // A view gets its touches one at a time, in a copy, so changing the phase below leaves the
        // stored record as it was.
        TouchList list { active->touch };
        if (taken) {
            // The view hears of the loss once and then nothing more of this touch. If a recogniser
            // wins on a move, the view gets a cancel in place of that move, and the later end is
            // skipped. A touch taken in its Began phase never reached the view, so there is
            // nothing to cancel.
            active->viewCancelled = true;
            if (phase != TouchPhase::Began) {
                list.front().phase = TouchPhase::Cancelled;
                view->touchesCancelled(list);
            }
            continue;
        }
        switch (phase) {
        case TouchPhase::Began:
            view->touchesBegan(list);
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            view->touchesMoved(list);
            break;
        case TouchPhase::Ended:
            view->touchesEnded(list);
            break;
        case TouchPhase::Cancelled:
            view->touchesCancelled(list);
            break;
        }
    }
}

void Window::endSequenceIfDone()
{
    if (!m_touches.empty())
        return;
    // The list is emptied before any recogniser is called, so the next sequence starts with none
    // left over.
    auto recognizers = std::move(m_sequenceRecognizers);
    m_sequenceRecognizers.clear();
    for (auto& recognizer : recognizers) {
        // Waiting ones (a tap waiting for a second tap, or for another to fail) keep their state.
        if (recognizer->isFinished())
            recognizer->scheduleReset();
    }
}

}
