/*
 * Implements the default behaviour of the responder chain. Touches are passed to the next
 * responder until one handles them or the chain ends. First responder status is stored in the
 * window, so taking it, giving it up and asking about it start by finding the responder's window.
 */
#include "platform/ui/Responder.h"

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace vyra {

// The window a responder belongs to: a view's window, or the window of a controller's view.
static std::shared_ptr<Window> windowOfResponder(const Responder* responder)
{
    if (auto* view = dynamic_cast<const View*>(responder)) {
        // A window is a view as well and answers with itself here.
        if (auto* window = dynamic_cast<const Window*>(view))
            return std::const_pointer_cast<Window>(std::static_pointer_cast<const Window>(window->shared_from_this()));
        return view->window();
    }
    if (auto* controller = dynamic_cast<const ViewController*>(responder)) {
        // Uses the view only if it exists already, so that a mere question does not load it.
        if (auto view = controller->viewIfLoaded())
            return view->window();
    }
    return nullptr;
}

bool Responder::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    auto window = windowOfResponder(this);
    if (!window)
        return false;
    // The current holder must agree to resign first; if it refuses, it keeps the status and this
    // call answers false.
    if (auto current = window->firstResponder()) {
        // The keyboard stays up when one text input hands over to the next.
        window->setFirstResponderHandover(true);
        bool resigned = current->resignFirstResponder();
        window->setFirstResponderHandover(false);
        if (!resigned)
            return false;
    }
    window->setFirstResponder(std::static_pointer_cast<Responder>(shared_from_this()));
    return true;
}

bool Responder::resignFirstResponder()
{
    if (!canResignFirstResponder())
        return false;
    auto window = windowOfResponder(this);
    // Clears the window's entry only if it is this responder, so resigning while another one holds
    // the status succeeds without disturbing it.
    if (window && window->firstResponder().get() == this)
        window->setFirstResponder(nullptr);
    return true;
}

bool Responder::isFirstResponder() const
{
    auto window = windowOfResponder(this);
    // A responder without a window is not first responder.
    return window && window->firstResponder().get() == this;
}

void Responder::touchesBegan(const TouchList& touches)
{
    // At the end of the chain the touches are dropped.
    if (auto next = nextResponder())
        next->touchesBegan(touches);
}

void Responder::touchesMoved(const TouchList& touches)
{
    if (auto next = nextResponder())
        next->touchesMoved(touches);
}

void Responder::touchesEnded(const TouchList& touches)
{
    if (auto next = nextResponder())
        next->touchesEnded(touches);
}

void Responder::touchesCancelled(const TouchList& touches)
{
    if (auto next = nextResponder())
        next->touchesCancelled(touches);
}

}
