/*
 * Makes the labels and plain views that the day page is built from, and does the measuring and
 * pixel rounding its layout code relies on.
 */
#include "activity/day/DayViewStyle.h"

#include "platform/ui/ActivityRingsKit/ActivityFonts.h"
#include "platform/ui/Screen.h"

#include <cmath>

using namespace vyra;

namespace DayViewStyle {

std::shared_ptr<Label> whiteLabel(double pointSize)
{
    auto label = std::make_shared<Label>();
    label->setFont(ActivityFonts::displayFont(pointSize));
    label->setTextColor(Color::whiteColor());
    return label;
}

std::shared_ptr<Label> greyTitle(const std::string& text)
{
    auto label = whiteLabel(22);
    label->setTextColor(kTitleGrey);
    label->setText(text);
    // Measured once, after the font and text are set; a later change of text needs a new frame.
    Size size = fittedSize(*label);
    label->setFrame({ 0, 0, size.width, size.height });
    return label;
}

std::shared_ptr<View> filledView(Color color)
{
    auto view = std::make_shared<View>();
    view->setBackgroundColor(color);
    return view;
}

double roundToScreen(double value)
{
    // A scale that is not positive counts as 1, which keeps the division defined. At scale 2, 0.3
    // becomes 0.5.
    double scale = Screen::mainScreen().scale() > 0 ? Screen::mainScreen().scale() : 1;
    return std::round(value * scale) / scale;
}

Size fittedSize(const View& view)
{
    return view.sizeThatFits({ 10000, 10000 });
}

}
