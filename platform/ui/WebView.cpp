/*
 * Shows an HTML string as plain text in a read-only TextView, without running scripts or laying
 * out the markup. loadHTMLString keeps the source and passes it through plainTextFromHTML to the
 * text view; linkURLs later searches the kept source. Scripts and style sheets are only matched
 * against a few patterns, whose values are stored in members and take effect through applyStyle
 * and drawRect. The delegate is held weakly and can refuse a load or a navigation before any state
 * changes.
 */
#include "platform/ui/WebView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/HtmlStyledText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <regex>

namespace vyra {

namespace {

std::string trimmed(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// A number of a CSS colour function as the pages write it: digits and one point, blanks around; nothing else.
std::optional<double> cssNumber(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    // Signs, exponents and percent signs are rejected here, before from_chars could accept part of
    // them.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos)
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "1.2.3" stops at the second point and is refused.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}

WebView::WebView(const Rect& frame)
    : View(frame)
    , m_document(std::make_shared<TextView>(Rect { 0, 0, frame.width(), frame.height() }))
{
    m_document->setEditable(false);
    m_document->setSelectable(true);
    // Clear, so the backgrounds painted by this view show behind the text.
    m_document->setBackgroundColor(Color::clear());
    m_document->setFont(Font::systemFont(15));
    addSubview(m_document);
    setBackgroundColor(Color::whiteColor());
}

// Makes one pass over the source, dropping tags, decoding entities and folding white space. A
// blank is only noted in pendingSpace and written when more text follows on the same line, so "one
// \n two" gives "one two" and no line starts with a blank.
std::string WebView::plainTextFromHTML(std::string_view html)
{
    // Lower-cased once: each skipped element looks for its end tag in it, from where it stands.
    const std::string lowered = HtmlStyledText::lowercase(html);
    std::string out;
    bool pendingSpace = false;
    // Does nothing at the start or after another line break, so nested or adjacent block tags
    // produce one break, not several.
    auto newline = [&] {
        pendingSpace = false;
        if (!out.empty() && out.back() != '\n')
            out += '\n';
    };
    size_t i = 0;
    while (i < html.size()) {
        char c = html[i];
        if (c == '<') {
            size_t close = html.find('>', i);
            // A "<" that is never closed ends the scan, and the rest of the source is dropped.
            if (close == std::string_view::npos)
                break;
            // Offsets from html are used in lowered and the other way round, so both must have the
            // same length.
            std::string tag = lowered.substr(i + 1, close - i - 1);
            bool closing = !tag.empty() && tag[0] == '/';
            std::string name = tag.substr(closing ? 1 : 0);
            name = name.substr(0, name.find_first_of(" \t\r\n/"));
            i = close + 1;
            if (!closing && (name == "script" || name == "style" || name == "head" || name == "title")) {
                auto end = lowered.find("</" + name, i);
                // Stops at the end tag itself, which the next round handles like any other tag.
                // Without an end tag, everything up to the end is skipped.
                i = end == std::string::npos ? html.size() : end;
                continue;
            }
            if (HtmlStyledText::isBlockTag(name))
                newline();
            continue;
        }
        if (c == '&') {
            // Only as far as the longest entity: a text of ampersands without semicolons stays linear.
            size_t semicolon = html.substr(i, 11).find(';');
            // With no semicolon within reach, control falls through and the ampersand is kept as
            // an ordinary character.
            if (semicolon != std::string_view::npos) {
                semicolon += i;
                auto decoded = HtmlStyledText::decodeEntity(html.substr(i + 1, semicolon - i - 1));
                i = semicolon + 1;
                // An entity that decodes to nothing leaves the white space around it as one blank.
                if (decoded.empty())
                    continue;
                if (pendingSpace && !out.empty() && out.back() != '\n')
                    out += ' ';
                pendingSpace = false;
                out += decoded;
                continue;
            }
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            pendingSpace = true;
            ++i;
            continue;
        }
        if (pendingSpace && !out.empty() && out.back() != '\n')
            out += ' ';
        pendingSpace = false;
        out += c;
        ++i;
    }
    return trimmed(out);
}

void WebView::loadHTMLString(std::string html)
{
    if (auto delegate = m_delegate.lock();
        delegate && !delegate->webViewShouldStartLoadWithRequest(*this, "about:blank", WebViewNavigationType::Other))
        return;
    // Reached only after the delegate agrees or when there is none; a refusal leaves the previous
    // page and its text in place.
    m_html = std::move(html);
    m_document->setText(plainTextFromHTML(m_html));
    setNeedsLayout();
    setNeedsDisplay();
}

std::string WebView::documentText() const
{
    return m_document->text();
}

// Accepts three names, "#" with three or six hex digits, and the rgb forms. Anything else gives no
// value rather than a default colour.
std::optional<Color> WebView::colorFromCSS(std::string_view css)
{
    std::string text = HtmlStyledText::lowercase(trimmed(css));
    if (text == "white")
        return Color::whiteColor();
    if (text == "black")
        return Color::black();
    if (text == "transparent")
        return Color::clear();
    if (!text.empty() && text[0] == '#') {
        std::string hex = text.substr(1);
        // The short form doubles each digit: "#f80" becomes "ff8800", which gives 1, about 0.53
        // and 0.
        if (hex.size() == 3)
            hex = { hex[0], hex[0], hex[1], hex[1], hex[2], hex[2] };
        // Checked before stoi, which would throw on text that is not a number.
        if (hex.size() != 6 || !std::all_of(hex.begin(), hex.end(), ::isxdigit))
            return std::nullopt;
        auto channel = [&](int at) { return std::stoi(hex.substr(at, 2), nullptr, 16) / 255.0; };
        return Color::rgb(channel(0), channel(2), channel(4), 1);
    }
    // rgb(r, g, b) or rgba(r, g, b, a), either name with three or four numbers.
    std::string_view call = text;
    if (call.starts_with("rgba("))
        call.remove_prefix(5);
    else if (call.starts_with("rgb("))
        call.remove_prefix(4);
    else
        return std::nullopt;
    if (!call.ends_with(')'))
        return std::nullopt;
    call.remove_suffix(1);
    std::vector<double> numbers;
    for (size_t start = 0;;) {
        size_t comma = call.find(',', start);
        auto number = cssNumber(call.substr(start, comma == std::string_view::npos ? call.npos : comma - start));
        // Refuses a fifth number, and also an empty part such as the one after a trailing comma.
        if (!number || numbers.size() == 4)
            return std::nullopt;
        numbers.push_back(*number);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    if (numbers.size() < 3)
        return std::nullopt;
    // "rgba(255, 0, 0, 0.5)" gives red 1 with alpha 0.5; with three numbers the colour is opaque.
    double alpha = numbers.size() == 4 ? numbers[3] : 1.0;
    return Color::rgb(numbers[0] / 255.0, numbers[1] / 255.0, numbers[2] / 255.0, std::clamp(alpha, 0.0, 1.0));
}

// Records the script and picks out assignments to document.body.style with a single-quoted value.
// They are handled in order, so the last one to a property wins. The result is an empty string
// whatever the script says.
std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script)
{
    m_scripts.push_back(script);
    static const std::regex assignment(R"(document\.body\.style\.([A-Za-z]+)\s*=\s*'([^']*)')");
    for (auto it = std::sregex_iterator(script.begin(), script.end(), assignment); it != std::sregex_iterator(); ++it) {
        std::string property = (*it)[1].str();
        std::string value = (*it)[2].str();
        if (property == "backgroundColor")
            m_bodyBackground = colorFromCSS(value);
        else if (property == "color")
            m_bodyText = colorFromCSS(value);
        else if (HtmlStyledText::lowercase(property).find("userselect") != std::string::npos)
            m_allowsSelection = HtmlStyledText::lowercase(value) != "none";
    }
    applyStyle();
    return {};
}

void WebView::setUserStyleSheet(std::string css)
{
    m_userStyleSheet = std::move(css);
    static const std::regex linkRule(R"(a:link\s*\{\s*color:\s*([^;}]+)\s*;?\s*\})");
    std::smatch match;
    // For "a:link { color: #f80; }" the captured part is "#f80". A sheet without such a rule keeps
    // the earlier link colour.
    if (std::regex_search(m_userStyleSheet, match, linkRule))
        m_linkColor = colorFromCSS(match[1].str());
    // isRightToLeft searches the stored sheet, so this has to come after the assignment above.
    m_document->setTextAlignment(isRightToLeft() ? TextAlignment::Right : TextAlignment::Natural);
}

// Asks the delegate and records the address; nothing is fetched here. False means the delegate
// refused, and the address is then not recorded.
bool WebView::startNavigation(const std::string& url, WebViewNavigationType type)
{
    if (auto delegate = m_delegate.lock(); delegate && !delegate->webViewShouldStartLoadWithRequest(*this, url, type))
        return false;
    m_navigations.push_back(url);
    return true;
}

// Searches the HTML as it was loaded, since the displayed text no longer has its tags. Addresses
// come in source order, with duplicates kept.
std::vector<std::string> WebView::linkURLs() const
{
    static const std::regex link(R"(<a\s[^>]*href\s*=\s*["']([^"']*)["'])", std::regex::icase);
    std::vector<std::string> urls;
    for (auto it = std::sregex_iterator(m_html.begin(), m_html.end(), link); it != std::sregex_iterator(); ++it)
        urls.push_back((*it)[1].str());
    return urls;
}

bool WebView::isRightToLeft() const
{
    static const std::regex rtl(R"(direction\s*:\s*rtl)");
    return std::regex_search(m_userStyleSheet, rtl);
}

void WebView::applyStyle()
{
    // Without a body colour the text view keeps the colour it has.
    if (m_bodyText)
        m_document->setTextColor(*m_bodyText);
    m_document->setSelectable(m_allowsSelection);
    setNeedsDisplay();
}

Size WebView::sizeThatFits(Size size) const
{
    // An empty document takes no height but keeps the offered width.
    if (m_document->text().empty())
        return { size.width, 0 };
    return m_document->sizeThatFits(size);
}

void WebView::layoutSubviews()
{
    View::layoutSubviews();
    // The text view fills the bounds and has to follow every change of size.
    m_document->setFrame({ 0, 0, bounds().width(), bounds().height() });
}

void WebView::drawRect(GraphicsContext& context, const Rect& rect)
{
    View::drawRect(context, rect);
    // Runs before the subviews are drawn, so the colour covers the view's own background but stays
    // behind the text.
    if (m_bodyBackground)
        context.fillRect(bounds(), *m_bodyBackground);
}

}
