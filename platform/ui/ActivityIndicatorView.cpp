/*
 * Draws a spinner of twelve fading spokes and ties its visibility to whether it is animating.
 * Starting shows the view, and stopping hides it only if hidesWhenStopped is set. The style picks
 * the size at construction, and the colour when none has been set.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include "platform/ui/GraphicsContext.h"

#include <cmath>

namespace vyra {

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect({ 0, 0 }, style == ActivityIndicatorViewStyle::WhiteLarge ? Size { 37, 37 } : Size { 20, 20 }))
    , m_style(style)
{
    setOpaque(false);
    setUserInteractionEnabled(false);
    // Matches the initial state: stopped, with hidesWhenStopped on.
    setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool value)
{
    m_hidesWhenStopped = value;
    // While animating, the new value is only stored; stopAnimating() applies it.
    if (!m_animating)
        setHidden(value);
}

void ActivityIndicatorView::startAnimating()
{
    m_animating = true;
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating()
{
    m_animating = false;
    if (m_hidesWhenStopped)
        setHidden(true);
}

Size ActivityIndicatorView::sizeThatFits(Size) const
{
    return m_style == ActivityIndicatorViewStyle::WhiteLarge ? Size { 37, 37 } : Size { 20, 20 };
}

void ActivityIndicatorView::drawRect(GraphicsContext& context, const Rect&)
{
    Color c = m_color.value_or(m_style == ActivityIndicatorViewStyle::Gray ? Color::gray() : Color::whiteColor());
    Rect b = bounds();
    double r = std::min(b.width(), b.height()) / 2;
    context.save();
    // A 20-point view has r = 10 and a line about 1.67 wide; the floor of 1.5 takes over below r =
    // 9.
    context.setLineWidth(std::max(1.5, r / 6));
    for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6;
        // Spokes lie 30 degrees apart, and opacity climbs from 0.25 at i = 0 to 1 at i = 11.
        context.setStrokeColor(c.withAlpha(0.25 + 0.75 * i / 11.0));
        context.strokeLine({ b.midX() + std::cos(a) * r * 0.45, b.midY() + std::sin(a) * r * 0.45 },
            { b.midX() + std::cos(a) * r * 0.95, b.midY() + std::sin(a) * r * 0.95 });
    }
    context.restore();
}

std::string ActivityIndicatorView::screenTextLine() const
{
    return m_animating ? "ActivityIndicator (animating)" : "ActivityIndicator";
}

}
