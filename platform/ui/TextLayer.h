#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Layer.h"

#include <string>

namespace vyra {

// A layer that draws one line of text in its bounds: a font and a size, a colour, and an alignment that
// places the line left, centred or right in the bounds' width (top-aligned). Nothing is drawn outside the
// bounds' width other than what the line itself is longer than.
class TextLayer : public Layer {
public:
    enum class Alignment { Natural, Left, Center, Right };

    static std::shared_ptr<TextLayer> create() { return std::make_shared<TextLayer>(); }
    std::string className() const override { return "TextLayer"; }

    const std::string& string() const { return m_string; }
    void setString(std::string text);
    // The face (its size is replaced by fontSize()).
    const Font& font() const { return m_font; }
    void setFont(Font font);
    double fontSize() const { return m_font.pointSize(); }
    void setFontSize(double size);
    Color foregroundColor() const { return m_foregroundColor; }
    void setForegroundColor(Color color);
    Alignment alignmentMode() const { return m_alignment; }
    void setAlignmentMode(Alignment alignment);

    // The line's own size in its font.
    Size preferredFrameSize() const;
    // Where the line starts in the layer's bounds.
    Point textOrigin() const;
    void drawInContext(GraphicsContext& context) override;

private:
    std::string m_string;
    Font m_font = Font::systemFont(36);
    Color m_foregroundColor = Color::whiteColor();
    Alignment m_alignment = Alignment::Natural;
};

using TextLayerPtr = std::shared_ptr<TextLayer>;

}
