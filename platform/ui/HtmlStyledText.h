#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

// An HTML document as the embedded web views lay it out: styled text blocks and images, top to bottom.
// Headings (h1 to h6) are bold and larger; paragraphs and headings are set apart by a blank line, breaks and
// list items start lines; b/strong bold, i/em italic; list items are bulleted ("•", or "1." in ordered
// lists) and indented per level; a/href links carry their target (TextAttributes::link); an img whose src is a
// base64 PNG "data:" URL is an image block at its width and height attributes (or its own size); any other
// tag shows only its text, and the contents of script, style and title show nothing. The head's
// <meta name="viewport" content="..."> and the title are kept. Reading is linear in the document's length,
// and nothing a document holds can crash it; text of valid UTF-8 stays valid UTF-8.
struct HtmlDocument {
    struct Block {
        // A text block, or an image (`image` set) shown at `imageSize`.
        AttributedString text;
        ImagePtr image;
        Size imageSize;
    };
    std::vector<Block> blocks;
    std::string title;
    std::optional<std::string> viewport;
    std::vector<std::string> links;
    // Every block's text, blocks on lines of their own.
    std::string plainText() const;
};

class HtmlStyledText {
public:
    static constexpr double kBodyFontSize = 15;
    // Images are shown at most this large a side (points).
    static constexpr double kMaximumImageSide = 4096;
    // Lists indent at most this many levels.
    static constexpr size_t kMaximumListIndent = 8;

    static HtmlDocument parse(std::string_view html);

    // Shared by the HTML readers of the toolkit.
    static std::string lowercase(std::string_view text);
    // "amp", "#233", "#xE9"...: the character, or nothing for an unknown entity or no character.
    static std::string decodeEntity(std::string_view entity);
    // Tags that start a line of their own.
    static bool isBlockTag(std::string_view name);
    // The value of an attribute in a tag's text ("a href='x' class=y"), by lower-case name.
    static std::optional<std::string> attribute(std::string_view tag, std::string_view name);
    // "width=320px, initial-scale=1": the width in points, when the content names a number.
    static std::optional<double> viewportWidth(std::string_view content);
};

}
