#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Geometry.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

class GraphicsContext;

// Lays out an attributed string in a box: hard breaks at "\n", wrapping by word (and by character for
// a word wider than the line), truncation with "…", a limit on the number of lines. Coordinates are
// relative to the top-left of the box; measuring needs no display and gives the same answer everywhere.
class TextLayout {
public:
    struct Options {
        // 0 or less: unlimited width (no wrapping).
        double width = 0;
        double height = std::numeric_limits<double>::infinity();
        int numberOfLines = 0; // 0: as many as needed
        // Override of the paragraph styles' line break mode and alignment (a label's own settings).
        std::optional<LineBreakMode> lineBreakMode;
        std::optional<TextAlignment> alignment;
        // Defaults for runs without font or colour.
        Font defaultFont;
        Color defaultColor = Color::black();
    };

    // One piece of a line drawn with one set of attributes.
    struct Fragment {
        std::string text;
        TextRange sourceRange; // bytes of the source string this piece shows (ellipsis: empty range)
        Font font;
        Color color;
        std::optional<Color> backgroundColor;
        std::optional<std::string> link;
        UnderlineStyle underline = UnderlineStyle::None;
        double kern = 0;
        double x = 0; // from the line's left edge
        double width = 0;
    };

    struct Line {
        TextRange range; // source bytes of the line (without its break)
        std::vector<Fragment> fragments;
        Rect frame; // x from alignment, y from the top, width of the text, line height
        double baseline = 0; // y of the baseline from the top of the box
        double ascent = 0;
        double descent = 0; // positive
        bool truncated = false;
    };

    TextLayout(const AttributedString& text, Options options);
    static TextLayout layout(const AttributedString& text, double width = 0, int numberOfLines = 0)
    {
        Options o;
        o.width = width;
        o.numberOfLines = numberOfLines;
        return TextLayout(text, o);
    }

    const std::vector<Line>& lines() const { return m_lines; }
    // Width of the widest line and height down to the bottom of the last line, rounded up to whole points
    // as text measuring is.
    Size size() const { return m_size; }
    // The exact (unrounded) extent.
    Size exactSize() const { return m_exactSize; }
    bool isTruncated() const { return m_truncated; }
    // Baselines from the top of the box (0 for empty text with no lines).
    double firstBaseline() const;
    double lastBaseline() const;
    // The link under a point of the box.
    std::optional<std::string> linkAtPoint(Point p) const;

    // Draws the lines with their top-left at `origin`.
    void draw(GraphicsContext& context, Point origin) const;

private:
    void build(const AttributedString& text);
    std::vector<Line> m_lines;
    Options m_options;
    Size m_size;
    Size m_exactSize;
    bool m_truncated = false;
};

}
