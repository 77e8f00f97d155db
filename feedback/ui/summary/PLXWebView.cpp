/*
 * Wraps an embedded web view and keeps its size or viewport in step with the loaded page. create
 * constructs the wrapper and then runs build, which adds the web view, sets this object as
 * navigation delegate and starts observing the content size. Loaded HTML later reports back
 * through those two routes: size changes reach contentSizeDidChange, and a finished load informs
 * the delegate and updates the viewport. The configuration given at construction decides how each
 * of these steps behaves.
 */
#include "feedback/ui/summary/PLXWebView.h"

#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"

#include <cstdio>

std::shared_ptr<PLXWebView> PLXWebView::create(unsigned configuration)
{
    auto view = std::make_shared<PLXWebView>(configuration);
    view->build();
    return view;
}

PLXWebView::PLXWebView(unsigned configuration)
    : vyra::View(vyra::Rect {})
    , m_configuration(configuration)
{
    setBackgroundColor(vyra::Color::whiteColor());
}

// The observation is ended while the web view still exists; the wrapper refers to it weakly, so it
// may already be gone.
PLXWebView::~PLXWebView()
{
    if (auto web = containedWebView())
        web->removeContentSizeObserver(m_contentSizeObservation);
}

void PLXWebView::build()
{
    auto web = std::make_shared<vyra::EmbeddedWebView>();
    // Injected at document end, when the page's head exists for the script to append to.
    if (m_configuration == kConfigurationStackBlock || m_configuration == kConfigurationFullPage)
        web->addUserScript({ kViewportUserScript, vyra::EmbeddedWebView::InjectionTime::DocumentEnd, true });
    if (m_configuration == kConfigurationStackBlock) {
        // A block grows to its full content height, so scrolling inside it would only compete with
        // the surrounding scroll view. The padding must be set before the metrics below are read.
        web->scrollView()->setScrollEnabled(false);
        m_verticalPadding = 10;
        m_horizontalPadding = 20;
    }
    web->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(web);
    m_containedWebView = web;
    std::map<std::string, double> metrics { { "hp", m_horizontalPadding }, { "vp", m_verticalPadding } };
    std::map<std::string, std::shared_ptr<vyra::View>> views { { "web", web }, { "v", sharedAs<vyra::View>() } };
    for (auto format : { "H:|-(hp)-[web]-(hp)-|", "V:|-(vp)-[web]-(vp)-|" }) {
        if (auto made = vyra::LayoutConstraint::constraintsWithVisualFormat(format, 0, metrics, views))
            addConstraints(*made);
    }
    web->setNavigationDelegate(sharedAs<PLXWebView>());
    // The web view keeps this callback and is itself a subview of the wrapper, so a strong capture
    // would form a cycle and neither would be released.
    std::weak_ptr<PLXWebView> weakSelf = sharedAs<PLXWebView>();
    m_contentSizeObservation = web->observeContentSize([weakSelf](vyra::Size size) {
        if (auto self = weakSelf.lock())
            self->contentSizeDidChange(size);
    });
}

void PLXWebView::loadHTMLString(const std::string& html)
{
    if (auto web = containedWebView())
        web->loadHTMLString(html);
}

// Uses the scroll view's current content height, so it is useful only once the page has been laid
// out.
void PLXWebView::resizeToFitContent()
{
    if (auto web = containedWebView())
        addHeightConstraintWithHeight(web->scrollView()->contentSize().height);
}

void PLXWebView::addHeightConstraintWithHeight(double height)
{
    // Both paddings are added because the web view is inset at top and bottom: content of 300 with
    // a padding of 10 needs 320.
    double total = height + 2 * m_verticalPadding;
    // The one constraint is changed in place; adding another for each new height would leave
    // contradictory constraints.
    if (m_heightConstraint) {
        m_heightConstraint->setConstant(total);
    } else {
        m_heightConstraint
            = vyra::LayoutConstraint::constraintWithItem(sharedAs<vyra::View>(), vyra::LayoutAttribute::Height,
                vyra::LayoutRelation::Equal, nullptr, vyra::LayoutAttribute::NotAnAttribute, 1, total);
        addConstraint(m_heightConstraint);
    }
    // Lays the parent out at once so that its other subviews move along with the new height.
    if (auto parent = superview())
        parent->layoutIfNeeded();
}

// Writes the web view's present width into the page's viewport tag. A page without such a tag is
// left as it is.
void PLXWebView::updateViewport()
{
    auto web = containedWebView();
    if (!web)
        return;
    char script[256];
    std::snprintf(script, sizeof script,
        "var meta = document.querySelector('meta[name=viewport]'); if (meta) { meta.setAttribute('content', "
        "'width=%fpx initial-scale=1 user-scalable=no'); }",
        web->frame().size.width);
    web->evaluateJavaScript(script);
}

// A stack block answers a height change by resizing itself, while a full page keeps its size and
// refreshes the viewport instead. Other configurations do nothing.
void PLXWebView::contentSizeDidChange(vyra::Size size)
{
    double current = m_heightConstraint ? m_heightConstraint->constant() : 0;
    if (size.height != current && m_configuration == kConfigurationStackBlock)
        return resizeToFitContent();
    if (m_configuration == kConfigurationFullPage)
        updateViewport();
}

vyra::EmbeddedNavigationPolicy PLXWebView::embeddedWebViewDecidePolicyForNavigation(
    vyra::EmbeddedWebView&, const std::string& url, vyra::EmbeddedNavigationType type)
{
    // Navigations of type Other proceed inside the view. The remaining types are cancelled here
    // and their URL is passed to the application, if there is one.
    if (type == vyra::EmbeddedNavigationType::Other)
        return vyra::EmbeddedNavigationPolicy::Allow;
    if (auto application = vyra::Application::shared())
        application->openURL(url);
    return vyra::EmbeddedNavigationPolicy::Cancel;
}

// The delegate hears of the load before the viewport is rewritten. It is held weakly, so a
// delegate that has gone away is skipped.
void PLXWebView::embeddedWebViewDidFinishNavigation(vyra::EmbeddedWebView&)
{
    if (auto delegate = m_delegate.lock())
        delegate->finishedLoading();
    updateViewport();
}
