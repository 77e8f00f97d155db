/*
 * Drives the legal pane and the document pages it opens. The licence and the legal notices come
 * from the watch: a row tapped early waits with a spinner and opens by itself on the reply, or on
 * a failure with a substitute text. The warranty is made from the pane's own strings and does not
 * wait. The last test sends navigation requests to an open page and checks which of them leave the
 * app.
 */
#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVLegalController.h"
#include "companion/settings/BRVLegalMessagePane.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/AlertController.h"
#include "platform/watch/PairedWatchRegistry.h"

using namespace vyra;

namespace {

using Kind = SimulatedWatchSystemSettings::RequestKind;

class LegalPaneTest : public vyra::testing::PairedPaneTest<BRVLegalController> {
protected:
    void TearDown() override
    {
        // The warranty test changes the preferred languages, which would otherwise stay set for
        // later tests.
        LocaleServices::resetToDefaults();
        PairedPaneTest::TearDown();
    }
    // Shows the pane before the watch has answered.
    void open()
    {
        pane = BRVLegalController::create();
        showAtOnce();
    }
    std::string text(const char* key) { return pane->localizedString(key, "Legal"); }
    template <typename Page> std::shared_ptr<Page> top()
    {
        // Gives null when a page of another type is on top, so one check covers both that a page
        // opened and that it is the right one.
        return std::dynamic_pointer_cast<Page>(navigation->topViewController());
    }
    std::shared_ptr<BRVLegalMessagePane> openDocument(const char* key)
    {
        // Null means that the tap failed or that no document page was on top after the wait, for
        // example because the row is still waiting. Tests about a document from the watch
        // therefore let the reply come in first.
        if (!driver->tap(text(key)).ok())
            return nullptr;
        driver->settle(1);
        return top<BRVLegalMessagePane>();
    }
};

TEST_F(LegalPaneTest, TheLicenceRowSpinsUntilTheReplyThenOpens)
{
    open();
    ASSERT_TRUE(driver->tap(text("LICENSE")).ok());
    driver->settle(0);
    EXPECT_EQ(pane->remoteLoadingSpecifier(), pane->licenseSpecifier());
    EXPECT_EQ(navigation->topViewController(), pane);
    driver->settle(2);
    auto page = top<BRVLicensePane>();
    ASSERT_TRUE(page);
    EXPECT_FALSE(pane->remoteLoadingSpecifier());
    EXPECT_NE(page->webView()->documentText().find("Software Licence Agreement"), std::string::npos);
}

TEST_F(LegalPaneTest, AFailureOpensTheLicenceFallbackWithTheAlert)
{
    // Set before open(), which sends the request. Here the tap comes while that request is still
    // running, so its failure opens the page; in the next test the failure comes first and the tap
    // sends a new request.
    watch->systemSettings().failNextRequest(Kind::LegalDocuments, 2);
    open();
    ASSERT_TRUE(driver->tap(text("LICENSE")).ok());
    driver->settle(2);
    EXPECT_TRUE(pane->errorHasOccurred());
    EXPECT_TRUE(driver->currentAlert());
    auto page = top<BRVLicensePane>();
    ASSERT_TRUE(page);
    std::string shown = page->webView()->documentText();
    EXPECT_NE(shown.find(BRVLegalController::kLegalInformationURL), std::string::npos) << shown;
    // The address in the substitute text is also a link, and the only one on the page.
    EXPECT_EQ(page->webView()->linkURLs(), (std::vector<std::string> { BRVLegalController::kLegalInformationURL }));
}

TEST_F(LegalPaneTest, AfterAFailureATapAsksAgainOnceAndOpensOnTheAnswer)
{
    watch->systemSettings().failNextRequest(Kind::LegalDocuments, 2);
    open();
    driver->settle(2);
    ASSERT_TRUE(pane->errorHasOccurred());
    driver->currentAlert()->dismissViewController(false);
    driver->settle(1);
    ASSERT_TRUE(driver->tap(text("LEGAL_NOTICES")).ok());
    ASSERT_TRUE(driver->tap(text("LEGAL_NOTICES")).ok()) << "a second tap while asking keeps waiting";
    driver->settle(0);
    // After two taps the same row is still waiting: the second neither cancels the wait nor opens
    // the page early.
    EXPECT_EQ(pane->remoteLoadingSpecifier(), pane->legalNoticesSpecifier());
    driver->settle(2);
    EXPECT_FALSE(pane->errorHasOccurred());
    auto page = top<BRVLegalNoticesPane>();
    ASSERT_TRUE(page);
    EXPECT_NE(page->webView()->documentText().find("Legal Notices"), std::string::npos);
}

TEST_F(LegalPaneTest, TheWarrantyOpensAtOnceByEditionAndOnlyItFollowsRightToLeft)
{
    struct Case {
        const char* name;
        int64_t edition;
        const char* language;
        const char* detail;
        bool rightToLeft;
    };
    // Edition 3 selects the 2Y text, while edition 1 stands for the others and gets the 1Y text.
    // The last case changes only the language, so its direction cannot come from the edition.
    const Case cases[] = {
        { "edition 3", 3, "en", "WARRANTY_POINTER_DETAIL_2Y", false },
        { "another edition", 1, "en", "WARRANTY_POINTER_DETAIL_1Y", false },
        { "right to left", 3, "ar", "WARRANTY_POINTER_DETAIL_2Y", true },
    };
    auto device = PairedWatchRegistry::sharedInstance()->allDevices().front();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The attributes are copied, changed in one entry and set back whole, so the device keeps
        // its other attributes.
        Dictionary attributes = device->valueForProperty(PairedWatchDevice::kHardwareAttributes).dictionary();
        attributes[PairedWatchDevice::kHardwareEditionKey] = Value(c.edition);
        device->setValueForProperty(PairedWatchDevice::kHardwareAttributes, Value(attributes));
        // The language and the edition are set before open(), so each case gets a new pane that
        // starts with them.
        LocaleServices::setPreferredLanguages({ c.language });
        open();
        auto warranty = openDocument("WARRANTY_POINTER");
        ASSERT_TRUE(std::dynamic_pointer_cast<BRVWarrantyPointerPane>(warranty)) << "no wait for the watch";
        // The page's HTML is the localised string itself, not a document sent by the watch.
        EXPECT_EQ(warranty->webView()->html(), text(c.detail));
        EXPECT_EQ(warranty->webView()->isRightToLeft(), c.rightToLeft);
        // Back on the legal pane, the wait lets the watch's reply arrive, so the licence can open
        // within the time openDocument() allows.
        navigation->popViewControllerAnimated(false);
        driver->settle(2);
        auto licence = openDocument("LICENSE");
        ASSERT_TRUE(licence);
        EXPECT_FALSE(licence->webView()->isRightToLeft()) << "the watch's documents keep their own direction";
    }
}

TEST_F(LegalPaneTest, OnlyTheDocumentLoadsAndOnlyWebLinksLeaveTheApp)
{
    struct Case {
        const char* name;
        const char* url;
        WebViewNavigationType type;
        bool openedOutside;
    };
    const Case cases[] = {
        { "a tapped https link", "https://www.example.com/terms", WebViewNavigationType::LinkClicked, true },
        { "a tapped http link", "HTTP://www.example.com/", WebViewNavigationType::LinkClicked, true },
        { "a tapped mail link", "mailto:someone@example.com", WebViewNavigationType::LinkClicked, false },
        { "a tapped script link", "javascript:alert(1)", WebViewNavigationType::LinkClicked, false },
        { "a tapped settings link", "prefs:root=General", WebViewNavigationType::LinkClicked, false },
        { "a tapped file link", "file:///etc/passwd", WebViewNavigationType::LinkClicked, false },
        { "a script's own navigation", "https://www.example.com/", WebViewNavigationType::Other, false },
        { "a frame of a blank page", "about:blank", WebViewNavigationType::Other, false },
        { "a form", "https://www.example.com/post", WebViewNavigationType::FormSubmitted, false },
        { "a refresh", "https://www.example.com/", WebViewNavigationType::Reload, false },
        { "going back", "https://www.example.com/", WebViewNavigationType::BackForward, false },
    };
    open();
    driver->settle(2);
    auto page = openDocument("LICENSE");
    ASSERT_TRUE(page);
    // The page refuses the navigations below, so this first makes sure that its own document was
    // let through.
    ASSERT_FALSE(page->webView()->documentText().empty()) << "the document's own load went ahead";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the list can hold only what this case opened.
        InstalledAppDirectory::clearOpenedURLs();
        // False is expected even for links that open outside, since the address is handed over and
        // the page itself does not move.
        EXPECT_FALSE(page->webView()->startNavigation(c.url, c.type)) << "nothing navigates inside the page";
        EXPECT_EQ(InstalledAppDirectory::openedURLs(),
            c.openedOutside ? std::vector<std::string> { c.url } : std::vector<std::string> {});
    }
    EXPECT_TRUE(page->webView()->navigations().empty());
    EXPECT_EQ(navigation->topViewController(), page) << "the page stays";
}

}
