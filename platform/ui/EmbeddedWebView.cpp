#include "platform/ui/EmbeddedWebView.h"

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

#include <cctype>
#include <limits>

namespace vyra {

namespace {

constexpr double kTextInset = 12;

bool endsBlock(const std::string& tag)
{
    static const char* blocks[] = { "br", "br/", "/p", "/h1", "/h2", "/h3", "/li", "/div", "/tr" };
    for (auto* block : blocks) {
        if (tag == block)
            return true;
    }
    return false;
}

}

EmbeddedWebView::EmbeddedWebView(const Rect& frame)
    : View(frame)
    , m_scroller(std::make_shared<ScrollView>(Rect { 0, 0, frame.width(), frame.height() }))
    , m_text(std::make_shared<Label>(Rect {}))
{
    m_text->setNumberOfLines(0);
    m_text->setFont(Font::systemFont(14));
    m_scroller->addSubview(m_text);
    addSubview(m_scroller);
}

std::string EmbeddedWebView::textOfHtml(const std::string& html)
{
    std::string text;
    std::string tag;
    bool inTag = false;
    bool tagNameDone = false;
    bool skipping = false;
    for (size_t i = 0; i < html.size(); ++i) {
        char c = html[i];
        if (inTag) {
            if (c == '>') {
                inTag = false;
                if (endsBlock(tag))
                    text += '\n';
                if (tag == "style" || tag == "script" || tag == "head")
                    skipping = true;
                else if (tag == "/style" || tag == "/script" || tag == "/head")
                    skipping = false;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                tagNameDone = true;
            } else if (!tagNameDone && tag.size() < 8) {
                tag += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            continue;
        }
        if (c == '<') {
            inTag = true;
            tagNameDone = false;
            tag.clear();
            continue;
        }
        if (skipping)
            continue;
        if (c == '&') {
            static const std::pair<const char*, const char*> entities[]
                = { { "&amp;", "&" }, { "&lt;", "<" }, { "&gt;", ">" }, { "&quot;", "\"" }, { "&nbsp;", " " } };
            bool replaced = false;
            for (auto& [entity, value] : entities) {
                size_t length = std::char_traits<char>::length(entity);
                if (html.compare(i, length, entity) == 0) {
                    text += value;
                    i += length - 1;
                    replaced = true;
                    break;
                }
            }
            if (replaced)
                continue;
        }
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
        if (c == ' ' && (text.empty() || text.back() == ' ' || text.back() == '\n'))
            continue;
        text += c;
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

void EmbeddedWebView::loadHTMLStringBaseURL(const std::string& html, std::optional<std::string> baseUrl)
{
    m_loads.push_back({ html, std::move(baseUrl) });
    m_text->setText(textOfHtml(html));
    setNeedsLayout();
}

std::string EmbeddedWebView::stringByEvaluatingJavaScriptFromString(const std::string& script)
{
    m_scripts.push_back(script);
    return {};
}

void EmbeddedWebView::setTextColor(Color color)
{
    m_text->setTextColor(color);
}

std::string EmbeddedWebView::documentText() const
{
    return m_text->text();
}

void EmbeddedWebView::layoutSubviews()
{
    auto bounds = this->bounds();
    m_scroller->setFrame(bounds);
    double width = bounds.width() - 2 * kTextInset;
    Size size = m_text->sizeThatFits({ width, std::numeric_limits<double>::max() });
    m_text->setFrame({ kTextInset, kTextInset, width, size.height });
    m_scroller->setContentSize({ bounds.width(), size.height + 2 * kTextInset });
}

}
