/*
 * Keeps one string with its font, colour and alignment and draws it in a single call. Each setter
 * stores its value and marks the layer for redisplay; drawing then measures the string afresh to
 * place it, so no stored width can go stale.
 */
#include "platform/ui/TextLayer.h"

#include "platform/ui/GraphicsContext.h"

namespace vyra {

void TextLayer::setString(std::string text)
{
    m_string = std::move(text);
    setNeedsDisplay();
}

void TextLayer::setFont(Font font)
{
    // Only the face is taken over. With a size of 36 set, a 12-point font comes in at 36.
    m_font = font.withSize(m_font.pointSize());
    setNeedsDisplay();
}

void TextLayer::setFontSize(double size)
{
    m_font = m_font.withSize(size);
    setNeedsDisplay();
}

void TextLayer::setForegroundColor(Color color)
{
    m_foregroundColor = color;
    setNeedsDisplay();
}

void TextLayer::setAlignmentMode(Alignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay();
}

Size TextLayer::preferredFrameSize() const
{
    return m_font.measure(m_string);
}

Point TextLayer::textOrigin() const
{
    double width = bounds().size.width, line = preferredFrameSize().width;
    switch (m_alignment) {
    case Alignment::Center:
        return { (width - line) / 2, 0 };
    case Alignment::Right:
        return { width - line, 0 };
    case Alignment::Natural:
    case Alignment::Left:
        break;
    }
    return { 0, 0 };
}

void TextLayer::drawInContext(GraphicsContext& context)
{
    if (m_string.empty())
        return;
    context.drawText(m_string, textOrigin(), m_font, m_foregroundColor);
}

}
