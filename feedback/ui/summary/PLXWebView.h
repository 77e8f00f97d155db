#pragma once

#include "platform/ui/EmbeddedWebView.h"

#include <memory>

class PLXWebViewDelegate {
public:
    virtual ~PLXWebViewDelegate() = default;
    virtual void finishedLoading() = 0;
};

// An HTML text in the platform's embedded web view: as a block of a scrolling stack that grows to its content
// (configuration 0), as a full page (1), or plain (any other). Links open outside the app.
class PLXWebView : public vyra::View, public vyra::EmbeddedWebViewNavigationDelegate {
public:
    enum : unsigned { kConfigurationStackBlock = 0, kConfigurationFullPage = 1 };
    static constexpr const char* kViewportUserScript
        = "var meta = document.createElement('meta'); meta.setAttribute('name', 'viewport'); "
          "meta.setAttribute('content', 'initial-scale=1, user-scalable=no'); "
          "document.getElementsByTagName('head')[0].appendChild(meta);";

    // The embedded view is made once the wrapper is shared: use create.
    static std::shared_ptr<PLXWebView> create(unsigned configuration);
    explicit PLXWebView(unsigned configuration);
    ~PLXWebView() override;
    std::string className() const override { return "PLXWebView"; }

    unsigned configuration() const { return m_configuration; }
    std::weak_ptr<PLXWebViewDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<PLXWebViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<vyra::EmbeddedWebView> containedWebView() const { return m_containedWebView.lock(); }
    const std::shared_ptr<vyra::LayoutConstraint>& heightConstraint() const { return m_heightConstraint; }
    double verticalPadding() const { return m_verticalPadding; }
    double horizontalPadding() const { return m_horizontalPadding; }

    void loadHTMLString(const std::string& html);
    void resizeToFitContent();
    void addHeightConstraintWithHeight(double height);
    void updateViewport();
    // What a content size change of the embedded view does.
    void contentSizeDidChange(vyra::Size size);

    vyra::EmbeddedNavigationPolicy embeddedWebViewDecidePolicyForNavigation(
        vyra::EmbeddedWebView&, const std::string& url, vyra::EmbeddedNavigationType type) override;
    void embeddedWebViewDidFinishNavigation(vyra::EmbeddedWebView&) override;

private:
    void build();

    unsigned m_configuration = 0;
    std::weak_ptr<PLXWebViewDelegate> m_delegate;
    std::weak_ptr<vyra::EmbeddedWebView> m_containedWebView;
    std::shared_ptr<vyra::LayoutConstraint> m_heightConstraint;
    double m_verticalPadding = 0;
    double m_horizontalPadding = 0;
    uint64_t m_contentSizeObservation = 0;
};
