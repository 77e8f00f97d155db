#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <string>

// Pieces every row of the day page is made of.
namespace DayViewStyle {
inline constexpr vyra::Color kTitleGrey = vyra::Color::rgb255(142, 142, 147);
// A grey title in the display font at 22 points, sized to its text.
std::shared_ptr<vyra::Label> greyTitle(const std::string& text);
// A label in the display font, white.
std::shared_ptr<vyra::Label> whiteLabel(double pointSize);
// A plain view filled with one colour (hairlines, borders).
std::shared_ptr<vyra::View> filledView(vyra::Color color);
// Rounded to the main screen's device pixels.
double roundToScreen(double value);
// A label's size for its text, unbounded.
vyra::Size fittedSize(const vyra::View& view);
}
