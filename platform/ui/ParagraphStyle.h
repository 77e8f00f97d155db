#pragma once

namespace vyra {

// Natural is left-to-right here (the reading direction of the locale decides nothing else in layout).
enum class TextAlignment { Left, Center, Right, Justified, Natural };

// WordWrap/CharWrap wrap and clip the last line; the truncating modes wrap by word and end the last
// visible line (the only line when one line is allowed) with an ellipsis at the tail, head or middle.
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    double lineSpacing = 0; // extra points between lines of a paragraph
    double paragraphSpacing = 0; // extra points after each paragraph (hard line break)
    double lineHeightMultiple = 0; // 0: the fonts' natural line height
    double minimumLineHeight = 0;
    double maximumLineHeight = 0; // 0: no maximum
    double firstLineHeadIndent = 0;
    double headIndent = 0;

    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

}
