#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/ui/Keyboard.h"

#include <memory>

// The keyboard's did-show and will-hide notifications on the default centre, sent to the screen's
// keyboardWasShown and keyboardWillBeHidden while it lives; the observation ends with the tokens.
struct PLXKeyboardObservation {
    vyra::EventCenter::TokenPtr shown;
    vyra::EventCenter::TokenPtr hidden;

    template <typename T> static PLXKeyboardObservation observe(std::weak_ptr<T> screen)
    {
        auto& center = vyra::EventCenter::defaultCenter();
        PLXKeyboardObservation observation;
        observation.shown = center.observe(vyra::Keyboard::kDidShowNotification, [screen](const vyra::Notification& n) {
            if (auto self = screen.lock())
                self->keyboardWasShown(n);
        });
        observation.hidden
            = center.observe(vyra::Keyboard::kWillHideNotification, [screen](const vyra::Notification& n) {
                  if (auto self = screen.lock())
                      self->keyboardWillBeHidden(n);
              });
        return observation;
    }
};
