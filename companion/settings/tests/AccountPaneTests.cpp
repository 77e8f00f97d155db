/*
 * Drives the account pane against two sources: a local HTTPS server that plays the account
 * service, and the simulated watch that reports which accounts it is signed in to. The phone's
 * account store decides whether the pane offers more than a button to the phone's settings; the
 * watch's list of person IDs then decides whether the password rows appear. Each test starts with
 * an empty store and working server routes, and adds an account if it needs one. Replies and
 * failures are set before the action that uses them, and settling the driver lets the asynchronous
 * work finish.
 */
#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVVellorController.h"
#include "platform/account/UserAccountCenter.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/net/testing/HttpsTestServer.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/remotepages/RemotePage.h"
#include "platform/remotepages/RemotePageFormat.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/AlertController.h"

using namespace vyra;
using vyra::testing::HttpsTestServer;

namespace {

using Kind = SimulatedWatchSystemSettings::RequestKind;

// Server replies take their body as a string, so the serialized bytes are copied into one. value()
// presumes that the serialization succeeded, so pass only values that a property list can hold.
std::string plist(const Dictionary& values)
{
    auto data = PropertyListCodec::serialize(Value(values), PropertyListCodec::Format::Xml).value();
    return std::string(data.begin(), data.end());
}

// The account service on a local HTTPS server: its configuration, the account calls of a sign-in, the reset
// pages.
class AccountPaneTest : public vyra::testing::PairedPaneTest<BRVVellorController> {
protected:
    void SetUp() override
    {
        PairedPaneTest::SetUp();
        // The account store and the account centre are shared by the whole process. They are
        // cleared here and again in TearDown, so no account or configuration passes from one test
        // to the next.
        UserAccountStore::shared()->removeAllAccounts();
        UserAccountCenter::resetForTesting();
        serveConfiguration("/password-reset");
        server.on("POST", UserAccountStore::kPropertiesPath, [](auto&) {
            return HttpsTestServer::Reply(200, "application/x-plist", plist({ { "personID", Value("123") } }));
        });
        serveSave(HttpsTestServer::Reply(200, "application/x-plist", ""));
        server.on("GET", "/password-reset", [](auto&) {
            // The button's name, "done", is its identifier in the page and the string a test
            // passes to press it; "Done" is only the title shown.
            Dictionary page { { "title", Value("Reset Password") },
                { "rightButton", Value(Dictionary { { "name", Value("done") }, { "title", Value("Done") } }) } };
            return HttpsTestServer::Reply(200, "application/x-plist",
                plist({ { RemotePageFormat::kFormatKey, Value(RemotePageFormat::kFormatName) },
                    { "pages", Value(Array { Value(page) }) } }));
        });
        InstalledAppDirectory::clearOpenedURLs();
    }
    void TearDown() override
    {
        PairedPaneTest::TearDown();
        UserAccountStore::shared()->removeAllAccounts();
        UserAccountCenter::resetForTesting();
    }
    void serveConfiguration(const std::string& passwordReset)
    {
        UserAccountCenter::resetForTesting();
        (void)PrefsDomainStore::forDomain(UserAccountCenter::kSettingsDomain)
            ->setObjectForKey(Value(server.baseUrl()), UserAccountCenter::kServiceUrlKey);
        // The terms address is absolute, while the reset and repair addresses are bare paths. The
        // test of the reset pages sees the request for such a path arrive at this server, so paths
        // are resolved against the service address stored above.
        std::string body = plist({ { "genericTermsURL", Value(server.url("/terms")) },
            { "passwordResetURL", Value(passwordReset) }, { "accountRepairURL", Value("/repair") } });
        // The body is captured by value because the handler runs on later requests, after this
        // function has returned.
        server.on("GET", "/configuration",
            [body](auto&) { return HttpsTestServer::Reply(200, "application/x-plist", body); });
    }
    void serveSave(HttpsTestServer::Reply reply)
    {
        // Calling this again changes the answer for the next sign-in, which is how one test gets a
        // refusal and then a success from the same pane.
        server.on("POST", UserAccountStore::kSaveToDevicePath, [reply](auto&) { return reply; });
    }
    void addAccount()
    {
        auto account = std::make_shared<UserAccount>("acct-1", UserAccount::kTypeCloud, "owner@example.com");
        // This ID is what ties the phone's account to the watch: the pane counts as signed in when
        // the watch's list contains "123".
        account->setPersonID("123");
        UserAccountStore::shared()->addAccount(account);
    }
    void open(double wait = 2)
    {
        pane = std::make_shared<BRVVellorController>();
        // An empty controller lies below the pane so that the pane can be popped; the test of an
        // unanswering watch relies on there being something to go back to.
        showOnOwnStack(std::make_shared<ViewController>());
        navigation->pushViewController(pane, false);
        driver->settle(wait);
    }
    std::string text(const char* key) { return pane->localizedString(key, "Vellor"); }
    std::vector<std::string> ids()
    {
        std::vector<std::string> out;
        // Groups are left out, except the forgot-password entry, which is itself a group. A
        // spinner is reported by its cell type, so the loading state can be compared like any
        // other list of rows.
        for (const auto& row : pane->loadedSpecifiers()) {
            if (!row->isGroup() || row->identifier() == BRVVellorController::kForgotID)
                out.push_back(
                    row->cellType() == CellType::Spinner ? "spinner" : row->stringProperty(SpecifierKey::kIdentifier));
        }
        return out;
    }
    bool signInEnabled() { return pane->specifierForID(BRVVellorController::kSignInID)->enabled(); }

    HttpsTestServer server;
};

TEST_F(AccountPaneTest, WithoutAnAccountOneButtonOpensThePhonesAccountSettings)
{
    open();
    ASSERT_TRUE(driver->isShowing(text("SIGN_IN_COMPANION")));
    EXPECT_FALSE(driver->isShowing(text("PASSWORD")));
    ASSERT_TRUE(driver->tap(text("SIGN_IN_COMPANION")).ok());
    EXPECT_EQ(InstalledAppDirectory::openedURLs(), (std::vector<std::string> { "prefs:root=DRAVENT" }));
}

TEST_F(AccountPaneTest, TheRowsFollowTheWatchsAccounts)
{
    struct Case {
        const char* name;
        std::vector<std::string> watchAccounts;
        std::vector<std::string> rows;
    };
    // "999" belongs to some other account. The list { "999", "123" } contains the phone's ID, so
    // only the login row remains; { "999" } alone does not match, so the password rows follow it.
    const Case cases[] = {
        { "signed in", { "999", "123" }, { "login" } },
        { "not signed in", { "999" }, { "login", "password", "forgot", "signin" } },
    };
    addAccount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        watch->systemSettings().setCloudAccountPersonIDs(c.watchAccounts);
        // With no waiting time the watch has not answered yet, which is the only moment when the
        // spinner can be seen.
        open(0);
        EXPECT_EQ(ids(), (std::vector<std::string> { "spinner" })) << "a spinner until the watch answers";
        driver->settle(2);
        EXPECT_TRUE(pane->hasFetchedPindleNebbelInfo());
        EXPECT_EQ(ids(), c.rows);
        EXPECT_TRUE(driver->isShowing("owner@example.com"));
    }
}

TEST_F(AccountPaneTest, ATypedCharacterEnablesSignInAndReturnOnAnEmptyFieldDoesNothing)
{
    addAccount();
    open();
    ASSERT_FALSE(signInEnabled());
    auto field = pane->passwordTextField();
    ASSERT_TRUE(field);
    // Return counts as handled even on an empty field, yet it must not create a linker, the object
    // that exists while a sign-in runs.
    EXPECT_TRUE(pane->textFieldShouldReturn(*field));
    EXPECT_FALSE(pane->quelmIDLinker()) << "no sign-in without a password";
    // One character and its deletion take the field from empty to filled and back, so the button
    // has to follow the text in both directions.
    ASSERT_TRUE(driver->typeInto(text("REQUIRED"), "h").ok());
    EXPECT_TRUE(signInEnabled());
    ASSERT_TRUE(driver->deleteBackward().ok());
    EXPECT_FALSE(signInEnabled());
}

TEST_F(AccountPaneTest, AFailedSignInKeepsTheRowsAndASuccessRemovesThree)
{
    addAccount();
    open();
    ASSERT_TRUE(driver->typeInto(text("REQUIRED"), "hunter2").ok());
    // The refusal replaces the successful reply from SetUp before the button is pressed. The typed
    // password stays in the pane, so the second attempt below needs no typing.
    serveSave(HttpsTestServer::Reply(403, "application/x-plist", plist({ { "code", Value(int64_t(-2)) } })));
    pane->tappedSignIn();
    // These two checks have to come before the driver settles, while the request is still open.
    EXPECT_FALSE(signInEnabled()) << "disabled while signing in";
    EXPECT_TRUE(pane->navigationItem()->rightBarButtonItem()) << "the spinner in the bar";
    driver->settle(2);
    EXPECT_TRUE(driver->currentAlert());
    EXPECT_EQ(ids(), (std::vector<std::string> { "login", "password", "forgot", "signin" }));
    EXPECT_TRUE(signInEnabled());
    EXPECT_FALSE(pane->navigationItem()->rightBarButtonItem());
    // The first alert has to go, or the check after the second attempt would find it and take it
    // for a new failure.
    driver->currentAlert()->dismissViewController(false);
    driver->settle(1);

    serveSave(HttpsTestServer::Reply(200, "application/x-plist", ""));
    pane->tappedSignIn();
    driver->settle(2);
    EXPECT_FALSE(driver->currentAlert());
    // Of the four rows, password, forgot and sign-in disappear, and the login row stays as the
    // sign of a signed-in account.
    EXPECT_EQ(ids(), (std::vector<std::string> { "login" }));
    EXPECT_FALSE(pane->quelmIDLinker());
}

TEST_F(AccountPaneTest, TheResetPagesLoadFromTheServerOnlyOverHttps)
{
    addAccount();
    open();
    pane->tappedForgotButton();
    driver->settle(1);
    auto pages = pane->passwordResetPages();
    ASSERT_TRUE(pages && pages->navigationController());
    EXPECT_EQ(navigation->presentedViewController(), pages->navigationController());
    ASSERT_EQ(server.requestsTo("/password-reset").size(), 1u);
    auto resetPage = std::dynamic_pointer_cast<RemotePage>(pages->navigationController()->topViewController());
    ASSERT_TRUE(resetPage);
    // The press is sent straight to the page's object model under the button name from the served
    // document; it closes the whole reset stack.
    resetPage->objectModel()->pageDidPressBarButton(*resetPage, "done");
    driver->settle(1);
    EXPECT_FALSE(pages->navigationController());

    // The record still holds the load above; it is cleared so that the count below covers only the
    // attempt over plain HTTP.
    server.clearRequests();
    pages->presentWithURL("http://127.0.0.1:1/password-reset");
    driver->settle(1);
    EXPECT_TRUE(driver->currentAlert()) << "the not-connected alert";
    EXPECT_TRUE(server.requests().empty()) << "nothing was sent in the clear";
}

TEST_F(AccountPaneTest, AWatchThatCannotAnswerAlertsAndItsDismissalLeavesThePane)
{
    addAccount();
    watch->systemSettings().failNextRequest(Kind::CloudAccountInfo, 1);
    open();
    auto alert = driver->currentAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(driver->chooseAlertAction(alert->actions().front()->title()).ok());
    driver->settle(1);
    EXPECT_NE(navigation->topViewController(), pane);
}

}
