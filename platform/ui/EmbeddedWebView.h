#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/HtmlStyledText.h"
#include "platform/ui/ScrollView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

class EmbeddedWebLinkRouter;
class EmbeddedWebView;
class ImageView;
class TextView;

enum class EmbeddedNavigationType { LinkActivated, FormSubmitted, BackForward, Reload, FormResubmitted, Other };
enum class EmbeddedNavigationPolicy { Cancel, Allow };

class EmbeddedWebViewNavigationDelegate {
public:
    virtual ~EmbeddedWebViewNavigationDelegate() = default;
    // Every navigation asks: the document's own load ("about:blank", Other) and every tapped link.
    virtual EmbeddedNavigationPolicy embeddedWebViewDecidePolicyForNavigation(
        EmbeddedWebView&, const std::string&, EmbeddedNavigationType)
    {
        return EmbeddedNavigationPolicy::Allow;
    }
    // The document has loaded and its user scripts have run (on the main queue, after the load call).
    virtual void embeddedWebViewDidFinishNavigation(EmbeddedWebView&) { }
};

// The embedded web view: an HTML text (no network, no base location) laid out as HtmlStyledText reads it, in a
// scroll view whose content size is the laid-out document's. User scripts added for document end run when a
// document has loaded (recorded; main-frame ones only, as there are no frames); scripts evaluated later are
// recorded too. Scripts do one thing here: one that sets the content attribute of the page's "viewport" meta
// element (or appends a new one) changes the viewport, and a viewport "width=N" lays the document out N
// points wide (the view's width otherwise). A tapped link asks the navigation delegate, which decides; links it
// allows are recorded as navigations (nothing is fetched).
//
//   auto web = std::make_shared<EmbeddedWebView>(Rect(0, 0, 320, 0));
//   web->addUserScript({ viewportScript, EmbeddedWebView::InjectionTime::DocumentEnd, true });
//   web->setNavigationDelegate(self);
//   web->observeContentSize([weak](Size size) { ... });
//   web->loadHTMLString(html);
class EmbeddedWebView : public View {
public:
    enum class InjectionTime { DocumentStart, DocumentEnd };
    struct UserScript {
        std::string source;
        InjectionTime injectionTime = InjectionTime::DocumentEnd;
        bool forMainFrameOnly = true;
    };
    // The body's margin around the document (points).
    static constexpr double kMargin = 8;

    explicit EmbeddedWebView(const Rect& frame = {});
    ~EmbeddedWebView() override;
    std::string className() const override { return "EmbeddedWebView"; }

    // Loads the document, unless the navigation delegate cancels its load.
    void loadHTMLString(std::string html);
    const std::string& html() const { return m_html; }
    const HtmlDocument& document() const { return m_document; }
    // The page title (the document's <title>).
    const std::string& title() const { return m_document.title; }
    bool isLoading() const { return m_loading; }

    void addUserScript(UserScript script);
    const std::vector<UserScript>& userScripts() const { return m_userScripts; }
    // Every script that ran, user scripts and evaluated ones, in order.
    const std::vector<std::string>& executedScripts() const { return m_executedScripts; }
    // Runs a script; the completion (on the main queue) gets null: scripts here have no results.
    void evaluateJavaScript(const std::string& script, std::function<void(const Value& result)> completion = {});
    // The viewport meta element's content, as the page or its scripts set it.
    const std::optional<std::string>& viewportContent() const { return m_viewport; }
    // The width the document is laid out at.
    double layoutWidth() const;

    std::weak_ptr<EmbeddedWebViewNavigationDelegate> navigationDelegate() const { return m_delegate; }
    void setNavigationDelegate(std::weak_ptr<EmbeddedWebViewNavigationDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    // What a tap on a link does; answers whether the delegate let it go ahead.
    bool tapLink(const std::string& url);
    const std::vector<std::string>& navigations() const { return m_navigations; }

    std::shared_ptr<ScrollView> scrollView() const { return m_scrollView; }
    // Told each time the scroll view's content size changes (with the new size); answers a token to stop.
    using ContentSizeObserver = std::function<void(Size)>;
    uint64_t observeContentSize(ContentSizeObserver observer);
    void removeContentSizeObserver(uint64_t token);

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;

private:
    void runScript(const std::string& script);
    void rebuildBlocks();
    // The document laid out at a width: its size, and with `place` the blocks moved there.
    Size layoutDocument(double width, bool place) const;
    void setContentSize(Size size);

    std::string m_html;
    HtmlDocument m_document;
    bool m_loading = false;
    uint64_t m_loadToken = 0;
    std::vector<UserScript> m_userScripts;
    std::vector<std::string> m_executedScripts;
    std::optional<std::string> m_viewport;
    std::weak_ptr<EmbeddedWebViewNavigationDelegate> m_delegate;
    std::vector<std::string> m_navigations;
    std::shared_ptr<ScrollView> m_scrollView;
    std::vector<std::shared_ptr<View>> m_blockViews;
    std::shared_ptr<EmbeddedWebLinkRouter> m_linkRouter;
    std::map<uint64_t, ContentSizeObserver> m_contentSizeObservers;
    uint64_t m_nextObserver = 1;
};

}
