/*
 * Runs the terms step of the watch setup flow against a local HTTPS server and a simulated watch,
 * then checks the requests, the watch messages, the page on top and what agreeing or disagreeing
 * leads to. Online cases serve a property list for /terms; offline cases make that request fail
 * and give the watch its own texts. Both must be prepared before the flow passes the capture page,
 * since the terms are fetched from then on. The fixture works on state from its base class, and
 * newMessages hands out just what was sent since its previous call, so some tests call it merely
 * to discard earlier traffic. The last test compares locale identifiers without any flow.
 */
#include "SetupPagesTestSupport.h"

#include "companion/app/BRVBackupManager.h"
#include "companion/setup/pages/terms/BRVQAGenericTermsUIRequest.h"
#include "companion/setup/pages/terms/BRVTermsConditionsController.h"
#include "companion/setup/pages/terms/GandleSimpleTCController.h"
#include "platform/account/UserAccountCenter.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/net/HostReachability.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/remotepages/RemotePage.h"
#include "platform/remotepages/RemotePageFormat.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/WebView.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatchCenter.h"

#include <algorithm>

using namespace vyra;
using vyra::testing::HttpsTestServer;

namespace {

// Builds a one-page document as an XML property list. The clientInfo dictionary sits at the top
// level beside the pages and carries the agree dialog's words in the online tests. The accepted
// postback goes into every document built here; the link test later looks for it in the request
// bodies.
std::string markup(const Array& elements, Dictionary clientInfo = {}, std::string title = "Terms and Conditions")
{
    Dictionary page { { "identifier", Value("terms") }, { "title", Value(title) }, { "elements", Value(elements) } };
    Dictionary top { { RemotePageFormat::kFormatKey, Value(RemotePageFormat::kFormatName) },
        { RemotePageFormat::kPagesKey, Value(Array { Value(page) }) }, { "clientInfo", Value(clientInfo) },
        { "postback", Value(Dictionary { { "accepted", Value(true) } }) } };
    auto data = PropertyListCodec::serialize(Value(top), PropertyListCodec::Format::Xml).value();
    return std::string(data.begin(), data.end());
}

// The optional third argument lands under a key that depends on the type: element("link", "Read
// more", "/terms/more", "post") stores it as url, while element("button", "Agree", "agree") stores
// it as name. A null argument leaves its key out, so links built here have no name.
Value element(const char* type, const char* text, const char* nameOrUrl = nullptr, const char* method = nullptr)
{
    // The type is wrapped in std::string because == on two char pointers would compare addresses,
    // not text.
    Dictionary values { { "type", Value(type) }, { std::string(type) == "html" ? "html" : "text", Value(text) } };
    if (nameOrUrl)
        values[std::string(type) == "link" ? "url" : "name"] = Value(nameOrUrl);
    if (method)
        values["httpMethod"] = Value(method);
    return Value(values);
}

Data bytes(const std::string& text)
{
    return Data(text.begin(), text.end());
}

class TermsPageTest : public vyra::testing::SetupPagesTest {
protected:
    void SetUp() override
    {
        SetupPagesTest::SetUp();
        standIn("BRVVellorLoginViewController");
        standIn("BRVGandleWristSelectionController");
        // A fixed phone locale makes the locale comparison with the watch repeatable. It is
        // process-wide, so TearDown resets it to keep it from leaking into other tests.
        LocaleServices::setCurrentLocaleIdentifier("en_US");
    }
    void TearDown() override
    {
        LocaleServices::resetToDefaults();
        SetupPagesTest::TearDown();
    }

    void serveOnlineTerms(int status = 200, std::string body = {})
    {
        // The default markup is filled in just for an empty body with status 200. Thus (500, "")
        // really serves an empty error answer, while (200, "") serves good terms.
        if (body.empty() && status == 200)
            body = markup(
                { element("html", "<p>Online terms</p>"), element("button", "Agree", "agree"),
                    element("button", "Disagree", "disagree"), element("link", "Read more", "/terms/more", "post") },
                { { "agreeDialogTitle", Value("Server title") }, { "agreeDialogText", Value("Server text") },
                    { "agreeDialogCancel", Value("Server cancel") }, { "agreeDialogOK", Value("Server OK") } });
        // Status and body are captured by value because the handler runs long after this call has
        // returned.
        server.on("POST", "/terms",
            [status, body](auto&) { return HttpsTestServer::Reply(status, "application/x-plist", body); });
    }

    std::shared_ptr<BRVTermsConditionsController> termsPage() const
    {
        // The terms controller may already be among the driver's pages or still be waiting as the
        // next one, so both places are searched. The result is null if neither holds it; callers
        // assert on that.
        for (auto& page : driver->gandleControllers()) {
            if (auto terms = std::dynamic_pointer_cast<BRVTermsConditionsController>(page))
                return terms;
        }
        return std::dynamic_pointer_cast<BRVTermsConditionsController>(driver->nextControllerAfterHold());
    }

    // The watch's offline terms: a licence, and markup offering licence and warranty when asked.
    void giveWatchOfflineTerms(bool withMultiterms)
    {
        // Needs a paired watch, because the terms are stored on it. Without multiterms the flow
        // shows the plain licence page; with them it shows a RemotePage whose VyraTerms and
        // VyraWarranty buttons open the two texts.
        SimulatedWatch::OfflineTerms terms;
        terms.license = bytes("<html><body><p>Offline licence</p></body></html>");
        terms.warranty = bytes("<p>Offline warranty</p>");
        if (withMultiterms)
            terms.multiterms = bytes(
                markup({ element("button", "Licence", "VyraTerms"), element("button", "Warranty", "VyraWarranty"),
                    element("button", "Agree", "agree"), element("button", "Disagree", "disagree") }));
        watch->setOfflineTerms(terms);
    }

    // A watch paired through the capture page whose compatibility state the test moves by hand.
    void pairWatchStayingInThePairedState()
    {
        auto added = SimulatedWatchCenter::shared().addWatch(SimulatedWatchIdentity {});
        // A failed ASSERT leaves just this helper, not the calling test. The state has to be
        // chosen before pairing, since it is applied when the watch pairs.
        ASSERT_TRUE(added);
        (*added)->setCompatibilityStateOnPair(PairedWatchRegistry::kCompatibilityStatePaired);
        watch = *added;
        driver->run();
        host->device = vyra::testing::pairWatchByMagicCode(env, watch);
    }

    // Takes the title of the action to choose, not of the alert. The clock is advanced so that
    // work started by the choice has run before the caller checks anything.
    void tapAlert(const std::string& title)
    {
        ASSERT_TRUE(ui->currentAlert());
        ASSERT_TRUE(ui->chooseAlertAction(title).ok()) << title;
        env.advance(1);
    }

    void pressButton(const std::string& name)
    {
        // Needs a RemotePage on top; a test that opened another page must pop it first. The press
        // goes straight to the object model instead of through a tap on the screen.
        auto page = std::dynamic_pointer_cast<RemotePage>(driver->navigationController()->topViewController());
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->objectModel());
        for (auto& e : page->elements()) {
            // Links are matched by their text as well, because element() gives them a url and no
            // name.
            if (e.name == name || (e.type == RemotePageElement::Type::Link && e.text == name)) {
                page->objectModel()->pageDidPressElement(*page, e);
                env.advance(1);
                return;
            }
        }
        FAIL() << "no element " << name;
    }
};

TEST_F(TermsPageTest, OnlineRoadAsksForTheTermsWritesTheWatchLocaleAndAgreesWithTheServersWords)
{
    serveOnlineTerms();
    // The phone's 24-hour choice is set before the flow starts, so that it can be found in the
    // watch's preferences below.
    auto global = PrefsDomainStore::forDomain(PrefsDomainStore::kGlobalDomain);
    (void)global->setObjectForKey(Value(true), "QuelmICUForce24HourTime");
    startFlowPastCapture();

    // The online road sends this one query; a query for offline terms would show up here as a
    // second message.
    EXPECT_EQ(newMessages(), std::vector<std::string> { "query-warranty-sentinel" });
    EXPECT_EQ(topClassName(), "RemotePage");
    auto terms = termsPage();
    ASSERT_TRUE(terms);
    EXPECT_TRUE(terms->onlineTerms());

    auto posted = server.requestsTo("/terms");
    ASSERT_EQ(posted.size(), 1u);
    auto parameters = PropertyListCodec::parse(bytes(posted[0].body)).value();
    ASSERT_EQ(parameters["terms"].size(), 2u);
    EXPECT_EQ(parameters["terms"].at(0)["name"].string(), "Pirrel");
    EXPECT_EQ(parameters["terms"].at(1)["name"].string(), "Privacy");
    EXPECT_EQ(parameters["format"].string(), UserAccountCenter::kTermsFormatSetupPages);
    // The watch has no warranty sentinel here, so neither the header nor a third terms entry is
    // sent.
    EXPECT_FALSE(posted[0].hasHeader("X-Vuv-Show-Warranty"));
    EXPECT_EQ(posted[0].header("X-Vuv-Device-Model"), "MJ3T2");
    // The expected text is exactly 27 characters long, so whatever follows 13S1 is left open.
    EXPECT_EQ(posted[0].header("X-Vuv-Paired-Client-Info").substr(0, 27), "<Watch1,2> <Pirrel;2.0;13S1");

    // The watch's languages and locale, and the phone's 24-hour choice (the locales agree); no push.
    auto accessor = WatchPrefsDomainAccessor::create(PrefsDomainStore::kGlobalDomain, host->device->pairingID(),
        host->device->valueForProperty(PairedWatchDevice::kLocalPairingDataStorePath).toString());
    EXPECT_EQ(accessor->objectForKey("QuelmLanguages"), Value(Array { Value("en") }));
    EXPECT_EQ(accessor->stringForKey("QuelmLocale"), "en_US");
    EXPECT_EQ(accessor->objectForKey("QuelmICUForce24HourTime"), Value(true));
    EXPECT_TRUE(accessor->objectForKey("QuelmICUForce12HourTime").isNull());
    EXPECT_TRUE(watch->preferenceDomain(PrefsDomainStore::kGlobalDomain).empty());
    render("terms-online");

    pressButton("agree");
    ASSERT_TRUE(ui->currentAlert());
    // The alert's words come from the clientInfo of the served markup. Cancelling must leave the
    // terms page up, which is why agree can be pressed a second time.
    EXPECT_EQ(ui->currentAlert()->title(), "Server title");
    tapAlert("Server cancel");
    EXPECT_EQ(topClassName(), "RemotePage");
    pressButton("agree");
    tapAlert("Server OK");
    EXPECT_EQ(topClassName(), "BRVVellorLoginViewController");
    // Nothing is deleted on the watch after agreeing, as no sentinel was found.
    EXPECT_EQ(newMessages(), std::vector<std::string> {});
}

TEST_F(TermsPageTest, TheWarrantySentinelAddsTheWarrantyAndIsDeletedAfterAgreeing)
{
    serveOnlineTerms();
    WatchBackup backup;
    backup.name = "Old Watch";
    // The active backup is set before the flow because its name travels with the sentinel query.
    BRVBackupManager::sharedBackupManager()->setActiveBackup(backup);
    pairWatch();
    watch->setWarrantySentinel(true);
    startFlowPastCapture();
    EXPECT_EQ(watch->lastWarrantyQueryBackupName(), "Old Watch");
    auto posted = server.requestsTo("/terms");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].header("X-Vuv-Show-Warranty"), "true");
    auto parameters = PropertyListCodec::parse(bytes(posted[0].body)).value();
    // The warranty is appended after the two usual entries, hence index 2.
    ASSERT_EQ(parameters["terms"].size(), 3u);
    EXPECT_EQ(parameters["terms"].at(2)["name"].string(), "PirrelWarranty");
    // Discards the messages sent so far, so that the last check sees just the deletion.
    newMessages();
    pressButton("agree");
    tapAlert("Server OK");
    EXPECT_EQ(newMessages(), std::vector<std::string> { "delete-warranty-sentinel" });
    EXPECT_FALSE(watch->warrantySentinelExists());
}

TEST_F(TermsPageTest, AnythingButASuccessfulAnswerWithABodyTakesTheOfflineRoad)
{
    // Each row pairs a server answer or lost network with the offline page expected. In the last
    // row the empty body with status 200 becomes good default markup, so reachability alone causes
    // the offline road.
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool offline;
        bool multiterms;
        const char* shown;
    };
    std::vector<Case> cases {
        { "server error without error object", 503, "", false, false, "GandleSimpleTCController" },
        { "empty success", 204, "", false, false, "GandleSimpleTCController" },
        { "error status with markup", 500, markup({ element("text", "Error page") }), false, true, "RemotePage" },
        { "not markup", 200, "<html>oops</html>", false, false, "GandleSimpleTCController" },
        { "phone offline", 200, "", true, true, "RemotePage" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives every row a fresh fixture. The framework's own SetUp and TearDown surround the
        // loop, so the calls stay balanced: each manual TearDown ends the previous set-up, and the
        // framework ends the last.
        TearDown();
        SetUp();
        serveOnlineTerms(c.status, c.body);
        // Flags of 0 mean the network is not reachable; nullopt is passed for the rows where the
        // server itself must answer.
        HostReachability::shared().setFlags(c.offline ? std::optional<uint32_t>(0) : std::nullopt);
        pairWatch();
        giveWatchOfflineTerms(c.multiterms);
        startFlowPastCapture();
        // The order matters: the offline terms are requested after the sentinel query, once the
        // online attempt has failed.
        EXPECT_EQ(newMessages(), (std::vector<std::string> { "query-warranty-sentinel", "query-offline-terms" }));
        EXPECT_EQ(topClassName(), c.shown);
        auto terms = termsPage();
        ASSERT_TRUE(terms);
        // The class name alone would not do, since served markup and the watch's multiterms both
        // appear as a RemotePage.
        EXPECT_FALSE(terms->onlineTerms());
        EXPECT_EQ(std::string(terms->offlineLicense().begin(), terms->offlineLicense().end()),
            "<html><body><p>Offline licence</p></body></html>");
    }
}

TEST_F(TermsPageTest, OfflineLicencePageAgreesWithTheLocalWordsAndDisagreeResets)
{
    // An empty 500 answer forces the offline road, and without multiterms the licence page comes
    // up directly.
    serveOnlineTerms(500, "");
    pairWatch();
    giveWatchOfflineTerms(false);
    startFlowPastCapture();
    auto licence
        = std::dynamic_pointer_cast<GandleSimpleTCController>(driver->navigationController()->topViewController());
    ASSERT_TRUE(licence);
    EXPECT_EQ(licence->webView()->documentText(), "Offline licence");
    ASSERT_EQ(licence->webView()->evaluatedScripts().size(), 3u);
    EXPECT_TRUE(licence->webView()->evaluatedScripts()[0].starts_with("document.body.style.backgroundColor="));
    EXPECT_EQ(licence->webView()->bodyBackgroundColor(), CompanionPalette::backgroundColor());
    render("terms-offline-licence");

    ASSERT_TRUE(ui->tap("Agree").ok());
    env.advance(1);
    ASSERT_TRUE(ui->currentAlert());
    EXPECT_EQ(ui->currentAlert()->title(), "Agree to the Terms?");
    // Cancelling keeps the licence page on screen, so Disagree can still be tapped.
    tapAlert("Cancel");
    ASSERT_TRUE(ui->tap("Disagree").ok());
    env.advance(1);
    EXPECT_EQ(host->resets, (std::vector<std::pair<bool, uint64_t>> { { true, 17 } }));
}

TEST_F(TermsPageTest, OfflineMultitermsOfferLicenceAndWarrantyAndAgreeLocally)
{
    HostReachability::shared().setFlags(0);
    pairWatch();
    giveWatchOfflineTerms(true);
    startFlowPastCapture();
    ASSERT_EQ(topClassName(), "RemotePage");
    pressButton("VyraWarranty");
    auto warranty
        = std::dynamic_pointer_cast<GandleSimpleTCController>(driver->navigationController()->topViewController());
    ASSERT_TRUE(warranty);
    EXPECT_EQ(warranty->title(), "Warranty");
    // The warranty page is popped because pressButton needs the RemotePage on top again.
    driver->navigationController()->popViewControllerAnimated(false);
    env.advance(1);
    pressButton("VyraTerms");
    EXPECT_EQ(driver->navigationController()->topViewController()->title(), "Terms and Conditions");
    driver->navigationController()->popViewControllerAnimated(false);
    env.advance(1);
    pressButton("agree");
    ASSERT_TRUE(ui->currentAlert());
    // Offline there is no clientInfo from a server, so the alert uses the local title and an Agree
    // action.
    EXPECT_EQ(ui->currentAlert()->title(), "Agree to the Terms?");
    tapAlert("Agree");
    EXPECT_EQ(topClassName(), "BRVVellorLoginViewController");
    // The terms pages left the stack once the next page was shown.
    for (auto& controller : driver->navigationController()->viewControllers())
        EXPECT_NE(controller->className(), "RemotePage");
}

TEST_F(TermsPageTest, OnlineDisagreeResetsWithTheTermsEvent)
{
    serveOnlineTerms();
    startFlowPastCapture();
    pressButton("disagree");
    // Disagreeing online must record the same reset as disagreeing on the offline licence page.
    EXPECT_EQ(host->resets, (std::vector<std::pair<bool, uint64_t>> { { true, 17 } }));
}

TEST_F(TermsPageTest, NothingIsAskedBeforeTheWatchEntersCompatibilityState3)
{
    serveOnlineTerms();
    pairWatchStayingInThePairedState();
    // Drops the pairing traffic, so that the empty list below proves the terms page itself has
    // asked nothing.
    newMessages();
    capture->done();
    env.advance(2);
    EXPECT_TRUE(logged("Terms Controller has begun observing for Compatibility State Changes"));
    EXPECT_EQ(newMessages(), std::vector<std::string> {});
    auto registry = PairedWatchRegistry::sharedInstance();
    // State 2 is observed and logged but must not start the queries; the capture page stays on top
    // until the configure state arrives.
    registry->enterCompatibilityStateForDevice(PairedWatchRegistry::kCompatibilityStateUpdateRequired, host->device);
    EXPECT_EQ(newMessages(), std::vector<std::string> {});
    EXPECT_TRUE(logged("Terms Controller: Entered Compatibility State: 2"));
    EXPECT_EQ(topClassName(), "BRVPindleCaptureViewController");
    registry->enterCompatibilityStateForDevice(PairedWatchRegistry::kCompatibilityStateConfigure, host->device);
    env.advance(2);
    EXPECT_EQ(newMessages(), std::vector<std::string> { "query-warranty-sentinel" });
    EXPECT_EQ(topClassName(), "RemotePage");
    // Once answered, later state changes ask nothing more.
    registry->enterCompatibilityStateForDevice(PairedWatchRegistry::kCompatibilityStateConfigure, host->device);
    EXPECT_EQ(newMessages(), std::vector<std::string> {});
}

// The application object moves a configured watch on to the normal state as soon as it sees state 3; a page
// that starts after that must not wait for a state 3 that has come and gone.
TEST_F(TermsPageTest, APageStartedInState3OrAfterTheWatchMovedOnToNormalAsksAtOnce)
{
    struct Case {
        const char* name;
        uint16_t state;
        bool asks;
    };
    const Case cases[] = {
        { "configure", PairedWatchRegistry::kCompatibilityStateConfigure, true },
        { "normal, configured before the page", PairedWatchRegistry::kCompatibilityStateNormal, true },
        { "update required", PairedWatchRegistry::kCompatibilityStateUpdateRequired, false },
    };
    serveOnlineTerms();
    pairWatchStayingInThePairedState();
    auto registry = PairedWatchRegistry::sharedInstance();
    // The rows share one watch and run in order: the first takes it through configure, so by the
    // second it has already been configured before the page exists.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        registry->enterCompatibilityStateForDevice(c.state, host->device);
        env.runUntilIdle();
        newMessages();
        auto page = std::make_shared<BRVTermsConditionsController>();
        page->setDelegate(driver);
        env.advance(1);
        auto sent = newMessages();
        // Counts the one query instead of comparing the whole list, so other messages caused by
        // the state change do not matter.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "query-warranty-sentinel"), c.asks ? 1 : 0);
    }
}

TEST_F(TermsPageTest, AnswersAfterTheFlowWasResetAreDropped)
{
    serveOnlineTerms();
    pairWatch();
    driver->run();
    capture->done();
    env.runUntilIdle();
    // Keeps a reference to the waiting page, so it outlives the reset and is still there when the
    // late answer comes in.
    auto held = driver->nextControllerAfterHold();
    ASSERT_TRUE(held);
    // The reset comes before the watch answers the sentinel query.
    driver->_resetAnimated(false);
    // Lets the watch's answer arrive. The page must drop it, which shows in the log line and in
    // the absence of a /terms request.
    env.advance(1);
    EXPECT_TRUE(logged("Ignoring callback because no longer top controller"));
    EXPECT_TRUE(server.requestsTo("/terms").empty());
    EXPECT_EQ(topClassName(), "BRVPindleCaptureViewController");
}

TEST_F(TermsPageTest, LinksGetTheWatchHeadersOnlyOverHttpsToTheServices)
{
    serveOnlineTerms();
    // Points at the same test server under the name localhost, so both requests arrive in one
    // place and can be compared.
    std::string foreign = "https://localhost:" + std::to_string(server.port()) + "/terms/more";
    server.on("POST", "/terms/more", [](auto&) {
        return HttpsTestServer::Reply(200, "application/x-plist", markup({ element("text", "More terms") }));
    });
    // Registers /terms again; this later markup is the one that must be served, since the two
    // links exist only there.
    serveOnlineTerms(200,
        markup({ element("link", "Service link", "/terms/more", "post"),
            element("link", "Foreign link", foreign.c_str(), "POST") }));
    startFlowPastCapture();
    pressButton("Service link");
    pressButton("Foreign link");
    auto more = server.requestsTo("/terms/more");
    // Requests are listed in the order of the presses: index 0 is the service link, index 1 the
    // foreign one.
    ASSERT_EQ(more.size(), 2u);
    for (auto* field : { "X-Vuv-Client-Info", "X-Vuv-Paired-Client-Info", "X-Vuv-Device-Model" }) {
        SCOPED_TRACE(field);
        EXPECT_TRUE(more[0].hasHeader(field));
        EXPECT_FALSE(more[1].hasHeader(field));
    }
    // Both carry the postback as a property list.
    EXPECT_EQ(more[0].method, "POST");
    EXPECT_EQ(more[0].header("Content-Type"), "application/x-plist");
    EXPECT_NE(more[1].body.find("accepted"), std::string::npos);
}

TEST(TermsLocales, ComponentsMustAgreePairwise)
{
    struct Case {
        const char* watch;
        const char* phone;
        bool agree;
    };
    // A part present on one side alone counts as a difference: en against en_US fails for the
    // region, zh_Hant_TW against zh_TW for the script, en_US_POSIX for the variant. Hyphens and
    // underscores are equal as separators, and the calendar keyword after @ is ignored.
    const Case cases[] = {
        { "en_US", "en_US", true },
        { "en_GB", "en_US", false },
        { "en", "en", true },
        { "en", "en_US", false },
        { "zh_Hant_TW", "zh_TW", false },
        { "zh_Hant_TW", "zh-Hant-TW", true },
        { "en_US_POSIX", "en_US", false },
        { "de_DE@calendar=gregorian", "de_DE", true },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.watch) + " / " + c.phone);
        EXPECT_EQ(BRVTermsConditionsController::localesAgree(c.watch, c.phone), c.agree);
    }
}

}
