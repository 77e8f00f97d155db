/*
 * Shows a fixed-size on/off control and flips it on a tap. Taps and setOn both store the state and
 * ask for a redraw, but only a tap sends value-changed, so code may call setOn from a
 * value-changed handler without looping.
 */
#include "platform/ui/Switch.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

namespace vyra {

Switch::Switch()
    : Switch(Rect {})
{
}

Switch::Switch(const Rect& frame)
    : Control(Rect(frame.origin, { kWidth, kHeight }))
{
    setOpaque(false);
}

void Switch::setOn(bool on, bool)
{
    m_on = on;
    setNeedsDisplay();
}

// A switch keeps its fixed size whatever frame it is given.
void Switch::setFrame(const Rect& frame)
{
    // Only the origin of the frame is used; the given size is dropped.
    Control::setFrame(Rect(frame.origin, { kWidth, kHeight }));
}

Size Switch::sizeThatFits(Size) const
{
    return { kWidth, kHeight };
}

void Switch::tapEndedInside(Point)
{
    m_on = !m_on;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvents::kValueChanged);
}

void Switch::drawRect(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    Color track = m_on ? m_onTintColor.value_or(Color::rgb255(76, 217, 100)) : Color::white(0.9);
    context.fillPath(BezierPath::roundedRect(b, b.height() / 2), track);
    double d = b.height() - 4;
    // With bounds of 51 by 31, d is 27, so the knob sits at x 2 when off and at 51 - 27 - 2 = 22
    // when on.
    Rect knob { m_on ? b.width() - d - 2 : 2, 2, d, d };
    context.fillPath(BezierPath::ovalInRect(knob), m_thumbTintColor.value_or(Color::whiteColor()));
}

std::string Switch::screenTextLine() const
{
    std::string line = "Switch";
    if (!accessibilityLabel().empty())
        line += " " + ScreenTextWriter::quoted(accessibilityLabel());
    line += m_on ? " on" : " off";
    if (!isEnabled())
        line += " (disabled)";
    return line;
}

}
