/*
 * Shows legal texts as HTML in an embedded web view. loadView() styles the view, loads the markup
 * its subclass supplies and then recolours the loaded body by script, while the navigation
 * callback admits that one load. Notices, licence and RF-exposure texts come from the legal pane
 * that is current at that moment; the licence page can build a substitute, and the warranty page
 * picks a local string by watch edition.
 */
#include "companion/settings/BRVLegalMessagePane.h"

#include "companion/app/BRVStyle.h"
#include "companion/settings/BRVLegalController.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/NavigationItem.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/WatchAttributeController.h"

#include <algorithm>

using namespace vyra;

VYRA_REGISTER_CLASS(BRVLegalNoticesPane);
VYRA_REGISTER_CLASS(BRVLicensePane);
VYRA_REGISTER_CLASS(BRVWarrantyPointerPane);
VYRA_REGISTER_CLASS(BRVRFExposurePane);

namespace {

// Lower-cases the part before the first colon, so "HTTPS:" gives "https"; text without a colon
// gives an empty scheme, which matches neither allowed one.
std::string schemeOf(const std::string& url)
{
    auto colon = url.find(':');
    if (colon == std::string::npos)
        return {};
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

}

std::string BRVLegalMessagePane::legalString(const char* key) const
{
    return ResourceBundle::mainBundle()->localizedStringForKey(key, {}, "Legal");
}

bool BRVLegalMessagePane::interfaceIsRightToLeft()
{
    return LocaleServices::isRightToLeftLanguage(LocaleServices::preferredLanguages().front());
}

void BRVLegalMessagePane::loadView()
{
    SettingsViewController::loadView();
    view()->setBackgroundColor(CompanionPalette::backgroundColor());
    // The 10 by 10 frame is a placeholder until viewWillLayoutSubviews() sets the real one.
    m_webView = std::make_shared<WebView>(Rect { 0, 0, 10, 10 });
    m_webView->setDetectsNetworkReachability(false);
    m_webView->setOpaque(false);
    m_webView->setBackgroundColor(CompanionPalette::backgroundColor());
    m_webView->setDelegate(std::static_pointer_cast<BRVLegalMessagePane>(shared_from_this()));
    m_webView->setShowsBackgroundShadow(false);
    m_webView->setHasWhiteScrollIndicators(true);
    m_webView->setAllowsDoubleTapZoom(false);
    // Loading must finish inside loadHTMLString(): the flag that admits the document is cleared
    // right after it, and the scripts below need a loaded body to style.
    m_webView->setLoadsSynchronously(true);
    std::string css = "a:link {color: " + CompanionPalette::cssString(BRVAppTintColor()) + ";}\n";
    css += "body {font: 12px HelveticaNeue, sans-serif;}\n";
    // Of the pages here the warranty page alone asks for this; the others keep the direction of
    // their own markup.
    if (adjustTextDirection() && interfaceIsRightToLeft())
        css += "body {direction: rtl !important; }\n";
    m_webView->setUserStyleSheet(css);
    m_loadingDocument = true;
    // A page without markup loads an empty document.
    m_webView->loadHTMLString(markupString().value_or(""));
    m_loadingDocument = false;
    m_webView->stringByEvaluatingJavaScriptFromString("document.body.style.backgroundColor='"
        + CompanionPalette::cssString(CompanionPalette::backgroundColor()) + "';");
    m_webView->stringByEvaluatingJavaScriptFromString(
        "document.body.style.color='" + CompanionPalette::cssString(CompanionPalette::textColor()) + "';");
    m_webView->stringByEvaluatingJavaScriptFromString(BRVWebTextColorScript());
    view()->addSubview(m_webView);
}

void BRVLegalMessagePane::viewDidLoad()
{
    SettingsViewController::viewDidLoad();
    navigationItem()->setTitle(title());
}

void BRVLegalMessagePane::viewWillLayoutSubviews()
{
    SettingsViewController::viewWillLayoutSubviews();
    if (!m_webView)
        return;
    // The document starts below the navigation bar and ends above the tab bar.
    Rect bounds = view()->bounds();
    double top = topLayoutGuideLength();
    // With a height of 600 and guides of 64 and 49 the document gets 487; a view 100 high would
    // give -13, so the height stops at 0.
    double height = std::max(0.0, bounds.height() - top - bottomLayoutGuideLength());
    m_webView->setFrame({ bounds.x(), bounds.y() + top, bounds.width(), height });
}

bool BRVLegalMessagePane::webViewShouldStartLoadWithRequest(
    WebView&, const std::string& url, WebViewNavigationType type)
{
    // The markup comes from the watch: only the load of the document itself goes ahead in the app.
    if (m_loadingDocument && type == WebViewNavigationType::Other && url == "about:blank")
        return true;
    if (type == WebViewNavigationType::LinkClicked) {
        std::string scheme = schemeOf(url);
        if (scheme == "http" || scheme == "https")
            InstalledAppDirectory::openSensitiveURL(url);
    }
    // Refused even when the link was opened outside, so the legal text stays in the view.
    return false;
}

std::optional<std::string> BRVLegalNoticesPane::markupString() const
{
    auto pane = BRVLegalController::currentLegalPane();
    return pane ? pane->legalNoticesMarkup() : std::nullopt;
}

std::optional<std::string> BRVRFExposurePane::markupString() const
{
    auto pane = BRVLegalController::currentLegalPane();
    return pane ? pane->rfExposureMarkup() : std::nullopt;
}

std::optional<std::string> BRVLicensePane::markupString() const
{
    // An expired pane and a reply without a licence both lead to the fallback below.
    if (auto pane = BRVLegalController::currentLegalPane(); pane && pane->licenseMarkup())
        return pane->licenseMarkup();
    // Stays empty when no watch is paired, which leaves its place in the text blank.
    std::string version;
    auto devices = PairedWatchRegistry::sharedInstance()->pairedDevices();
    if (!devices.empty())
        version = devices.front()->valueForProperty(PairedWatchDevice::kMarketingVersion).string();
    std::string url = BRVLegalController::kLegalInformationURL;
    // The address fills both places, the link's target and its visible text.
    std::string link = BRVFillFormat("<a href=\"%@\">%@</a>", { url, url });
    return BRVFillFormat(legalString("LICENSE_FALLBACK"), { version, link });
}

std::optional<std::string> BRVWarrantyPointerPane::markupString() const
{
    auto devices = PairedWatchRegistry::sharedInstance()->allDevices();
    auto& attributes = WatchAttributeController::shared();
    // The attribute controller is shared, so the device chosen here is not private to this page;
    // with no devices it is left as it was.
    if (!devices.empty())
        attributes.setDevice(devices.front());
    // Edition 3 selects the two-year text, any other value the one-year text.
    return legalString(
        attributes.edition() == kTwoYearEdition ? "WARRANTY_POINTER_DETAIL_2Y" : "WARRANTY_POINTER_DETAIL_1Y");
}
