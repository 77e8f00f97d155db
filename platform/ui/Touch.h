#pragma once

#include "platform/ui/Geometry.h"

#include <memory>
#include <vector>

namespace vyra {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen. Locations are in window coordinates; convert with View::convertPointFromView.
struct Touch {
    int identifier = 0;
    TouchPhase phase = TouchPhase::Began;
    Point locationInWindow;
    Point previousLocationInWindow;
    int tapCount = 1;
    double timestamp = 0;
    std::weak_ptr<View> view; // the view hit when the touch began
    std::weak_ptr<Window> window;

    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
};

using TouchList = std::vector<Touch>;

}
