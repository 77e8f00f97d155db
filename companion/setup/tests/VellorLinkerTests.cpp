/*
 * Runs a BRVVellorLinker against a scripted HTTPS server and checks how it reports the outcome to
 * its delegate. A run posts the account's password to the save endpoint; a reply that demands a
 * second factor and brings cookies opens the repair pages, and passing those leads to one more
 * save. The fixture scripts the replies, Recorder keeps the delegate calls, and the tests compare
 * both with the requests the server saw. Replies, radio settings and the presenter have to be in
 * place before startLinker, which plays through the first save before it returns.
 */
#include "SetupPagesTestSupport.h"

#include "companion/setup/pages/signin/BRVVellorLinker.h"
#include "platform/account/UserAccountCenter.h"
#include "platform/account/UserAccountStore.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/net/HttpCookieStorage.h"
#include "platform/remotepages/RemotePage.h"
#include "platform/remotepages/RemotePageFormat.h"
#include "platform/system/RadioPreferences.h"
#include "platform/ui/NavigationController.h"

using namespace vyra;
using vyra::testing::HttpsTestServer;

namespace {

using vyra::testing::plistText;

// Verify posts to /repair/verify, which SetUp serves, while Cancel has only a name and no address
// of its own. pressOnRepairPage finds an element by its text, so the two texts have to match the
// repairAction values in the test table.
std::string repairPage()
{
    Dictionary page { { "title", Value("Verify It Is You") },
        { "elements",
            Value(Array { Value(Dictionary { { "type", Value("link") }, { "text", Value("Verify") },
                              { "url", Value("/repair/verify") }, { "httpMethod", Value("post") } }),
                Value(Dictionary {
                    { "type", Value("button") }, { "text", Value("Cancel") }, { "name", Value("cancel") } }) }) } };
    return plistText({ { RemotePageFormat::kFormatKey, Value(RemotePageFormat::kFormatName) },
        { "pages", Value(Array { Value(page) }) }, { "postback", Value(Dictionary { { "code", Value("123456") } }) } });
}

struct Answer {
    bool success;
    std::optional<Error> error;
};

class Recorder : public BRVVellorLinkerDelegate {
public:
    void quelmIDLinkerDidFinishWithSuccessError(BRVVellorLinker&, bool success, std::optional<Error> error) override
    {
        answers.push_back({ success, std::move(error) });
    }
    // A null presenter tells the linker that there is nothing to present over; the table expects
    // error 1 in the linker's own domain for it.
    std::shared_ptr<ViewController> viewControllerToPresentSecondFactorUIForVellorLinker(BRVVellorLinker&) override
    {
        ++presenterAsks;
        return presenter;
    }
    void quelmIDLinkerWillStartSecondFactorAuthentication(BRVVellorLinker&) override { ++started; }
    void quelmIDLinkerDidFinishSecondFactorAuthentication(BRVVellorLinker&) override { ++finished; }

    std::vector<Answer> answers;
    std::shared_ptr<ViewController> presenter;
    int presenterAsks = 0;
    int started = 0;
    int finished = 0;
};

class VellorLinkerTest : public vyra::testing::SetupPagesTest {
protected:
    void SetUp() override
    {
        SetupPagesTest::SetUp();
        // The cookie store is shared. A twofactor cookie left by an earlier run has Path=/ and
        // would join headers that the tests compare exactly, such as attempt=42.
        HttpCookieStorage::shared()->deleteAllCookies();
        pairWatch();
        account = std::make_shared<UserAccount>("acct-1", UserAccount::kTypeCloud, "owner@example.com");
        UserAccountStore::shared()->addAccount(account);
        recorder = std::make_shared<Recorder>();
        recorder->presenter = root;
        server.on(
            "GET", "/repair", [](auto&) { return HttpsTestServer::Reply(200, "application/x-plist", repairPage()); });
        // An empty page list with repairResult success ends the repair as passed. The cookie set
        // here is the one the second save has to carry.
        server.on("POST", "/repair/verify", [](auto&) {
            return HttpsTestServer::Reply(200, "application/x-plist",
                plistText({ { RemotePageFormat::kFormatKey, Value(RemotePageFormat::kFormatName) },
                    { "pages", Value(Array {}) },
                    { "clientInfo", Value(Dictionary { { "repairResult", Value("success") } }) } }),
                { { "Set-Cookie", "twofactor=granted; Path=/; Secure" } });
        });
    }
    void TearDown() override
    {
        RadioPreferences::setAirplaneMode(false);
        RadioPreferences::setWifiEnabled(true);
        HttpCookieStorage::shared()->deleteAllCookies();
        SetupPagesTest::TearDown();
    }

    // The save endpoint answers from the list, one reply per request (the last one repeats).
    void serveSaves(std::vector<HttpsTestServer::Reply> replies)
    {
        // The handler stays registered after this method returns, so the lambda shares ownership
        // of the list and the counter.
        auto queue = std::make_shared<std::vector<HttpsTestServer::Reply>>(std::move(replies));
        auto index = std::make_shared<std::atomic<size_t>>(0);
        server.on("POST", UserAccountStore::kSaveToDevicePath, [queue, index](auto&) {
            // The index stops at the last reply: with two replies, requests one, two and three
            // read entries 0, 1 and 1. The list must hold at least one reply, since size() - 1
            // wraps around for an empty one.
            size_t at = std::min(index->fetch_add(1), queue->size() - 1);
            return (*queue)[at];
        });
    }

    // The clock step after start() lets the first save and its reply run, so callers can look at
    // secondFactorPages() or the recorder at once.
    std::shared_ptr<BRVVellorLinker> startLinker()
    {
        auto linker = std::make_shared<BRVVellorLinker>(account, UserAccountStore::shared(), "hunter2");
        linker->setDelegate(recorder);
        linker->start();
        env.advance(1);
        return linker;
    }

    // Presses the first element with the given text on the top repair page. The assertions return
    // from this helper only; the calling test goes on after a failure here.
    void pressOnRepairPage(const std::shared_ptr<BRVVellorLinker>& linker, const std::string& text)
    {
        ASSERT_TRUE(linker->secondFactorPages());
        auto page = std::dynamic_pointer_cast<RemotePage>(
            linker->secondFactorPages()->navigationController()->topViewController());
        ASSERT_TRUE(page);
        for (auto& element : page->elements()) {
            if (element.text == text) {
                page->objectModel()->pageDidPressElement(*page, element);
                env.advance(1);
                return;
            }
        }
        FAIL() << "no " << text;
    }

    std::shared_ptr<UserAccount> account;
    std::shared_ptr<Recorder> recorder;
};

// A 401 with the second-factor code in its body. The repair pages open only when the failed-login
// cookies come along: without them the run ends in the service error -5, with them attempt=42 goes
// out on the first repair request.
HttpsTestServer::Reply secondFactor(bool withCookies)
{
    Dictionary body { { "code", Value(int64_t(UserAccountCenter::kServiceErrorSecondFactorRequired)) } };
    if (withCookies)
        body[UserAccountCenter::kFailedLoginCookiesKey] = Value(Dictionary { { "Cookie", Value("attempt=42") } });
    return HttpsTestServer::Reply(401, "application/x-plist", plistText(body));
}

TEST_F(VellorLinkerTest, EveryRoadEndsInExactlyOneAnswer)
{
    struct Case {
        const char* name;
        std::vector<HttpsTestServer::Reply> saves;
        bool airplane;
        bool wifi;
        bool presenter;
        const char* repairAction; // "" none, "Verify", "Cancel"
        bool success;
        std::optional<std::pair<std::string, int64_t>> error;
        size_t saveRequests;
    };
    // Airplane mode alone does not stop the save: with Wi-Fi on it goes out, without Wi-Fi the run
    // ends in error 4 before any request. When the second save demands the second factor again,
    // even with cookies, the answer is the service error -5 and not another round of repair pages.
    std::vector<Case> cases {
        { "saved", { HttpsTestServer::Reply(200, "application/x-plist", "") }, false, true, true, "", true,
            std::nullopt, 1 },
        { "airplane mode without Wi-Fi", {}, true, false, true, "", false,
            std::pair<std::string, int64_t> { BRVVellorLinker::kErrorDomain, 4 }, 0 },
        { "airplane mode with Wi-Fi", { HttpsTestServer::Reply(200, "application/x-plist", "") }, true, true, true, "",
            true, std::nullopt, 1 },
        { "second factor without cookies", { secondFactor(false) }, false, true, true, "", false,
            std::pair<std::string, int64_t> { UserAccountCenter::kServiceErrorDomain, -5 }, 1 },
        { "second factor, nothing to present over", { secondFactor(true) }, false, true, false, "", false,
            std::pair<std::string, int64_t> { BRVVellorLinker::kErrorDomain, 1 }, 1 },
        { "second factor cancelled", { secondFactor(true) }, false, true, true, "Cancel", false,
            std::pair<std::string, int64_t> { BRVVellorLinker::kErrorDomain, 3 }, 1 },
        { "second factor passed", { secondFactor(true), HttpsTestServer::Reply(200, "application/x-plist", "") }, false,
            true, true, "Verify", true, std::nullopt, 2 },
        { "second factor passed, demanded again", { secondFactor(true), secondFactor(true) }, false, true, true,
            "Verify", false, std::pair<std::string, int64_t> { UserAccountCenter::kServiceErrorDomain, -5 }, 2 },
        { "wrong password",
            { HttpsTestServer::Reply(403, "application/x-plist",
                plistText({ { "code", Value(int64_t(UserAccountCenter::kServiceErrorAuthenticationFailed)) },
                    { "serverResponse", Value(Dictionary { { "message", Value("Incorrect password.") } }) } })) },
            false, true, true, "", false,
            std::pair<std::string, int64_t> { UserAccountCenter::kServiceErrorDomain, -2 }, 1 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already called SetUp before the first row, so that one is undone first. Each
        // row then gets a new account and recorder, which the check for exactly one answer depends
        // on.
        TearDown();
        SetUp();
        // serveSaves needs at least one reply, so a row without any gets a default one; its
        // saveRequests of 0 demands that it stays unused.
        serveSaves(c.saves.empty() ? std::vector<HttpsTestServer::Reply> { HttpsTestServer::Reply() } : c.saves);
        RadioPreferences::setAirplaneMode(c.airplane);
        RadioPreferences::setWifiEnabled(c.wifi);
        if (!c.presenter)
            recorder->presenter = nullptr;
        auto linker = startLinker();
        if (std::string(c.repairAction).size()) {
            ASSERT_TRUE(linker->secondFactorPages());
            EXPECT_EQ(recorder->started, 1);
            auto repair = server.requestsTo("/repair");
            ASSERT_EQ(repair.size(), 1u);
            // The failed-login cookies and the watch's fields go with the first repair request.
            EXPECT_EQ(repair[0].header("Cookie"), "attempt=42");
            EXPECT_FALSE(repair[0].header("X-Vuv-Paired-Client-Info").empty());
            EXPECT_EQ(repair[0].header("X-Vuv-Device-Model"), "MJ3T2");
            pressOnRepairPage(linker, c.repairAction);
            // The end of the second factor is reported once for Cancel as well as for Verify.
            EXPECT_EQ(recorder->finished, 1);
        }
        env.advance(1);
        auto saves = server.requestsTo(UserAccountStore::kSaveToDevicePath);
        EXPECT_EQ(saves.size(), c.saveRequests);
        ASSERT_EQ(recorder->answers.size(), 1u);
        EXPECT_EQ(recorder->answers[0].success, c.success);
        ASSERT_EQ(recorder->answers[0].error.has_value(), c.error.has_value());
        if (c.error) {
            EXPECT_EQ(recorder->answers[0].error->domain, c.error->first);
            EXPECT_EQ(recorder->answers[0].error->code, c.error->second);
        }
        if (std::string(c.repairAction) == "Verify") {
            // The second save carries the second-factor cookies the repair pages set.
            EXPECT_EQ(saves[1].header("Cookie"), "twofactor=granted");
        }
        if (c.saveRequests > 0) {
            auto body = PropertyListCodec::parse(Data(saves[0].body.begin(), saves[0].body.end())).value();
            EXPECT_EQ(body["password"].toString(), "hunter2");
            EXPECT_EQ(body["pairedDevice"].toString(), host->device->pairingID());
        }
        // However the run ended, the linker must no longer hold the repair pages.
        EXPECT_FALSE(linker->secondFactorPages());
    }
}

TEST_F(VellorLinkerTest, ASecondFactorWithoutCloudCookiesSavesAgainWithoutOptions)
{
    // Takes the place of the handler from SetUp and reports the same success without Set-Cookie.
    server.on("POST", "/repair/verify", [](auto&) {
        return HttpsTestServer::Reply(200, "application/x-plist",
            plistText(
                { { RemotePageFormat::kFormatKey, Value(RemotePageFormat::kFormatName) }, { "pages", Value(Array {}) },
                    { "clientInfo", Value(Dictionary { { "repairResult", Value("success") } }) } }));
    });
    serveSaves({ secondFactor(true), HttpsTestServer::Reply(200, "application/x-plist", "") });
    auto linker = startLinker();
    pressOnRepairPage(linker, "Verify");
    env.advance(1);
    auto saves = server.requestsTo(UserAccountStore::kSaveToDevicePath);
    ASSERT_EQ(saves.size(), 2u);
    // The failed-login cookie attempt=42 belongs to the repair requests; it must not turn up on
    // the save either.
    EXPECT_FALSE(saves[1].hasHeader("Cookie"));
    ASSERT_EQ(recorder->answers.size(), 1u);
    EXPECT_TRUE(recorder->answers[0].success);
}

}
