#pragma once

#include "platform/ui/View.h"

// The launch's fades and scales as layer animations, so they run on the platform clock frame by frame. The
// model value is set first; the animation then shows the way there.
namespace FitnessAnimations {
void animateOpacity(const std::shared_ptr<vyra::View>& view, double from, double to, double duration);
void animateScale(const std::shared_ptr<vyra::View>& view, double from, double to, double duration);
}
