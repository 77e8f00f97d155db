#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ParagraphStyle.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

// A range of UTF-8 bytes.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
    size_t end() const { return location + length; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

enum class UnderlineStyle { None, Single, Double };

// The attributes of a run; unset ones take the defaults of whoever draws (a label's font and colour)
// or, failing that, the system font 17, black, default paragraph style.
struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<Color> backgroundColor;
    std::optional<ParagraphStyle> paragraphStyle;
    std::optional<std::string> link; // URL text
    std::optional<double> kern; // extra advance after each character
    UnderlineStyle underlineStyle = UnderlineStyle::None;

    // Attributes set in `other` replace these.
    TextAttributes mergedWith(const TextAttributes& other) const;
    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

// Text with attribute runs over UTF-8 byte ranges. Value type. Ranges given to its methods are clamped to
// the string and widened to whole characters.
class AttributedString {
public:
    struct Run {
        TextRange range;
        TextAttributes attributes;
        friend bool operator==(const Run&, const Run&) = default;
    };

    AttributedString() = default;
    AttributedString(std::string text, TextAttributes attributes = {});

    const std::string& string() const { return m_text; }
    size_t length() const { return m_text.size(); }
    bool empty() const { return m_text.empty(); }
    // Runs cover the whole string in order; neighbours with equal attributes are merged.
    const std::vector<Run>& runs() const { return m_runs; }

    void append(const AttributedString& other);
    void append(std::string_view text, const TextAttributes& attributes = {});
    void replaceCharacters(TextRange range, const AttributedString& replacement);
    void setAttributes(const TextAttributes& attributes, TextRange range);
    // Merges: attributes set in `attributes` replace those of the range, the others stay.
    void addAttributes(const TextAttributes& attributes, TextRange range);
    void addAttributes(const TextAttributes& attributes) { addAttributes(attributes, { 0, length() }); }
    TextAttributes attributesAt(size_t index, TextRange* effectiveRange = nullptr) const;
    AttributedString substring(TextRange range) const;
    // Ranges of runs that carry a link, with the link.
    std::vector<std::pair<TextRange, std::string>> links() const;

    // The bounding size of the laid-out text (see TextLayout); maxWidth 0 or less: unlimited.
    Size boundingSize(double maxWidth = 0, int numberOfLines = 0) const;

    friend bool operator==(const AttributedString&, const AttributedString&) = default;

private:
    TextRange clamp(TextRange range) const;
    void normalize();
    void rewriteAttributes(TextRange range, const std::function<TextAttributes(const TextAttributes&)>& rewrite);

    std::string m_text;
    std::vector<Run> m_runs;
};

}
