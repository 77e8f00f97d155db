#pragma once

#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"
#include "platform/ui/Image.h"

// The small one-ring pictures of the workouts list.
class RingViewFactory {
public:
    static constexpr double kImageSide = 22;
    // A 22 x 22-point picture of one ring at `percent`, dark to light colour of the set.
    static vyra::ImagePtr workoutRingWithPercentColors(float percent, const vyra::ActivityColorSet& colors);
};
