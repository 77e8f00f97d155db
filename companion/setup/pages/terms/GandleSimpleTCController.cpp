/*
 * Shows one HTML document above a Disagree / Agree toolbar and hands the reader's choice to a
 * delegate. The document's bytes arrive in the constructor and wait there until viewDidLoad, which
 * builds the toolbar and the web view, loads the markup and recolours it by script. Both buttons
 * end in the same delegate call with a different flag. The page neither closes itself nor keeps
 * the answer, so what happens next is up to the delegate.
 */
#include "companion/setup/pages/terms/GandleSimpleTCController.h"

#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WebView.h"

using namespace vyra;

namespace {

std::string localized(const std::string& key)
{
    return ResourceBundle::mainBundle()->localizedStringForKey(key, "", "Localizable");
}

}

GandleSimpleTCController::GandleSimpleTCController(std::string title, Data content)
    : m_content(std::move(content))
{
    setTitle(std::move(title));
    navigationItem()->setHidesBackButton(false);
}

void GandleSimpleTCController::agree()
{
    // The delegate is held weakly: once its owner has gone, a tap on either button does nothing.
    if (auto delegate = this->delegate())
        delegate->gandleTCSubControllerDidFinishWithAgree(*this, true);
}

void GandleSimpleTCController::disagree()
{
    if (auto delegate = this->delegate())
        delegate->gandleTCSubControllerDidFinishWithAgree(*this, false);
}

void GandleSimpleTCController::viewDidLoad()
{
    view()->setBackgroundColor(Color::black());
    // The toolbar belongs to this controller and its items keep the handlers, so capturing a
    // strong pointer there would form a cycle and keep the page alive for good.
    std::weak_ptr<GandleSimpleTCController> weak
        = std::static_pointer_cast<GandleSimpleTCController>(shared_from_this());

    m_toolbar = std::make_shared<Toolbar>();
    m_toolbar->setBarStyle(BarStyle::Black);
    m_toolbar->setTranslucent(true);
    m_toolbar->setTintColor(BRVButtonTintColor());
    m_toolbar->setItems({
        std::make_shared<BarButtonItem>(localized("DISAGREE"), BarButtonItemStyle::Plain,
            [weak](BarButtonItem&) {
                if (auto self = weak.lock())
                    self->disagree();
            }),
        std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace),
        std::make_shared<BarButtonItem>(localized("AGREE"), BarButtonItemStyle::Done,
            [weak](BarButtonItem&) {
                if (auto self = weak.lock())
                    self->agree();
            }),
    });

    m_webView = std::make_shared<WebView>(view()->bounds());
    m_webView->setOpaque(false);
    m_webView->setBackgroundColor(CompanionPalette::backgroundColor());
    // The document shows the terms only, without zoom; it still scrolls.
    m_webView->setHasWhiteScrollIndicators(true);
    m_webView->setShowsBackgroundShadow(false);
    m_webView->setAllowsDoubleTapZoom(false);
    // The scripts below touch document.body straight after loadHTMLString, so the document has to
    // be in place when that call returns.
    m_webView->setLoadsSynchronously(true);
    m_webView->setMinimumZoomFontSize(0);
    // Links get their colour here because the first two scripts below set colours on the body
    // element only.
    m_webView->setUserStyleSheet("a:link {color: " + CompanionPalette::cssString(BRVButtonTintColor()) + ";}\n");
    view()->addSubview(m_webView);
    view()->addSubview(m_toolbar);

    // With empty content the web view stays blank and no script runs; the toolbar still works.
    if (!m_content.empty()) {
        m_webView->loadHTMLString(std::string(m_content.begin(), m_content.end()));
        m_webView->stringByEvaluatingJavaScriptFromString("document.body.style.backgroundColor='"
            + CompanionPalette::cssString(CompanionPalette::backgroundColor()) + "';");
        m_webView->stringByEvaluatingJavaScriptFromString(
            "document.body.style.color='" + CompanionPalette::cssString(CompanionPalette::textColor()) + "';");
        m_webView->stringByEvaluatingJavaScriptFromString(BRVWebTextColorScript());
    }
    updateLayout();
}

void GandleSimpleTCController::updateLayout()
{
    // A layout pass may come before viewDidLoad has made the views. The web view is made in the
    // same method, so this one check stands for both.
    if (!m_toolbar)
        return;
    auto bounds = view()->bounds();
    Size size = m_toolbar->sizeThatFits({ bounds.width(), 0 });
    m_toolbar->setFrame({ 0, bounds.height() - size.height, bounds.width(), size.height });
    // The document fills what lies between the top 64 points and the toolbar: with a height of 568
    // and a toolbar of 44 it gets 568 - 44 - 64 = 460.
    m_webView->setFrame({ 0, 64, bounds.width(), bounds.height() - size.height - 64 });
}
