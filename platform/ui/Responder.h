#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/Touch.h"

#include <memory>

namespace vyra {

// An object in the responder chain: touches not handled travel to the next responder; the first
// responder receives typed text.
class Responder : public Object {
public:
    std::string className() const override { return "Responder"; }

    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // True when the responder is (now) the first responder of its window.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    virtual bool isFirstResponder() const;

    // Default: pass the touches on to the next responder.
    virtual void touchesBegan(const TouchList& touches);
    virtual void touchesMoved(const TouchList& touches);
    virtual void touchesEnded(const TouchList& touches);
    virtual void touchesCancelled(const TouchList& touches);

    // Text input (keyboard) for the first responder; the default answers false (not a text input).
    virtual bool hasTextInput() const { return false; }
    virtual void insertText(const std::string&) { }
    virtual void deleteBackward() { }
};

using ResponderPtr = std::shared_ptr<Responder>;

}
