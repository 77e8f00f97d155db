/*
 * Draws the balance track with its three ticks and asks for a repaint when the size changes.
 * Drawing and outside layout both take the track from trackRect, so they agree on where it ends.
 */
#include "plugins/Orlimbe/AXTickMarkSlider.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"

#include <cmath>

using namespace vyra;

namespace {

constexpr Color kTickMarkGrey = Color::rgb255(152, 152, 152);

double onPixelGrid(double value)
{
    double scale = Screen::mainScreen().scale();
    return std::round(value * scale) / scale;
}

}

Rect AXTickMarkSlider::trackRectForBounds(const Rect& bounds)
{
    // A 30 pt high slider at scale 2 gives 15 - 0.5 = 14.5, which is already on the grid.
    return Rect(bounds.x() + 10, onPixelGrid(bounds.height() / 2 - 0.5), bounds.width() - 20, 1);
}

std::vector<double> AXTickMarkSlider::tickMarkXs(const Rect& track)
{
    return { onPixelGrid(track.x()) + 0.5, onPixelGrid(track.x() + track.width() / 2) + 0.5,
        onPixelGrid(track.x() + track.width()) + 0.5 };
}

void AXTickMarkSlider::setFrame(const Rect& frame)
{
    // Compared before the base call, which replaces the old frame.
    bool resized = frame.size != this->frame().size;
    Slider::setFrame(frame);
    if (resized)
        setNeedsDisplay();
}

void AXTickMarkSlider::drawRect(GraphicsContext& context, const Rect& rect)
{
    Rect track = trackRect();
    double middle = bounds().height() / 2;
    context.setStrokeColor(kTickMarkGrey);
    context.setLineWidth(1);
    for (double x : tickMarkXs(track))
        context.strokeLine(Point { x, onPixelGrid(middle - 3.5) }, Point { x, onPixelGrid(middle + 3.5) });
    context.fillRect(track, kTickMarkGrey);
    // The base draws last, so what it paints lies over the ticks and track.
    Slider::drawRect(context, rect);
}
