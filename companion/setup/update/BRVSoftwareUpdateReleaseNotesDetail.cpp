/*
 * Shows release notes in a web view that follows the app's colours. loadView sets up the view
 * itself and passes the link colour in a style sheet, while viewWillAppear styles the page's body
 * by script, each time the view is about to appear.
 */
#include "companion/setup/update/BRVSoftwareUpdateReleaseNotesDetail.h"

#include "companion/app/BRVStyle.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/WebView.h"

using namespace vyra;

namespace {
ClassRegistry::Registrar<BRVSoftwareUpdateReleaseNotesDetail> s_registrar("BRVSoftwareUpdateReleaseNotesDetail");
constexpr double kNormalDecelerationRate = 0.998;
}

BRVSoftwareUpdateReleaseNotesDetail::BRVSoftwareUpdateReleaseNotesDetail()
{
    setTitle(ResourceBundle::mainBundle()->localizedStringForKey("ABOUT_THIS_UPDATE", "", "Software Update"));
}

void BRVSoftwareUpdateReleaseNotesDetail::loadView()
{
    auto web = std::make_shared<WebView>(Rect { 0, 0, 10, 10 });
    web->setDetectsNetworkReachability(false);
    // A view that is not opaque lets the background colour set next show through.
    web->setOpaque(false);
    web->setBackgroundColor(CompanionPalette::backgroundColor());
    web->setHasWhiteScrollIndicators(true);
    web->setShowsBackgroundShadow(false);
    web->setAllowsDoubleTapZoom(false);
    web->setLoadsSynchronously(true);
    web->setMinimumZoomFontSize(0);
    web->setUserStyleSheet("a:link {color: " + CompanionPalette::cssString(BRVAppTintColor()) + ";}\n");
    setView(web);
}

void BRVSoftwareUpdateReleaseNotesDetail::viewWillAppear(bool animated)
{
    SoftwareUpdateReleaseNotesDetail::viewWillAppear(animated);
    auto web = webView();
    // Without a web view there is nothing to style.
    if (!web)
        return;
    web->setDecelerationRate(kNormalDecelerationRate);
    web->stringByEvaluatingJavaScriptFromString("document.body.style.webkitUserSelect='none';");
    auto background = CompanionPalette::cssString(CompanionPalette::backgroundColor());
    // The page's body and the view behind it get the same colour, so no edge shows where the page
    // ends.
    web->stringByEvaluatingJavaScriptFromString("document.body.style.backgroundColor='" + background + "';");
    web->setBackgroundColor(CompanionPalette::backgroundColor());
    web->stringByEvaluatingJavaScriptFromString(
        "document.body.style.color='" + CompanionPalette::cssString(CompanionPalette::textColor()) + "';");
}
