/*
 * Reads the main screen's width at each call and turns it into a layout number, either on a
 * straight line or by steps; the view argument is not used.
 */
#include "activity/util/FitnessViewAdditions.h"

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <cmath>

using namespace vyra;

namespace FitnessViewAdditions {

double scaledValueForSmallWidthBigWidth(const View&, double small, double big)
{
    auto& screen = Screen::mainScreen();
    double width = screen.bounds().size.width;
    // With 10 and 20 at 375 points this is 10 + 55 * 10 / 94 = 15.85, which two pixels per point
    // round to 16.
    double value = small + (width - 320) * (big - small) / 94;
    // A scale of zero or less counts as 1, which keeps the division below defined.
    double scale = screen.scale() > 0 ? screen.scale() : 1;
    return std::round(value * scale) / scale;
}

double valueForSmallWidthMediumWidthLargeWidth(const View&, double small, double medium, double large)
{
    double width = Screen::mainScreen().bounds().size.width;
    if (width <= 320)
        return small;
    if (width <= 375)
        return medium;
    return large;
}

}
