#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

class Label;
class ScrollView;

// A view that shows an HTML document. There is no web engine on this platform: the view keeps what it was
// asked to load and to run (loads and scripts are recorded, in order, for the caller and tests to read) and
// shows the document's readable text in its scroll view.
class EmbeddedWebView : public View {
public:
    struct Load {
        std::string html;
        std::optional<std::string> baseUrl;
    };

    explicit EmbeddedWebView(const Rect& frame = {});
    std::string className() const override { return "EmbeddedWebView"; }

    void loadHTMLStringBaseURL(const std::string& html, std::optional<std::string> baseUrl);
    // Records the script and answers "" (nothing is evaluated).
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    const std::vector<Load>& loads() const { return m_loads; }
    const std::vector<std::string>& scripts() const { return m_scripts; }

    // Settings of the document view, kept as given.
    bool dataDetectorsEnabled() const { return m_dataDetectors; }
    void setDataDetectorsEnabled(bool value) { m_dataDetectors = value; }
    bool documentTakesTouches() const { return m_documentTakesTouches; }
    void setDocumentTakesTouches(bool value) { m_documentTakesTouches = value; }
    bool loadsSynchronously() const { return m_synchronous; }
    void setLoadsSynchronously(bool value) { m_synchronous = value; }
    bool doubleTapZoomEnabled() const { return m_doubleTapZoom; }
    void setDoubleTapZoomEnabled(bool value) { m_doubleTapZoom = value; }
    bool backgroundShadowHidden() const { return m_shadowHidden; }
    void setBackgroundShadowHidden(bool value) { m_shadowHidden = value; }
    double minimumZoomFontSize() const { return m_minimumZoomFontSize; }
    void setMinimumZoomFontSize(double value) { m_minimumZoomFontSize = value; }
    const std::string& userStyleSheet() const { return m_userStyleSheet; }
    void setUserStyleSheet(std::string css) { m_userStyleSheet = std::move(css); }
    bool whiteScrollIndicators() const { return m_whiteIndicators; }
    void setWhiteScrollIndicators(bool value) { m_whiteIndicators = value; }

    void setTextColor(Color color);
    std::shared_ptr<ScrollView> scrollView() const { return m_scroller; }
    // The readable text of the last document.
    std::string documentText() const;

    // The text of an HTML fragment: tags dropped, block ends as line breaks, common entities decoded.
    static std::string textOfHtml(const std::string& html);

    void layoutSubviews() override;

private:
    std::vector<Load> m_loads;
    std::vector<std::string> m_scripts;
    bool m_dataDetectors = true;
    bool m_documentTakesTouches = true;
    bool m_synchronous = false;
    bool m_doubleTapZoom = true;
    bool m_shadowHidden = false;
    bool m_whiteIndicators = false;
    double m_minimumZoomFontSize = 0;
    std::string m_userStyleSheet;
    std::shared_ptr<ScrollView> m_scroller;
    std::shared_ptr<Label> m_text;
};

}
