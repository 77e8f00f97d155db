#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/View.h"

#include <optional>
#include <string>

namespace vyra {

class TextLayout;

// Read-only text: one line by default; numberOfLines 0 wraps as many lines as needed.
class Label : public View {
public:
    Label();
    explicit Label(const Rect& frame);
    std::string className() const override { return "Label"; }

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    // Attributed text overrides text, font and colour where its runs set them.
    const std::optional<AttributedString>& attributedText() const { return m_attributedText; }
    void setAttributedText(std::optional<AttributedString> text);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    Color textColor() const { return m_textColor; }
    void setTextColor(Color color);
    // A copy of the text in this colour drawn under it, moved by the offset (none: no shadow).
    std::optional<Color> shadowColor() const { return m_shadowColor; }
    void setShadowColor(std::optional<Color> color)
    {
        m_shadowColor = color;
        setNeedsDisplay();
    }
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size offset)
    {
        m_shadowOffset = offset;
        setNeedsDisplay();
    }
    std::optional<Color> highlightedTextColor() const { return m_highlightedTextColor; }
    void setHighlightedTextColor(std::optional<Color> color) { m_highlightedTextColor = color; }
    TextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(TextAlignment alignment);
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSizeToFitWidth; }
    void setAdjustsFontSizeToFitWidth(bool value) { m_adjustsFontSizeToFitWidth = value; }
    double minimumScaleFactor() const { return m_minimumScaleFactor; }
    void setMinimumScaleFactor(double value) { m_minimumScaleFactor = value; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool value) { m_highlighted = value; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool value) { m_enabled = value; }
    // Preferred width for wrapping when sizing without a width (0: none).
    double preferredMaxLayoutWidth() const { return m_preferredMaxLayoutWidth; }
    void setPreferredMaxLayoutWidth(double width) { m_preferredMaxLayoutWidth = width; }

    // The text as shown (attributed text's string when set).
    std::string displayedText() const;
    // The text with the label's font, colour, alignment and line break applied to unset attributes.
    AttributedString effectiveAttributedText() const;
    // The layout of the text in a rectangle of the given width (0: unlimited).
    // fitSingleLine: a one-line label is cut to the width (truncated or clipped) rather than measured whole.
    TextLayout layoutForWidth(double width, bool fitSingleLine = false) const;
    // The font the text is drawn in at this width: smaller than font() only for a one-line label that may
    // shrink and whose text would not fit.
    Font fontForWidth(double width) const;

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;
    // The rectangle the text takes within the bounds (vertically centred, as labels draw).
    Rect textRectForBounds(const Rect& bounds) const;
    // Baselines in the label's own coordinates, for the current bounds.
    double firstBaseline() const;
    double lastBaseline() const;
    // y of the top of the first line's capital letters, in the label's coordinates.
    double firstLineCapTop() const;

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string screenTextLine() const override;
    bool screenTextIncludesSubviews() const override { return false; }

private:
    AttributedString plainTextInFont(const Font& font) const;
    std::string m_text;
    std::optional<AttributedString> m_attributedText;
    Font m_font = Font::systemFont(17);
    Color m_textColor = Color::black();
    std::optional<Color> m_highlightedTextColor;
    std::optional<Color> m_shadowColor;
    Size m_shadowOffset { 0, -1 };
    TextAlignment m_textAlignment = TextAlignment::Natural;
    int m_numberOfLines = 1;
    LineBreakMode m_lineBreakMode = LineBreakMode::TruncateTail;
    bool m_adjustsFontSizeToFitWidth = false;
    double m_minimumScaleFactor = 0;
    bool m_highlighted = false;
    bool m_enabled = true;
    double m_preferredMaxLayoutWidth = 0;
};

using LabelPtr = std::shared_ptr<Label>;

}
