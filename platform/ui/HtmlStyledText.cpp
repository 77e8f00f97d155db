/*
 * Turns HTML text into a list of styled text blocks and images. parse walks the bytes, hands
 * characters and decoded entities to a Builder, and turns tags into calls that change its style,
 * lists or lines. The Builder holds text in three stages: a segment in one style, the current
 * block, and the finished blocks of the document. Since a segment gets its attributes only when it
 * is flushed, a style change has to flush first. An image ends the current block, and parse ends
 * the last one before it returns the document.
 */
#include "platform/ui/HtmlStyledText.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/CodecSupport.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace vyra {

namespace {

constexpr const char* kPNGDataPrefix = "data:image/png;base64,";
constexpr double kHeadingSizes[] = { 28, 22, 18, 16, 15, 14 };
constexpr Color kLinkColor = Color::rgb255(0, 102, 204);

bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Reads the digits and dots at the start and ignores what follows: "320px" gives 320. Text that
// starts with something else, such as "-5" or "auto", gives nothing, and so does "1.2.3", because
// from_chars must consume the whole run.
std::optional<double> leadingNumber(std::string_view text)
{
    size_t end = 0;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
        ++end;
    double value = 0;
    auto [stop, error] = std::from_chars(text.data(), text.data() + end, value);
    if (end == 0 || error != std::errc() || stop != text.data() + end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Text with its entities decoded (attribute values, the title).
std::string decodedText(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            size_t semicolon = text.substr(i, 11).find(';');
            if (semicolon != std::string_view::npos) {
                out += HtmlStyledText::decodeEntity(text.substr(i + 1, semicolon - 1));
                i += semicolon;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Builds the blocks: text runs are gathered per style and appended when the style changes.
class Builder {
public:
    HtmlDocument document;

    void text(char c)
    {
        // Whitespace is only noted here, so a run of blanks and line breaks becomes at most one
        // space, and none at the start of a line.
        if (isSpace(c)) {
            m_pendingSpace = true;
            return;
        }
        spaceIfDue();
        m_segment += c;
    }
    void text(std::string_view decoded)
    {
        if (decoded.empty())
            return;
        spaceIfDue();
        m_segment += decoded;
    }
    // Ends the current line unless the block is empty or already ends with a line break, so two
    // div tags in a row start just one line. A pending space is dropped first, otherwise flush
    // would write it at the end of the line.
    void newline()
    {
        m_pendingSpace = false;
        flush();
        // Takes off one trailing space, such as the one after the marker of an empty list item.
        // The block may be empty afterwards, so that is checked again below.
        if (!m_current.empty() && m_current.string().back() == ' ')
            m_current.replaceCharacters({ m_current.length() - 1, 1 }, {});
        if (!m_current.empty() && m_current.string().back() != '\n')
            m_current.append("\n", attributes());
    }
    // After newline the block is empty or ends with a line break, and a second break makes the
    // blank line. A further call finds both and adds nothing.
    void paragraphBreak()
    {
        newline();
        const std::string& s = m_current.string();
        if (!s.empty() && (s.size() < 2 || s[s.size() - 2] != '\n'))
            m_current.append("\n", attributes());
    }
    // Style changes take effect for the text after them.
    void setBold(bool on) { change(m_bold, on); }
    void setItalic(bool on) { change(m_italic, on); }
    void setHeading(int level)
    {
        flush();
        m_heading = level;
    }
    void openLink(std::string href)
    {
        flush();
        if (!href.empty())
            document.links.push_back(href);
        // Pushed even when empty, so that each closing tag removes the entry of its own opening
        // tag.
        m_links.push_back(std::move(href));
    }
    void closeLink()
    {
        flush();
        if (!m_links.empty())
            m_links.pop_back();
    }
    void openList(bool ordered)
    {
        newline();
        m_lists.push_back({ ordered, 0 });
    }
    void closeList()
    {
        if (!m_lists.empty())
            m_lists.pop_back();
        newline();
    }
    void listItem()
    {
        newline();
        // The first level has no indent and each deeper one adds four spaces up to the limit:
        // depth 3 gives 8 spaces, and depth 8 or more gives 28. An item outside a list gets a
        // bullet without indent.
        size_t depth = std::min(m_lists.size(), HtmlStyledText::kMaximumListIndent);
        std::string marker(4 * (depth > 0 ? depth - 1 : 0), ' ');
        // Each ordered list counts for itself, so after a nested list closes the outer one goes on
        // from its own number.
        if (!m_lists.empty() && m_lists.back().ordered)
            marker += std::to_string(++m_lists.back().counter) + ". ";
        else
            marker += "\u2022 ";
        m_segment += marker;
        m_pendingSpace = false;
    }
    void image(ImagePtr image, Size size)
    {
        // Closing the text first keeps the picture in its place between the text before and after
        // it. Styles, links and lists stay open across it.
        finishBlock();
        document.blocks.push_back({ {}, std::move(image), size });
    }
    void finishBlock()
    {
        m_pendingSpace = false;
        flush();
        // A block ends without the blank lines that separated it from what follows.
        std::string s = m_current.string();
        size_t end = s.size();
        while (end > 0 && isSpace(s[end - 1]))
            --end;
        // A block of whitespace alone is left out, so no empty text block is added.
        if (end > 0)
            document.blocks.push_back({ m_current.substring({ 0, end }), nullptr, {} });
        m_current = {};
    }

private:
    struct List {
        bool ordered;
        long counter;
    };

    void spaceIfDue()
    {
        if (!m_pendingSpace)
            return;
        m_pendingSpace = false;
        // The line start is judged by the last character written, from the segment if it has text,
        // otherwise from the block. A space due there is dropped.
        bool atLineStart
            = m_segment.empty() ? (m_current.empty() || m_current.string().back() == '\n') : m_segment.back() == '\n';
        if (!atLineStart)
            m_segment += ' ';
    }
    // Counts nesting instead of keeping a flag: two nested b tags give depth 2, and after the
    // first closing tag the text is still bold at depth 1. A closing tag without an opening one
    // leaves the depth at 0.
    void change(int& depth, bool on)
    {
        flush();
        depth = on ? depth + 1 : std::max(0, depth - 1);
    }
    // Describes the style as it stands now, so it has to be asked before the state changes. A
    // heading sets both size and weight: level 2 reads entry 1, 22 points, in bold. The innermost
    // open link decides, and without a target it leaves the text unmarked.
    TextAttributes attributes() const
    {
        TextAttributes attributes;
        double size = m_heading > 0 ? kHeadingSizes[m_heading - 1] : HtmlStyledText::kBodyFontSize;
        auto weight = m_bold > 0 || m_heading > 0 ? Font::Weight::Bold : Font::Weight::Regular;
        Font font = Font::systemFont(size, weight);
        if (m_italic > 0)
            font = Font::named(font.family(), size, weight, true);
        attributes.font = font;
        if (!m_links.empty() && !m_links.back().empty()) {
            attributes.link = m_links.back();
            attributes.foregroundColor = kLinkColor;
            attributes.underlineStyle = UnderlineStyle::Single;
        }
        return attributes;
    }
    // Before a style changes: a blank seen before the tag belongs to the text before it.
    void flush()
    {
        spaceIfDue();
        if (m_segment.empty())
            return;
        m_current.append(m_segment, attributes());
        m_segment.clear();
    }

    AttributedString m_current;
    std::string m_segment;
    bool m_pendingSpace = false;
    int m_bold = 0;
    int m_italic = 0;
    int m_heading = 0;
    std::vector<std::string> m_links;
    std::vector<List> m_lists;
};

// The picture of an img tag: a PNG from its data URL at the size its attributes ask (or its own).
void addImage(Builder& builder, std::string_view tag)
{
    auto source = HtmlStyledText::attribute(tag, "src").value_or("");
    // Any other source is not fetched: the alt text takes the picture's place, as it does below
    // when the data can't be decoded or is no PNG.
    if (source.compare(0, std::strlen(kPNGDataPrefix), kPNGDataPrefix) != 0) {
        builder.text(HtmlStyledText::attribute(tag, "alt").value_or(""));
        return;
    }
    auto bytes = Base64::decode(std::string_view(source).substr(std::strlen(kPNGDataPrefix)));
    auto image = bytes ? Image::fromPNGData(*bytes) : Result<ImagePtr>(Error::withDescription("html", 1, "no data"));
    if (!image.ok()) {
        builder.text(HtmlStyledText::attribute(tag, "alt").value_or(""));
        return;
    }
    Size natural = (*image)->size();
    // A missing or unreadable attribute falls back to the picture's own side. The limit applies to
    // each side by itself: a width of 5000 becomes 4096.
    auto side = [&](const char* name, double fallback) {
        auto value = leadingNumber(HtmlStyledText::attribute(tag, name).value_or(""));
        return std::min(value.value_or(fallback), HtmlStyledText::kMaximumImageSide);
    };
    Size size { side("width", natural.width), side("height", natural.height) };
    if (size.width <= 0 || size.height <= 0)
        return;
    builder.image(*image, size);
}

}

std::string HtmlDocument::plainText() const
{
    std::string out;
    for (const auto& block : blocks) {
        if (block.image)
            continue;
        if (!out.empty())
            out += '\n';
        out += block.text.string();
    }
    return out;
}

// Works byte by byte and keeps the length, which parse needs: it uses one index for both the
// original and the lower-cased text.
std::string HtmlStyledText::lowercase(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string HtmlStyledText::decodeEntity(std::string_view entity)
{
    if (entity == "amp")
        return "&";
    if (entity == "lt")
        return "<";
    if (entity == "gt")
        return ">";
    if (entity == "quot")
        return "\"";
    if (entity == "apos")
        return "'";
    if (entity == "nbsp")
        return " ";
    if (entity.size() > 1 && entity[0] == '#') {
        // Both number forms end in the same code: "#233" is read in base 10 and "#xE9" in base 16,
        // and each gives 233.
        bool hex = entity[1] == 'x' || entity[1] == 'X';
        std::string_view digits = entity.substr(hex ? 2 : 1);
        long code = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        if (error != std::errc() || end == digits.data())
            return {};
        // A surrogate is half of a UTF-16 pair, no character: written as UTF-8 it would be invalid text.
        if (code <= 0 || code >= 0x110000 || (code >= 0xD800 && code <= 0xDFFF))
            return {};
        std::string out;
        CodecSupport::appendUtf8(out, static_cast<uint32_t>(code));
        return out;
    }
    return {};
}

bool HtmlStyledText::isBlockTag(std::string_view name)
{
    static const char* blocks[] = { "p", "br", "div", "li", "ul", "ol", "h1", "h2", "h3", "h4", "h5", "h6", "tr",
        "table", "blockquote", "pre", "hr" };
    return std::any_of(std::begin(blocks), std::end(blocks), [&](const char* b) { return name == b; });
}

// Walks the tag one name and value at a time and returns the first match with its entities
// decoded. The key is lower-cased but the value keeps its case, which is why parse passes the
// original tag. An attribute without a value gives an empty string, not nullopt.
std::optional<std::string> HtmlStyledText::attribute(std::string_view tag, std::string_view name)
{
    size_t i = 0;
    // Past the tag's own name.
    while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '/')
        ++i;
    while (i < tag.size()) {
        while (i < tag.size() && (isSpace(tag[i]) || tag[i] == '/'))
            ++i;
        size_t start = i;
        while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '=' && tag[i] != '/')
            ++i;
        std::string key = lowercase(tag.substr(start, i - start));
        while (i < tag.size() && isSpace(tag[i]))
            ++i;
        std::string_view value;
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            while (i < tag.size() && isSpace(tag[i]))
                ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                char quote = tag[i++];
                // Without a closing quote the value runs to the end of the tag.
                size_t close = tag.find(quote, i);
                close = close == std::string_view::npos ? tag.size() : close;
                value = tag.substr(i, close - i);
                i = std::min(tag.size(), close + 1);
            } else {
                size_t begin = i;
                while (i < tag.size() && !isSpace(tag[i]))
                    ++i;
                value = tag.substr(begin, i - begin);
            }
        }
        if (!key.empty() && key == name)
            return decodedText(value);
        if (start == i)
            ++i;
    }
    return std::nullopt;
}

std::optional<double> HtmlStyledText::viewportWidth(std::string_view content)
{
    size_t i = 0;
    while (i < content.size()) {
        while (i < content.size() && (isSpace(content[i]) || content[i] == ',' || content[i] == ';'))
            ++i;
        size_t start = i;
        while (i < content.size() && !isSpace(content[i]) && content[i] != ',' && content[i] != ';')
            ++i;
        std::string token = lowercase(content.substr(start, i - start));
        // The first width entry decides: "width=320px" gives 320, while "width=device-width" gives
        // nothing because no number follows.
        if (token.rfind("width=", 0) == 0)
            return leadingNumber(std::string_view(token).substr(6));
    }
    return std::nullopt;
}

HtmlDocument HtmlStyledText::parse(std::string_view html)
{
    // Lower-cased once: each skipped element looks for its end in it, from where it stands.
    const std::string lowered = lowercase(html);
    Builder builder;
    size_t i = 0;
    while (i < html.size()) {
        char c = html[i];
        if (c == '<') {
            if (lowered.compare(i, 4, "<!--") == 0) {
                size_t end = lowered.find("-->", i + 4);
                i = end == std::string::npos ? html.size() : end + 3;
                continue;
            }
            size_t close = html.find('>', i);
            // A tag that never closes ends the reading, and what was gathered before it is kept.
            if (close == std::string_view::npos)
                break;
            std::string_view tag = html.substr(i + 1, close - i - 1);
            std::string_view lowerTag = std::string_view(lowered).substr(i + 1, close - i - 1);
            bool closing = !lowerTag.empty() && lowerTag[0] == '/';
            std::string_view name = lowerTag.substr(closing ? 1 : 0);
            name = name.substr(0, std::min(name.size(), name.find_first_of(" \t\r\n/")));
            i = close + 1;
            if (!closing && (name == "script" || name == "style" || name == "title")) {
                auto end = lowered.find("</" + std::string(name), i);
                end = end == std::string::npos ? html.size() : end;
                if (name == "title")
                    builder.document.title = decodedText(html.substr(i, end - i));
                // Stops at the closing tag itself, which the next turn reads as an ordinary tag
                // that changes nothing. Without one this is the end of the text.
                i = end;
                continue;
            }
            if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
                builder.paragraphBreak();
                // The digit gives the level, '3' minus '0' being 3. The break above has already
                // flushed the text before the tag in its old style.
                builder.setHeading(closing ? 0 : name[1] - '0');
            } else if (name == "p") {
                builder.paragraphBreak();
            } else if (name == "b" || name == "strong") {
                builder.setBold(!closing);
            } else if (name == "i" || name == "em") {
                builder.setItalic(!closing);
            } else if (name == "a") {
                if (closing)
                    builder.closeLink();
                else
                    builder.openLink(attribute(tag, "href").value_or(""));
            } else if (name == "ul" || name == "ol") {
                if (closing)
                    builder.closeList();
                else
                    builder.openList(name == "ol");
            } else if (name == "li") {
                if (closing)
                    builder.newline();
                else
                    builder.listItem();
            } else if (name == "img" && !closing) {
                addImage(builder, tag);
            } else if (name == "meta" && !closing) {
                if (lowercase(attribute(tag, "name").value_or("")) == "viewport")
                    builder.document.viewport = attribute(tag, "content").value_or("");
            } else if (isBlockTag(name)) {
                builder.newline();
            }
            continue;
        }
        if (c == '&') {
            // Only as far as the longest entity: a text of ampersands without semicolons stays linear.
            size_t semicolon = html.substr(i, 11).find(';');
            if (semicolon != std::string_view::npos) {
                // An unknown entity adds nothing and is dropped whole, semicolon included.
                builder.text(decodeEntity(html.substr(i + 1, semicolon - 1)));
                i += semicolon + 1;
                continue;
            }
        }
        builder.text(c);
        ++i;
    }
    // Without this the text after the last image, or all the text of a document without images,
    // would be lost.
    builder.finishBlock();
    return std::move(builder.document);
}

}
