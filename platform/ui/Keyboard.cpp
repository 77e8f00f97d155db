/*
 * Announces the keyboard's slide in or out and packs its frames into event details that observers
 * can read back. A change posts its will event at once and schedules the did event on the main
 * queue, where a shared generation number decides whether it is still current.
 */
#include "platform/ui/Keyboard.h"

#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskQueues.h"

#include <algorithm>

namespace vyra {

namespace {

// Bumped by each change: a slide overtaken by the next change never reports that it finished.
uint64_t s_generation = 0;

}

// On a 320 × 480 screen this is y 264 and height 216; a screen lower than 216 is covered entirely.
Rect Keyboard::shownFrame(const Rect& screenBounds)
{
    double height = std::min(kPortraitHeight, screenBounds.height());
    return { { screenBounds.x(), screenBounds.maxY() - height }, { screenBounds.width(), height } };
}

void Keyboard::postVisibilityChange(bool visible, const Rect& screenBounds)
{
    Rect shown = shownFrame(screenBounds);
    Rect hidden = shown;
    // The hidden frame has the same size, with its top on the screen's bottom edge.
    hidden.origin.y = screenBounds.maxY();
    Dictionary details {
        { kFrameBeginUserInfoKey, valueWithRect(visible ? hidden : shown) },
        { kFrameEndUserInfoKey, valueWithRect(visible ? shown : hidden) },
        { kAnimationDurationUserInfoKey, kAnimationDuration },
    };
    EventCenter::defaultCenter().post(visible ? kWillShowNotification : kWillHideNotification, nullptr, details);
    // If a show takes number 1 and a hide follows within 0.25 seconds with number 2, the show's
    // task finds 1 against 2 and posts nothing.
    uint64_t generation = ++s_generation;
    TaskQueues::main()->asyncAfter(kAnimationDuration, [visible, details, generation] {
        if (generation != s_generation)
            return;
        EventCenter::defaultCenter().post(visible ? kDidShowNotification : kDidHideNotification, nullptr, details);
    });
}

Value Keyboard::valueWithRect(const Rect& rect)
{
    return Dictionary { { "x", rect.x() }, { "y", rect.y() }, { "width", rect.width() }, { "height", rect.height() } };
}

Rect Keyboard::frameFromUserInfo(const Dictionary& userInfo, std::string_view key)
{
    auto it = userInfo.find(std::string(key));
    if (it == userInfo.end() || !it->second.isDictionary())
        return {};
    const Dictionary& d = it->second.dictionary();
    // Reads what valueWithRect wrote; a missing field counts as 0.
    auto number = [&d](const char* name) {
        auto field = d.find(name);
        return field == d.end() ? 0.0 : field->second.toReal(0);
    };
    return { { number("x"), number("y") }, { number("width"), number("height") } };
}

}
