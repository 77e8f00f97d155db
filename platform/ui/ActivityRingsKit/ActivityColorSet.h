#pragma once

#include "platform/ui/Color.h"

namespace vyra {

// A metric's colours beyond its ring: the flat text colour, the dark-to-light gradient of bars and small
// rings, and the colour of a faded (zero) bar.
struct ActivityColorSet {
    Color textColor;
    Color gradientDark;
    Color gradientLight;
    Color adjustmentButtonBackground;

    static ActivityColorSet calorie();
    static ActivityColorSet brisk();
    static ActivityColorSet sedentary();
    static ActivityColorSet distance();
    static ActivityColorSet elapsedTime();
    static ActivityColorSet pace();
    static ActivityColorSet heartRate();
    static ActivityColorSet noMetric();

    friend bool operator==(const ActivityColorSet&, const ActivityColorSet&) = default;
};

}
