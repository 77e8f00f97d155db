#pragma once

#include "platform/ui/Specifier.h"

#include <functional>
#include <string>

namespace vyra {

class ViewController;

// Shows a row's confirmation as an action sheet: a confirm button (destructive when the confirmation says
// so) and a cancel button; exactly one of the two handlers runs.
class ConfirmationPresenter {
public:
    static void present(ViewController& from, const Confirmation& confirmation, const std::string& fallbackTitle,
        std::function<void()> accepted, std::function<void()> cancelled);
};

}
