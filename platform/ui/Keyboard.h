#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

#include <string_view>

namespace vyra {

// The on-screen keyboard: it slides in when a text input becomes first responder of a window and out when
// none is any more. Pages that move their layout out of its way observe these events (default EventCenter,
// no object); "will" events are posted at the change, "did" events when the slide has finished on the
// platform clock.
class Keyboard {
public:
    static constexpr const char* kWillShowNotification = "KeyboardWillShowNotification";
    static constexpr const char* kDidShowNotification = "KeyboardDidShowNotification";
    static constexpr const char* kWillHideNotification = "KeyboardWillHideNotification";
    static constexpr const char* kDidHideNotification = "KeyboardDidHideNotification";
    // Details: the frames in screen coordinates (read them with frameFromUserInfo) and the slide's duration.
    static constexpr const char* kFrameBeginUserInfoKey = "KeyboardFrameBeginUserInfoKey";
    static constexpr const char* kFrameEndUserInfoKey = "KeyboardFrameEndUserInfoKey";
    static constexpr const char* kAnimationDurationUserInfoKey = "KeyboardAnimationDurationUserInfoKey";

    static constexpr double kPortraitHeight = 216;
    static constexpr double kAnimationDuration = 0.25;

    // The keyboard's frame when shown at the bottom of a screen of these bounds.
    static Rect shownFrame(const Rect& screenBounds);
    // Posts the will event now and the did event after the slide, for a keyboard over `screenBounds`; a slide
    // cut short by the next change has no did event. Main queue only.
    static void postVisibilityChange(bool visible, const Rect& screenBounds);

    static Value valueWithRect(const Rect& rect);
    // The frame stored under `key`; an empty rectangle when there is none.
    static Rect frameFromUserInfo(const Dictionary& userInfo, std::string_view key);
};

}
