/*
 * Measures and draws a text, either plain with the label's font and colour or attributed with its
 * own. Measuring, baselines and drawing all go through layoutForWidth, which asks fontForWidth for
 * a possibly reduced font, so they agree on the lines and their height. Layouts are built anew on
 * each call and not kept. Setters store a value and request a redraw; the two text setters also
 * ask the superview for a new layout.
 */
#include "platform/ui/Label.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextLayout.h"

#include <cmath>

namespace vyra {

Label::Label()
    : Label(Rect {})
{
}

Label::Label(const Rect& frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

// Plain text replaces attributed text, which would otherwise win in displayedText and
// effectiveAttributedText.
void Label::setText(std::string text)
{
    m_text = std::move(text);
    m_attributedText.reset();
    setNeedsDisplay();
    if (auto s = superview())
        s->setNeedsLayout();
}

void Label::setAttributedText(std::optional<AttributedString> text)
{
    m_attributedText = std::move(text);
    // Keeps the plain copy in step; passing no text empties the label altogether.
    m_text = m_attributedText ? m_attributedText->string() : std::string();
    setNeedsDisplay();
    if (auto s = superview())
        s->setNeedsLayout();
}

void Label::setFont(const Font& font)
{
    m_font = font;
    setNeedsDisplay();
}

void Label::setTextColor(Color color)
{
    m_textColor = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    m_textAlignment = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines)
{
    // Negative counts are stored as 0.
    m_numberOfLines = std::max(0, lines);
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    m_lineBreakMode = mode;
    setNeedsDisplay();
}

std::string Label::displayedText() const
{
    return m_attributedText ? m_attributedText->string() : m_text;
}

AttributedString Label::effectiveAttributedText() const
{
    if (m_attributedText)
        return *m_attributedText;
    return plainTextInFont(m_font);
}

// The highlighted colour applies only if one is set, and only to plain text, as attributed text
// does not come through here.
AttributedString Label::plainTextInFont(const Font& font) const
{
    TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = m_highlighted && m_highlightedTextColor ? *m_highlightedTextColor : m_textColor;
    return AttributedString(m_text, attributes);
}

Font Label::fontForWidth(double width) const
{
    // Shrinking needs a single line, a real width and plain text; attributed text keeps its own
    // fonts.
    if (!m_adjustsFontSizeToFitWidth || m_numberOfLines != 1 || width <= 0 || m_attributedText)
        return m_font;
    double natural = m_font.measure(m_text).width;
    if (natural <= width)
        return m_font;
    // A one-line label that may shrink takes the largest size that fits, down to its minimum scale.
    double scale = std::max(m_minimumScaleFactor, width / natural);
    return m_font.withSize(m_font.pointSize() * scale);
}

TextLayout Label::layoutForWidth(double width, bool fitSingleLine) const
{
    Font font = fontForWidth(width);
    TextLayout::Options options;
    // One line is measured at its natural width; drawn, it is cut to the label's width by its break mode.
    options.width = m_numberOfLines == 1 && !fitSingleLine ? 0 : width;
    options.numberOfLines = m_numberOfLines;
    options.lineBreakMode = m_lineBreakMode;
    options.alignment = m_textAlignment;
    options.defaultFont = font;
    options.defaultColor = m_textColor;
    // An unchanged size means no shrinking, so attributed text may be used. A reduced font only
    // occurs with plain text, which is then rebuilt in that font.
    if (font.pointSize() == m_font.pointSize())
        return TextLayout(effectiveAttributedText(), options);
    return TextLayout(plainTextInFont(font), options);
}

Size Label::sizeThatFits(Size size) const
{
    if (displayedText().empty())
        return { 0, 0 };
    // Without a width to fit, the preferred maximum is used, and that may itself be 0.
    double width = size.width > 0 ? size.width : m_preferredMaxLayoutWidth;
    Size s = layoutForWidth(width).size();
    // Only labels not limited to one line are held to the offered width; a single line reports its
    // natural width even when that is larger.
    if (size.width > 0 && m_numberOfLines != 1)
        s.width = std::min(s.width, size.width);
    return s;
}

Size Label::intrinsicContentSize() const
{
    return sizeThatFits({ m_preferredMaxLayoutWidth, 0 });
}

// Centres the text vertically over the full width: 17 high in 40 gives an offset of floor(11.5),
// so 11. Text taller than the bounds is cut to their height and starts at the top.
Rect Label::textRectForBounds(const Rect& bounds) const
{
    TextLayout layout = layoutForWidth(bounds.width());
    Size s = layout.size();
    double h = std::min(s.height, bounds.height());
    return { bounds.x(), bounds.y() + std::floor((bounds.height() - h) / 2), bounds.width(), h };
}

// The layout counts from its own top, so the centred rectangle's y is added to get view
// coordinates.
double Label::firstBaseline() const
{
    Rect r = textRectForBounds(bounds());
    return r.y() + layoutForWidth(bounds().width()).firstBaseline();
}

double Label::lastBaseline() const
{
    Rect r = textRectForBounds(bounds());
    return r.y() + layoutForWidth(bounds().width()).lastBaseline();
}

double Label::firstLineCapTop() const
{
    return firstBaseline() - m_font.capHeight();
}

void Label::drawRect(GraphicsContext& context, const Rect&)
{
    if (displayedText().empty())
        return;
    Rect r = textRectForBounds(bounds());
    // Passing true lays a single line out at the label's width, unlike the measuring call inside
    // textRectForBounds.
    TextLayout layout = layoutForWidth(bounds().width(), true);
    // The layout is as wide as the label, so its alignment places the text (and the shadow) within it.
    double x = r.x();
    context.save();
    // Holds overflowing lines and the offset shadow within the label.
    context.clipToRect(bounds());
    if (m_shadowColor) {
        TextLayout::Options options;
        // Laid out as the text itself is, so the alignment places both alike.
        options.width = bounds().width();
        options.numberOfLines = m_numberOfLines;
        options.lineBreakMode = m_lineBreakMode;
        options.alignment = m_textAlignment;
        options.defaultFont = fontForWidth(bounds().width());
        options.defaultColor = *m_shadowColor;
        // The string carries no attributes, so the default font and shadow colour set above apply.
        // It is drawn before the text and therefore lies beneath it.
        TextLayout(AttributedString(displayedText()), options)
            .draw(context, { x + m_shadowOffset.width, r.y() + m_shadowOffset.height });
    }
    layout.draw(context, { x, r.y() });
    context.restore();
}

// Reports the whole text, including what drawing cuts off; an empty label yields no line.
std::string Label::screenTextLine() const
{
    std::string text = displayedText();
    if (text.empty())
        return {};
    return "Label " + ScreenTextWriter::quoted(text);
}

}
