#pragma once

#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

class WebView;

// How a navigation of an embedded web view started.
enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

// Decides which navigations an embedded web view goes ahead with.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Every load asks, the document's own one from a string too ("about:blank", Other).
    virtual bool webViewShouldStartLoadWithRequest(WebView&, const std::string&, WebViewNavigationType) { return true; }
};

// The legacy embedded web view: shows an HTML document as styled text and runs the small style scripts pages
// send it ("document.body.style.<property>='<css colour>';"); any other script is recorded and ignored. No
// network: a document comes only from a string.
class WebView : public View {
public:
    explicit WebView(const Rect& frame = {});
    std::string className() const override { return "WebView"; }

    // Loads the document, unless the delegate refuses its load ("about:blank", Other).
    void loadHTMLString(std::string html);

    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { m_delegate = std::move(delegate); }
    // A navigation the document starts by itself (a script, a refresh, a form, a frame) or a tapped link. Answers
    // whether it went ahead; the ones that did are recorded (nothing is fetched: there is no network here).
    bool startNavigation(const std::string& url, WebViewNavigationType type);
    const std::vector<std::string>& navigations() const { return m_navigations; }
    // The targets of the document's links, in document order.
    std::vector<std::string> linkURLs() const;
    bool tapLink(const std::string& url) { return startNavigation(url, WebViewNavigationType::LinkClicked); }
    // The style sheet lays the document out right to left.
    bool isRightToLeft() const;
    const std::string& html() const { return m_html; }
    // The document's text as it is shown: tags dropped, blocks on lines of their own, entities decoded.
    std::string documentText() const;
    static std::string plainTextFromHTML(std::string_view html);

    // Runs a script in the document; answers the empty string (scripts here have no results).
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    const std::vector<std::string>& evaluatedScripts() const { return m_scripts; }
    // Style of the document body, as the scripts and the style sheet set it.
    std::optional<Color> bodyBackgroundColor() const { return m_bodyBackground; }
    std::optional<Color> bodyTextColor() const { return m_bodyText; }
    std::optional<Color> linkColor() const { return m_linkColor; }
    bool allowsTextSelection() const { return m_allowsSelection; }

    // A user style sheet; the "a:link {color: ...;}" rule sets the link colour.
    const std::string& userStyleSheet() const { return m_userStyleSheet; }
    void setUserStyleSheet(std::string css);
    bool detectsNetworkReachability() const { return m_detectsReachability; }
    void setDetectsNetworkReachability(bool value) { m_detectsReachability = value; }
    // Settings of the browser view inside and of its preferences.
    bool allowsDoubleTapZoom() const { return m_doubleTapZoom; }
    void setAllowsDoubleTapZoom(bool value) { m_doubleTapZoom = value; }
    bool loadsSynchronously() const { return m_loadsSynchronously; }
    void setLoadsSynchronously(bool value) { m_loadsSynchronously = value; }
    double minimumZoomFontSize() const { return m_minimumZoomFontSize; }
    void setMinimumZoomFontSize(double size) { m_minimumZoomFontSize = size; }

    // The scroll view that holds the document.
    std::shared_ptr<TextView> scrollView() const { return m_document; }
    bool showsBackgroundShadow() const { return m_backgroundShadow; }
    void setShowsBackgroundShadow(bool value) { m_backgroundShadow = value; }
    bool hasWhiteScrollIndicators() const { return m_whiteIndicators; }
    void setHasWhiteScrollIndicators(bool value) { m_whiteIndicators = value; }
    // 0.998 is the normal rate, 0.99 the fast one.
    double decelerationRate() const { return m_decelerationRate; }
    void setDecelerationRate(double rate) { m_decelerationRate = rate; }

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

    // A colour in style-sheet form ("#FFFFFF", "#FFF", "rgb(1, 2, 3)", "rgba(1, 2, 3, 0.5)", "white", "black").
    static std::optional<Color> colorFromCSS(std::string_view css);

private:
    void applyStyle();

    std::string m_html;
    std::weak_ptr<WebViewDelegate> m_delegate;
    std::vector<std::string> m_navigations;
    std::shared_ptr<TextView> m_document;
    std::vector<std::string> m_scripts;
    std::optional<Color> m_bodyBackground;
    std::optional<Color> m_bodyText;
    std::optional<Color> m_linkColor;
    bool m_allowsSelection = true;
    std::string m_userStyleSheet;
    bool m_detectsReachability = true;
    bool m_doubleTapZoom = true;
    bool m_loadsSynchronously = false;
    double m_minimumZoomFontSize = 0;
    bool m_backgroundShadow = true;
    bool m_whiteIndicators = false;
    double m_decelerationRate = 0.998;
};

}
