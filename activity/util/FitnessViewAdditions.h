#pragma once

namespace vyra {
class View;
}

// Layout numbers chosen by the main screen's width, so one layout serves the 320-, 375- and 414-point phones.
namespace FitnessViewAdditions {
// On the line through (320, small) and (414, big), unclamped, rounded to the view's device pixels.
double scaledValueForSmallWidthBigWidth(const vyra::View& view, double small, double big);
double valueForSmallWidthMediumWidthLargeWidth(const vyra::View& view, double small, double medium, double large);
}
