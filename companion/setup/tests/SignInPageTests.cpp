/*
 * Drives the setup flow to its two sign-in pages, the account page and the messaging page, and
 * checks where each outcome leads: the next page, an alert or the password reset pages. A test
 * first puts accounts, server answers and radio settings in place, then finishTerms walks the flow
 * to the page and typePasswordAndGo submits a password. Results are read from the driver, the
 * server's request list and the account and messaging services. Those services and the radio
 * settings are static or shared, so what a test changes there has to be undone before the next
 * one.
 */
#include "SetupPagesTestSupport.h"

#include "companion/setup/pages/signin/BRVMissivoLoginViewController.h"
#include "companion/setup/pages/signin/BRVVellorLoginViewController.h"
#include "platform/account/UserAccountCenter.h"
#include "platform/account/UserAccountStore.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/net/HttpCookieStorage.h"
#include "platform/remotepages/RemotePage.h"
#include "platform/remotepages/RemotePageFormat.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/system/RadioPreferences.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/watch/DeviceMessagingService.h"

using namespace vyra;
using vyra::testing::HttpsTestServer;

namespace {

using vyra::testing::plistText;

class SignInPageTest : public vyra::testing::SetupPagesTest {
public:
    void SetUp() override
    {
        SetupPagesTest::SetUp();
        DeviceMessagingService::resetForTesting();
        // The terms page comes just before sign-in and the location page is where a successful
        // sign-in lands, so replacing them keeps the tests on the sign-in pages themselves.
        for (auto* name :
            { "BRVTermsConditionsController", "BRVLocationOptinViewController", "BRVGandleWristSelectionController" })
            standIn(name);
        server.on("POST", UserAccountStore::kPropertiesPath, [](auto&) {
            return HttpsTestServer::Reply(200, "application/x-plist", plistText({ { "personID", Value("123") } }));
        });
        // Saving succeeds by default, with an empty body. A test that wants a failure calls
        // serveSave again after SetUp.
        serveSave(HttpsTestServer::Reply(200, "application/x-plist", ""));
    }
    void TearDown() override
    {
        // Radio settings are static and would otherwise carry one test's airplane mode into the
        // next.
        RadioPreferences::setAirplaneMode(false);
        RadioPreferences::setWifiEnabled(true);
        DeviceMessagingService::resetForTesting();
        SetupPagesTest::TearDown();
    }

    void serveSave(HttpsTestServer::Reply reply)
    {
        // Registering a path again replaces its earlier answer, so the last call before the
        // password is submitted decides. The reply is captured by value because the handler runs
        // after this function has returned.
        server.on("POST", UserAccountStore::kSaveToDevicePath, [reply](auto&) { return reply; });
    }

    void addCloudAccount()
    {
        UserAccountStore::shared()->addAccount(
            std::make_shared<UserAccount>("acct-1", UserAccount::kTypeCloud, "owner@example.com"));
    }

    // The flow to the page after the terms (the terms stand-in finishes).
    std::string finishTerms()
    {
        driver->run();
        pairWatch();
        capture->doneWithNext("BRVTermsConditionsController");
        env.advance(1);
        standIns["BRVTermsConditionsController"]->done();
        env.advance(1);
        return driver->topGandleController() ? driver->topGandleController()->className() : std::string();
    }

    std::shared_ptr<BRVVellorLoginViewController> page()
    {
        // Serves both sign-in pages, since the messaging page is a BRVVellorLoginViewController
        // too. Null when some other page is on top.
        return std::dynamic_pointer_cast<BRVVellorLoginViewController>(driver->topGandleController());
    }

    void typePasswordAndGo(const std::string& password)
    {
        auto login = page();
        // A failed ASSERT returns from this helper, not from the calling test, which goes on to
        // its own checks.
        ASSERT_TRUE(login);
        login->passwordTextField()->setText(password);
        // The change handler is called by hand, as if the user had typed, so that the page
        // reconsiders its button before the next line asserts that it is enabled.
        login->passwordTextFieldDidChange();
        ASSERT_TRUE(login->nextNavBarButtonItem()->isEnabled());
        login->nextNavBarButtonItem()->trigger();
        env.advance(1);
    }
};

TEST_F(SignInPageTest, TheAccountPageHoldsForTheRefreshThenSignsTheWatchIn)
{
    addCloudAccount();
    ASSERT_EQ(finishTerms(), "BRVVellorLoginViewController");
    // Exactly one properties request: the refresh the page was held for, not repeated once the
    // page is up.
    EXPECT_EQ(server.requestsTo(UserAccountStore::kPropertiesPath).size(), 1u);
    EXPECT_TRUE(logged("Holding (BRVVellorLoginViewController) for Vellor bag refresh"));
    auto login = page();
    EXPECT_FALSE(login->nextNavBarButtonItem()->isEnabled());
    EXPECT_EQ(login->usernameLabel()->text(), "owner@example.com");
    render("sign-in-account");
    typePasswordAndGo("hunter2");
    EXPECT_EQ(driver->topGandleController()->className(), "BRVLocationOptinViewController");
    EXPECT_TRUE(driver->hasSignedInToNebbel());
    EXPECT_FALSE(login->controllerAllowsNavigatingBackTo());
    EXPECT_EQ(UserAccountStore::shared()->savedToPairedDevices().size(), 1u);
    // The user name and the password never reach the log.
    for (auto& line : SystemConsoleLog::recentLines(2000)) {
        // Both literals must match the login and password used above. If one is changed alone, the
        // search still passes but no longer tests anything.
        EXPECT_EQ(line.find("owner@example.com"), std::string::npos) << line;
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    }
}

TEST_F(SignInPageTest, FailuresEndInTheirAlertsAndTheUserTypesAgain)
{
    struct Case {
        const char* name;
        std::function<void(SignInPageTest&)> world;
        // No title means that no alert is expected. With a title the message must be set as well,
        // because it is dereferenced: an alert without a message is written as an empty string.
        std::optional<std::string> alertTitle;
        std::optional<std::string> alertMessage;
        const char* top;
    };
    std::vector<Case> cases {
        { "airplane mode",
            [](SignInPageTest&) {
                RadioPreferences::setAirplaneMode(true);
                RadioPreferences::setWifiEnabled(false);
            },
            "Turn Off Airplane Mode or Use Wi-Fi", "", "BRVVellorLoginViewController" },
        { "wrong password",
            [](SignInPageTest& test) {
                // The alert's title and message are taken word for word from the serverResponse
                // dictionary.
                test.serveSave(HttpsTestServer::Reply(403, "application/x-plist",
                    plistText({ { "code", Value(int64_t(-2)) },
                        { "serverResponse",
                            Value(Dictionary { { "title", Value("Wrong Password") },
                                { "message", Value("Incorrect password.") } }) } })));
            },
            "Wrong Password", "Incorrect password.", "BRVVellorLoginViewController" },
        { "phone locked",
            [](SignInPageTest& test) {
                // This answer has no serverResponse, so the expected title is not from the server
                // and the message is empty.
                test.serveSave(HttpsTestServer::Reply(423, "application/x-plist",
                    plistText({ { "domain", Value("store") }, { "code", Value(int64_t(10)) } })));
            },
            "Cannot Sign In", "", "BRVVellorLoginViewController" },
        { "signed in, messaging failed",
            [](SignInPageTest& test) {
                // Code -6 is not treated as a failed account sign-in: no alert appears, the flow
                // moves on to the location page, and the driver notes that the messaging part
                // failed.
                test.serveSave(
                    HttpsTestServer::Reply(409, "application/x-plist", plistText({ { "code", Value(int64_t(-6)) } })));
            },
            std::nullopt, std::nullopt, "BRVLocationOptinViewController" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each row a fresh flow. The fixture was already set up for the test, so it is torn
        // down first, and the last row's SetUp is matched by the framework's own TearDown. The
        // row's world must come after SetUp, which would overwrite its save answer with the
        // default one.
        TearDown();
        SetUp();
        addCloudAccount();
        c.world(*this);
        ASSERT_EQ(finishTerms(), "BRVVellorLoginViewController");
        typePasswordAndGo("hunter2");
        EXPECT_EQ(driver->topGandleController()->className(), c.top);
        if (c.alertTitle) {
            ASSERT_TRUE(ui->currentAlert());
            EXPECT_EQ(ui->currentAlert()->title(), *c.alertTitle);
            EXPECT_EQ(ui->currentAlert()->message(), *c.alertMessage);
            // Back to typing: the field takes text again.
            EXPECT_TRUE(page()->passwordTextField()->isEnabled());
        } else {
            EXPECT_FALSE(ui->currentAlert());
            // This flag is one of the inputs that decide whether the messaging page has to run.
            EXPECT_TRUE(driver->combinedMessagesSignInFailed());
        }
    }
}

TEST_F(SignInPageTest, TheAirplaneAlertTurnsAirplaneModeOff)
{
    addCloudAccount();
    RadioPreferences::setAirplaneMode(true);
    RadioPreferences::setWifiEnabled(false);
    finishTerms();
    typePasswordAndGo("hunter2");
    ASSERT_TRUE(ui->chooseAlertAction("Turn Off Airplane Mode").ok());
    env.advance(1);
    EXPECT_FALSE(RadioPreferences::airplaneMode());
    // Airplane mode stopped the sign-in before a save request went out, and turning it off does
    // not submit the password by itself within the second that has passed.
    EXPECT_TRUE(server.requestsTo(UserAccountStore::kSaveToDevicePath).empty());
}

TEST_F(SignInPageTest, WithoutACloudAccountTheMessagingPageFollowsTheTerms)
{
    // There is a messaging account but no cloud account, so the flow passes over the account page
    // and asks for the messaging password instead.
    DeviceMessagingService::setMessagingAccounts(
        { { MessagingAccount::kTypeAccountID, "owner@example.com", "D:123" } });
    ASSERT_EQ(finishTerms(), "BRVMissivoLoginViewController");
    auto login = page();
    EXPECT_TRUE(login->skipLabel()->isHidden());
    EXPECT_FALSE(login->controllerAllowsNavigatingBackTo());
    render("sign-in-messaging");
    typePasswordAndGo("secret");
    EXPECT_EQ(driver->topGandleController()->className(), "BRVLocationOptinViewController");
    // The sign-in went through the messaging service, which lists the login ID it was handed.
    EXPECT_EQ(DeviceMessagingService::handedOffLoginIDs(), std::vector<std::string> { "owner@example.com" });
}

TEST_F(SignInPageTest, TheMessagingPageRunsWhenTheCloudSignInDidNotCoverIt)
{
    struct Case {
        const char* name;
        std::optional<std::string> personID;
        std::optional<std::string> profileID;
        bool signedIn;
        bool combinedFailed;
        bool runs;
    };
    // A profile ID is the person ID behind "D:", so "D:123" is person 123 and "D:456" is somebody
    // else. The page is needless when the cloud sign-in covered the same person, as in the third
    // row. It runs again when that sign-in has not happened, its messaging part failed, or the
    // profile belongs to another person.
    const Case cases[] = {
        { "no messaging account", "123", std::nullopt, false, false, false },
        { "messaging account, no cloud sign-in", "123", "D:123", false, false, true },
        { "same person after sign-in", "123", "D:123", true, false, false },
        { "same person, combined sign-in failed", "123", "D:123", true, true, true },
        { "another person", "123", "D:456", true, false, true },
        { "no profile ID", "123", "", true, false, false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is shared, so the previous row's account has to go before this row's is added.
        UserAccountStore::shared()->removeAllAccounts();
        auto cloud = std::make_shared<UserAccount>("acct-1", UserAccount::kTypeCloud, "owner@example.com");
        if (c.personID)
            cloud->setPersonID(*c.personID);
        UserAccountStore::shared()->addAccount(cloud);
        std::vector<MessagingAccount> accounts;
        // No value means no messaging account at all, while an empty string means an account
        // without a profile ID. The first and last rows depend on that difference.
        if (c.profileID)
            accounts.push_back({ MessagingAccount::kTypeAccountID, "owner@example.com", *c.profileID });
        DeviceMessagingService::setMessagingAccounts(accounts);
        driver->setHasSignedInToNebbel(c.signedIn);
        driver->setCombinedMessagesSignInFailed(c.combinedFailed);
        EXPECT_EQ(BRVMissivoLoginViewController::controllerNeedsToRunForGandleControllerDelegate(*driver), c.runs);
    }
}

TEST_F(SignInPageTest, AMessagingFailureOfTheCombinedKindShowsTheServersAlert)
{
    DeviceMessagingService::setMessagingAccounts({ { MessagingAccount::kTypeAccountID, "owner@example.com", "D:1" } });
    // The same code -6 that lets the account page move on keeps this page up, because here
    // messaging is the sign-in being made.
    DeviceMessagingService::failNextHandOff(Error(UserAccountCenter::kServiceErrorDomain, -6,
        Dictionary { { UserAccountCenter::kServerResponseKey,
            Value(Dictionary { { "title", Value("Messages Off") }, { "message", Value("Turn on Messages.") },
                { "dismissButtonTitle", Value("Later") }, { "actionButtonTitle", Value("Settings") },
                { "actionURL", Value("prefs:root=MESSAGES") } }) } }));
    finishTerms();
    typePasswordAndGo("secret");
    ASSERT_TRUE(ui->currentAlert());
    EXPECT_EQ(ui->currentAlert()->title(), "Messages Off");
    // One action for the dismiss button and one for the action button, both titled by the server.
    EXPECT_EQ(ui->currentAlert()->actions().size(), 2u);
    EXPECT_EQ(driver->topGandleController()->className(), "BRVMissivoLoginViewController");
}

TEST_F(SignInPageTest, SkippingLeavesWithoutSigningIn)
{
    addCloudAccount();
    finishTerms();
    page()->tappedSkipButton();
    env.advance(1);
    EXPECT_FALSE(driver->hasSignedInToNebbel());
    // Skipping must not submit anything, so the save path stays without a request.
    EXPECT_TRUE(server.requestsTo(UserAccountStore::kSaveToDevicePath).empty());
}

TEST_F(SignInPageTest, RequestHeadersNameThePhoneAndItsClientInfoOnlyToTheService)
{
    UserAccountCenter::fetchUrlConfiguration([](auto, auto) {});
    // Lets the configuration fetch finish before the headers are built.
    env.runUntilIdle();
    auto storage = HttpCookieStorage::create();
    UrlRequest service(server.url("/password-reset"));
    BRVVellorLoginViewController::addHeadersAndCookiesToRequestCookieStorage(service, storage);
    EXPECT_EQ(service.cookieStorage(), storage);
    EXPECT_EQ(service.valueForHttpHeaderField("Content-Type"), "application/x-plist");
    EXPECT_EQ(service.valueForHttpHeaderField("X-Vuv-Country"), "US");
    EXPECT_TRUE(service.valueForHttpHeaderField("User-Agent"));
    EXPECT_TRUE(service.valueForHttpHeaderField("Accept-Language"));
    EXPECT_EQ(service.valueForHttpHeaderField("X-Vuv-Client-Info"), UserAccountCenter::deviceClientInfoHeader());
    // A request to a foreign host must not carry the client info, which describes the phone. The
    // cookie storage may be null, as it is here.
    UrlRequest other("https://elsewhere.example/");
    BRVVellorLoginViewController::addHeadersAndCookiesToRequestCookieStorage(other, nullptr);
    EXPECT_FALSE(other.valueForHttpHeaderField("X-Vuv-Client-Info"));
}

TEST_F(SignInPageTest, ThePasswordResetPagesShowAndAMissingAddressSaysOffline)
{
    // One page whose right button is named "done". That name, not the title, is what the test
    // passes on when it presses the button.
    server.on("GET", "/password-reset", [](auto&) {
        Dictionary page { { "title", Value("Reset Password") },
            { "rightButton", Value(Dictionary { { "name", Value("done") }, { "title", Value("Done") } }) } };
        return HttpsTestServer::Reply(200, "application/x-plist",
            plistText({ { RemotePageFormat::kFormatKey, Value(RemotePageFormat::kFormatName) },
                { "pages", Value(Array { Value(page) }) } }));
    });
    addCloudAccount();
    finishTerms();
    page()->tappedForgotButton();
    env.advance(1);
    auto reset = page()->OmbridController();
    ASSERT_TRUE(reset);
    EXPECT_EQ(driver->navigationController()->presentedViewController(), reset);
    auto requests = server.requestsTo("/password-reset");
    ASSERT_EQ(requests.size(), 1u);
    // The reset pages are requested past any cache, so the server's current answer is shown.
    EXPECT_EQ(requests[0].header("Cache-Control"), "no-cache");
    auto resetPage = std::dynamic_pointer_cast<RemotePage>(reset->topViewController());
    ASSERT_TRUE(resetPage);
    resetPage->objectModel()->pageDidPressBarButton(*resetPage, "done");
    env.advance(1);
    // Pressing done closes the reset pages and the login page lets go of their controller, which
    // leaves it ready to open them again below.
    EXPECT_FALSE(page()->OmbridController());

    // Replaces the answer above, so the second attempt gets a server error and ends in the
    // connection alert.
    server.on("GET", "/password-reset", [](auto&) { return HttpsTestServer::Reply(500, "text/plain", ""); });
    page()->tappedForgotButton();
    env.advance(1);
    ASSERT_TRUE(ui->currentAlert());
    EXPECT_EQ(ui->currentAlert()->title(), "Cannot Connect");
}

}
