/*
 * Lays an HTML text out as a column of text and image views inside a scroll view. A load parses
 * the text, runs the document-start scripts, rebuilds the block views, runs the document-end
 * scripts and lays out before it returns; only the end of loading waits for the main queue.
 * Scripts are searched for a viewport setting, whose width drives layoutDocument, and the
 * resulting size goes to the scroll view and the observers. Loads and link taps call
 * shared_from_this, so a shared_ptr must own the view.
 */
#include "platform/ui/EmbeddedWebView.h"

#include "platform/runtime/TaskQueues.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextView.h"

#include <cmath>
#include <regex>

namespace vyra {

namespace {

// Vertical room between blocks.
constexpr double kBlockSpacing = 8;

// The content a viewport script gives its meta element: setAttribute('content', '...') or .content = '...'.
std::optional<std::string> viewportContentOfScript(const std::string& script)
{
    if (script.find("viewport") == std::string::npos)
        return std::nullopt;
    // Group 1 is the opening quote, which must return at the end, and group 2 the text between,
    // which may hold neither kind of quote. For m.setAttribute('content', 'width=600') group 2 is
    // width=600.
    static const std::regex setter(R"(setAttribute\s*\(\s*['"]content['"]\s*,\s*(['"])([^'"]*)\1\s*\))");
    static const std::regex assignment(R"(\.content\s*=\s*(['"])([^'"]*)\1)");
    std::smatch match;
    if (std::regex_search(script, match, setter) || std::regex_search(script, match, assignment))
        return match[2].str();
    return std::nullopt;
}

}

// Tapped links of the text blocks go to their web view, which asks its navigation delegate.
class EmbeddedWebLinkRouter : public TextViewDelegate {
public:
    explicit EmbeddedWebLinkRouter(std::weak_ptr<EmbeddedWebView> view)
        : m_view(std::move(view))
    {
    }
    bool textViewShouldInteractWithURL(TextView&, const std::string& url, TextRange) override
    {
        if (auto view = m_view.lock())
            view->tapLink(url);
        return false;
    }

private:
    // Weak because the view owns the router through m_linkRouter; a strong pointer back would keep
    // both alive forever.
    std::weak_ptr<EmbeddedWebView> m_view;
};

EmbeddedWebView::EmbeddedWebView(const Rect& frame)
    : View(frame)
    , m_scrollView(std::make_shared<ScrollView>(Rect { 0, 0, frame.width(), frame.height() }))
{
    setBackgroundColor(Color::whiteColor());
    addSubview(m_scrollView);
}

EmbeddedWebView::~EmbeddedWebView() = default;

void EmbeddedWebView::loadHTMLString(std::string html)
{
    auto keep = shared_from_this();
    // Asked before any state changes, so a cancelled load leaves the old document, its blocks and
    // a pending end of loading as they were.
    if (auto delegate = m_delegate.lock(); delegate
        && delegate->embeddedWebViewDecidePolicyForNavigation(*this, "about:blank", EmbeddedNavigationType::Other)
            == EmbeddedNavigationPolicy::Cancel)
        return;
    m_html = std::move(html);
    m_document = HtmlStyledText::parse(m_html);
    // The page's own viewport replaces what earlier scripts set, and it must do so before the
    // scripts below run, or it would undo theirs.
    m_viewport = m_document.viewport;
    m_loading = true;
    for (const auto& script : m_userScripts) {
        if (script.injectionTime == InjectionTime::DocumentStart)
            runScript(script.source);
    }
    rebuildBlocks();
    for (const auto& script : m_userScripts) {
        if (script.injectionTime == InjectionTime::DocumentEnd)
            runScript(script.source);
    }
    setNeedsLayout();
    layoutIfNeeded();
    // Loading ends after the caller's turn, as a page's would; a newer load replaces the older one's end.
    uint64_t token = ++m_loadToken;
    std::weak_ptr<EmbeddedWebView> weak = std::static_pointer_cast<EmbeddedWebView>(shared_from_this());
    TaskQueues::main()->async([weak, token] {
        auto self = weak.lock();
        // Two loads in one turn take tokens 1 and 2: the first task finds 2 and leaves, so the
        // delegate hears of one end.
        if (!self || self->m_loadToken != token)
            return;
        self->m_loading = false;
        if (auto delegate = self->m_delegate.lock())
            delegate->embeddedWebViewDidFinishNavigation(*self);
    });
}

void EmbeddedWebView::addUserScript(UserScript script)
{
    m_userScripts.push_back(std::move(script));
}

// Records the script whether or not it has an effect. It only marks the layout as stale; the
// callers lay out afterwards.
void EmbeddedWebView::runScript(const std::string& script)
{
    m_executedScripts.push_back(script);
    if (auto content = viewportContentOfScript(script)) {
        m_viewport = *content;
        setNeedsLayout();
    }
}

void EmbeddedWebView::evaluateJavaScript(const std::string& script, std::function<void(const Value&)> completion)
{
    runScript(script);
    layoutIfNeeded();
    if (completion)
        TaskQueues::main()->async([completion] { completion(Value()); });
}

double EmbeddedWebView::layoutWidth() const
{
    if (m_viewport) {
        auto width = HtmlStyledText::viewportWidth(*m_viewport);
        // A viewport of "width=600" gives 600; a missing, non-positive or too large width falls
        // through to the view's own.
        if (width && *width > 0 && *width <= HtmlStyledText::kMaximumImageSide)
            return *width;
    }
    return bounds().width();
}

bool EmbeddedWebView::tapLink(const std::string& url)
{
    auto keep = shared_from_this();
    if (auto delegate = m_delegate.lock(); delegate
        && delegate->embeddedWebViewDecidePolicyForNavigation(*this, url, EmbeddedNavigationType::LinkActivated)
            == EmbeddedNavigationPolicy::Cancel)
        return false;
    m_navigations.push_back(url);
    return true;
}

uint64_t EmbeddedWebView::observeContentSize(ContentSizeObserver observer)
{
    uint64_t token = m_nextObserver++;
    m_contentSizeObservers.emplace(token, std::move(observer));
    return token;
}

void EmbeddedWebView::removeContentSizeObserver(uint64_t token)
{
    m_contentSizeObservers.erase(token);
}

void EmbeddedWebView::rebuildBlocks()
{
    for (auto& view : m_blockViews)
        view->removeFromSuperview();
    m_blockViews.clear();
    // Made here and not in the constructor, where shared_from_this cannot work yet.
    if (!m_linkRouter)
        m_linkRouter
            = std::make_shared<EmbeddedWebLinkRouter>(std::static_pointer_cast<EmbeddedWebView>(shared_from_this()));
    for (const auto& block : m_document.blocks) {
        std::shared_ptr<View> view;
        if (block.image) {
            view = std::make_shared<ImageView>(block.image);
            view->setContentMode(ContentMode::ScaleAspectFit);
        } else {
            auto text = std::make_shared<TextView>(Rect());
            text->setEditable(false);
            text->setScrollEnabled(false);
            text->setBackgroundColor(Color::clear());
            text->setTextContainerInset({});
            text->setAttributedText(block.text);
            text->setDelegate(m_linkRouter);
            view = text;
        }
        m_scrollView->addSubview(view);
        m_blockViews.push_back(view);
    }
}

// With width 320 the inner width is 304. An image of 608 by 200 becomes 304 by 100 at y 8, a text
// 20 high follows at 116, and the size is 320 by 144. Measuring and placing share this code so
// that sizeThatFits and the real layout agree.
Size EmbeddedWebView::layoutDocument(double width, bool place) const
{
    double inner = std::max(0.0, width - 2 * kMargin);
    double y = kMargin;
    for (size_t i = 0; i < m_blockViews.size() && i < m_document.blocks.size(); ++i) {
        const auto& block = m_document.blocks[i];
        const auto& view = m_blockViews[i];
        if (i > 0)
            y += kBlockSpacing;
        if (block.image) {
            // Wider than the page: scaled down to its width, keeping its proportions.
            Size size = block.imageSize;
            if (size.width > inner && size.width > 0)
                size = { inner, size.height * inner / size.width };
            if (place)
                view->setFrame({ kMargin, y, size.width, size.height });
            y += size.height;
        } else {
            double height = std::ceil(view->sizeThatFits({ inner, 0 }).height);
            if (place)
                view->setFrame({ kMargin, y, inner, height });
            y += height;
        }
    }
    // An empty document has no height at all, not even its two margins.
    if (m_blockViews.empty())
        return { width, 0 };
    return { width, y + kMargin };
}

void EmbeddedWebView::setContentSize(Size size)
{
    if (m_scrollView->contentSize() == size)
        return;
    m_scrollView->setContentSize(size);
    // Observers may add or remove observers while being called, so the loop walks a copy, and the
    // check below skips those removed meanwhile.
    auto observers = m_contentSizeObservers;
    for (auto& [token, observer] : observers) {
        if (m_contentSizeObservers.count(token))
            observer(size);
    }
}

void EmbeddedWebView::layoutSubviews()
{
    View::layoutSubviews();
    m_scrollView->setFrame({ 0, 0, bounds().width(), bounds().height() });
    setContentSize(layoutDocument(layoutWidth(), true));
}

Size EmbeddedWebView::sizeThatFits(Size size) const
{
    // A given width wins over the viewport's; zero or less means the width the page would be laid
    // out at.
    return layoutDocument(size.width > 0 ? size.width : layoutWidth(), false);
}

}
