// The portal session against the test portal: start-ups, the queue that waits for the sign-in state, the
// sign-in and its replay after an expired session, and sign-out.
#include "feedback/core/net/PLXJSONErrors.h"
#include "feedback/core/session/PLXDeviceToken.h"
#include "feedback/core/session/PLXLoginManager.h"
#include "feedback/core/tests/PortalFixture.h"
#include "platform/net/HttpCookieStorage.h"
#include "platform/security/SecretItemStore.h"

#include <mutex>

namespace {

// Records the calls and passes them to the data manager, which makes the current user.
class RecordingDelegate : public PLXLoginManagerDelegate {
public:
    void didLogInWithUsernameParticipantID(const std::string& username, int64_t participantID) override
    {
        {
            // The inner block releases the lock before the data manager is called, so the mutex is
            // not held while that code runs.
            std::lock_guard lock(mutex);
            calls.push_back("in " + username + " " + std::to_string(participantID));
        }
        PLXData::sharedInstance()->didLogInWithUsernameParticipantID(username, participantID);
    }
    void didLogOut() override
    {
        {
            std::lock_guard lock(mutex);
            calls.push_back("out");
        }
        PLXData::sharedInstance()->didLogOut();
    }
    std::vector<std::string> taken()
    {
        // Hands out the calls and leaves the list empty, so each check sees just what happened
        // since the previous one.
        std::lock_guard lock(mutex);
        return std::exchange(calls, {});
    }

    std::mutex mutex;
    std::vector<std::string> calls;
};

// Gives each test a manager on the test portal's API, a recording delegate, and a legal agreement
// already in place, so that the legal flag turns up only where a test asks for it.
class LoginManagerTest : public FeedbackPortalTest {
protected:
    LoginManagerTest()
    {
        m_api = makeAPI();
        m_manager = PLXLoginManager::createWithAPI(m_api);
        m_manager->setDelegate(m_delegate);
        agreeToLegal(true);
    }
    // A user who signed in before: stored in the store, named by "LastSuccessfulLogin", with a device token.
    void storeUser(const std::string& name, int64_t participantID, const std::string& token)
    {
        // The sign-in goes straight to the data manager and not through m_delegate, so it leaves
        // no "in" entry in the recorded calls. Clearing the current user afterwards means a
        // start-up has to find the user again by the stored name.
        PLXData::sharedInstance()->didLogInWithUsernameParticipantID(name, participantID);
        PLXData::sharedInstance()->setCurrentUser(nullptr);
        ASSERT_TRUE(defaults()->setObjectForKey(Value(name), PLXLastSuccessfulLoginKey).ok());
        PLXDeviceToken::setDeviceTokenForParticipantID(token, Value(participantID));
    }
    void agreeToLegal(bool agreed)
    {
        // The tests treat 5 as an agreement that still holds and 4 as one that is due again; the
        // latter adds 2 to the start-up flags.
        ASSERT_TRUE(defaults()->setIntegerForKey(agreed ? 5 : 4, PLXAgreedLegalVersionKey).ok());
    }
    static std::shared_ptr<vyra::PrefsDomainStore> defaults() { return vyra::PrefsDomainStore::standard(); }
    size_t storedTokens()
    {
        // The count covers the tokens of all participants, since the query uses the basic
        // parameters without naming one. The list stays empty, and the result 0, when nothing
        // matches.
        std::vector<vyra::Dictionary> items;
        vyra::SecretItemStore::shared().copyMatching(
            PLXDeviceToken::basicParameters(), { .attributes = true, .all = true }, items);
        return items.size();
    }

    std::shared_ptr<PLXSeedPortalAPI> m_api;
    std::shared_ptr<PLXLoginManager> m_manager;
    std::shared_ptr<RecordingDelegate> m_delegate = std::make_shared<RecordingDelegate>();
};

}

TEST_F(LoginManagerTest, InteractiveStartUps)
{
    // Both flag fields are bit sets. The start-up flags hold 4 in each signed-out row and 2 when
    // the legal agreement is due, so signed out with the agreement due gives 4 + 2 = 6. The error
    // flags hold 2 for code 28 and 4 for code 10.
    struct Case {
        const char* name;
        bool storedUser;
        std::optional<TestPortal::Reply> reply; // none: nothing listens (a refused connection)
        bool legalDue;
        uint64_t errorFlags, startupFlags;
        // A start-up stays pending when it ends signed out without an error flag, as with no
        // stored user or a bare 500. A sign-in or a flagged error settles it.
        bool pending;
        PLXLoginState state;
    } cases[] = {
        { "no LastSuccessfulLogin", false, TestPortal::json(200, "{}"), false, 0, 4, true, PLXLoginStateSignedOut },
        { "no LastSuccessfulLogin, legal agreement due", false, TestPortal::json(200, "{}"), true, 0, 6, true,
            PLXLoginStateSignedOut },
        { "signed in with the stored token", true, TestPortal::json(200, "{}"), false, 0, 0, false,
            PLXLoginStateSignedIn },
        { "signed in, legal agreement due", true, TestPortal::json(200, "{}"), true, 0, 2, false,
            PLXLoginStateSignedIn },
        { "app outdated (28)", true, TestPortal::errors(403, { { 28, "update" } }), false, 2, 4, false,
            PLXLoginStateSignedOut },
        { "not a participant (10)", true, TestPortal::errors(403, { { 10, "no" } }), false, 4, 4, false,
            PLXLoginStateSignedOut },
        { "an error without flags", true, TestPortal::json(500, ""), false, 0, 4, true, PLXLoginStateSignedOut },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one store, so the name left by an earlier row has to go before a row
        // without a stored user can run.
        ASSERT_TRUE(defaults()->removeObjectForKey(PLXLastSuccessfulLoginKey).ok());
        if (c.storedUser)
            storeUser("ann", 4, "dt-4");
        agreeToLegal(!c.legalDue);
        // Set to true first, so the check after the start-up can tell whether it was cleared. That
        // is expected just in the rows where the legal agreement is due.
        ASSERT_TRUE(defaults()->setBoolForKey(true, PLXSuppressPrivacyNoticeKey).ok());
        m_portal.answer("POST", "/sp/login/with_token", *c.reply);
        m_portal.clearRequests();
        // A new manager for each row starts without the state and pending flag of the row before;
        // the fixture's own manager is not used here.
        auto manager = PLXLoginManager::createWithAPI(m_api);
        manager->setDelegate(m_delegate);
        std::optional<std::pair<uint64_t, uint64_t>> flags;
        manager->interactiveStartupWithCompletion([&](uint64_t e, uint64_t s) { flags = { e, s }; });
        // Pending is already true when the call returns, before any queued work has run.
        EXPECT_TRUE(manager->loginPending());
        m_environment.runUntilIdle();
        ASSERT_TRUE(flags);
        EXPECT_EQ(flags->first, c.errorFlags);
        EXPECT_EQ(flags->second, c.startupFlags);
        EXPECT_EQ(manager->loginPending(), c.pending);
        EXPECT_EQ(manager->loginState(), c.state);
        EXPECT_EQ(defaults()->boolForKey(PLXSuppressPrivacyNoticeKey), !c.legalDue);
        auto sent = m_portal.requestsTo("/sp/login/with_token");
        // Without a stored name there is no token to try, so the start-up must end without sending
        // a sign-in at all.
        ASSERT_EQ(sent.size(), c.storedUser ? 1u : 0u);
        if (c.storedUser) {
            EXPECT_EQ(sent[0].body, R"({"device_token":"dt-4"})");
        }
        EXPECT_EQ(m_delegate->taken(),
            c.state == PLXLoginStateSignedIn ? std::vector<std::string> { "in ann 4" } : std::vector<std::string> {});
    }
}

TEST_F(LoginManagerTest, ARefusedConnectionGivesTheConnectionFlag)
{
    storeUser("ann", 4, "dt-4");
    // The portal's host pointed at a port where nothing listens.
    vyra::UrlSession::removeAllResolveOverrides();
    // With the old overrides gone, the portal's host leads to port 1 on this machine, and the
    // connection is refused at once instead of reaching the test portal.
    vyra::UrlSession::addResolveOverride("feedback.quelm.test", "127.0.0.1", 1);
    std::optional<std::pair<uint64_t, uint64_t>> flags;
    m_manager->interactiveStartupWithCompletion([&](uint64_t e, uint64_t s) { flags = { e, s }; });
    m_environment.runUntilIdle();
    ASSERT_TRUE(flags);
    EXPECT_EQ(flags->first, uint64_t(PLXLoginErrorConnection));
    EXPECT_EQ(flags->second, uint64_t(PLXStartupUIShowLogin));
    // Unlike the unflagged 500 in the start-up table, a connection error carries a flag, and so
    // the start-up does not stay pending.
    EXPECT_FALSE(m_manager->loginPending());
}

TEST_F(LoginManagerTest, ErrorFlags)
{
    // Builds the user info of a portal error: a list of records with a code each, stored under the
    // key that errorFlagsForError reads.
    auto records = [](std::vector<int64_t> codes) {
        vyra::Array list;
        for (auto code : codes)
            list.push_back(Value(vyra::Dictionary { { "code", Value(code) } }));
        return vyra::Dictionary { { PLXSeedPortalErrorsKey, Value(list) } };
    };
    // The flags of several records are combined: 28 gives 2, 10 gives 4 and 5 gives nothing, so {
    // 28, 5, 10 } makes 6. A bare code 10 counts in the app's own domain but not in another one,
    // where it must come in a record. Record 16, the expired session, has no flag because it is
    // dealt with by a new sign-in.
    struct Case {
        const char* name;
        vyra::Error error;
        uint64_t flags;
    } cases[] = {
        { "not connected", vyra::Error(vyra::UrlSession::kErrorDomain, -1009), 1 },
        { "timed out", vyra::Error(vyra::UrlSession::kErrorDomain, -1001), 1 },
        { "-1002 is no connection problem", vyra::Error(vyra::UrlSession::kErrorDomain, -1002), 0 },
        { "code 10 of the app", vyra::Error(PLXSeedPortalAPI::kErrorDomain, 10), 4 },
        { "code 10 of another domain", vyra::Error("HTTPErrorDomain", 10), 0 },
        { "records 28 and 10", vyra::Error("HTTPErrorDomain", 403, records({ 28, 5, 10 })), 6 },
        { "record 16 only", vyra::Error("HTTPErrorDomain", 401, records({ 16 })), 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PLXLoginManager::errorFlagsForError(c.error), c.flags);
    }
}

TEST_F(LoginManagerTest, WorkWaitsForTheSignInState)
{
    // The queued blocks are expected to run off the main thread, so the list they share with the
    // test needs a lock.
    std::mutex mutex;
    std::vector<std::pair<std::string, PLXLoginState>> ran;
    auto record = [&](std::string name) {
        return [&, name](PLXLoginState state) {
            EXPECT_FALSE(vyra::TaskQueues::isMainThread());
            std::lock_guard lock(mutex);
            ran.emplace_back(name, state);
        };
    };
    auto taken = [&] {
        std::lock_guard lock(mutex);
        auto result = std::exchange(ran, {});
        // The order in which waiting blocks run is not part of the check; sorting by name makes
        // the comparison independent of it.
        std::sort(result.begin(), result.end());
        return result;
    };
    // Signed out: nothing runs, not even after a failed interactive start-up.
    m_manager->runAfterLogin(record("a"));
    m_manager->runAfterLogin(record("b"));
    // No user is stored in this test, so this start-up ends signed out and still pending. The two
    // blocks must stay queued, because the user may yet sign in.
    m_manager->interactiveStartupWithCompletion(nullptr);
    m_environment.runUntilIdle();
    EXPECT_TRUE(taken().empty());

    // A failed background start-up makes the state known: both run with 2, a later one at once.
    m_manager->backgroundStartupWithCompletion(nullptr);
    m_environment.runUntilIdle();
    EXPECT_EQ(m_manager->loginState(), PLXLoginStateBackgroundStartupFailed);
    EXPECT_FALSE(m_manager->loginPending());
    using Ran = std::vector<std::pair<std::string, PLXLoginState>>;
    EXPECT_EQ(taken(),
        (Ran { { "a", PLXLoginStateBackgroundStartupFailed }, { "b", PLXLoginStateBackgroundStartupFailed } }));
    // Once the state is known, a new block no longer waits for a start-up or sign-in, even though
    // the known state is a failure.
    m_manager->runAfterLogin(record("c"));
    m_environment.runUntilIdle();
    EXPECT_EQ(taken(), (Ran { { "c", PLXLoginStateBackgroundStartupFailed } }));

    // A sign-in with the ticket makes it 1.
    m_portal.answer("POST", "/sp/login/with_ds", TestPortal::json(200, R"({"token":"dt-7","participant_id":7})"));
    std::optional<std::pair<bool, uint64_t>> result;
    m_manager->loginWithUsernameDSToken("bob", "ticket", [&](bool ok, uint64_t flags) { result = { ok, flags }; });
    m_environment.runUntilIdle();
    // The comparison also fails if the completion did not run, because an empty optional is
    // unequal to any pair.
    EXPECT_EQ(result, (std::pair<bool, uint64_t> { true, 0 }));
    EXPECT_EQ(m_manager->loginState(), PLXLoginStateSignedIn);
    m_manager->runAfterLogin(record("d"));
    m_environment.runUntilIdle();
    EXPECT_EQ(taken(), (Ran { { "d", PLXLoginStateSignedIn } }));
}

TEST_F(LoginManagerTest, TicketSignIn)
{
    // Success takes both a token and a participant. A null token counts as "not a participant" and
    // gives flag 4, while a missing participant ID fails with no flag at all.
    struct Case {
        const char* name;
        TestPortal::Reply reply;
        bool success;
        uint64_t flags;
    } cases[] = {
        { "a token and a participant", TestPortal::json(200, R"({"token":"dt-7","participant_id":7})"), true, 0 },
        { "a null token", TestPortal::json(200, R"({"token":null,"participant_id":7})"), false, 4 },
        { "no participant", TestPortal::json(200, R"({"token":"dt-7"})"), false, 0 },
        { "outdated", TestPortal::errors(403, { { 28, "update" } }), false, 2 },
        { "not a participant", TestPortal::errors(403, { { 10, "no" } }), false, 4 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The successful row stores a token and a name. Both are removed before each row, or the
        // failing rows would find "dt-7" and "bob" and their checks for nothing stored would fail.
        PLXDeviceToken::clearAllDeviceTokens();
        ASSERT_TRUE(defaults()->removeObjectForKey(PLXLastSuccessfulLoginKey).ok());
        m_portal.answer("POST", "/sp/login/with_ds", c.reply);
        auto manager = PLXLoginManager::createWithAPI(m_api);
        manager->setDelegate(m_delegate);
        // With no stored name this start-up leaves the manager pending, which is the situation the
        // ticket sign-in has to end, whether it succeeds or fails.
        manager->interactiveStartupWithCompletion(nullptr);
        m_environment.runUntilIdle();
        ASSERT_TRUE(manager->loginPending());
        std::optional<std::pair<bool, uint64_t>> result;
        manager->loginWithUsernameDSToken("bob", "ticket", [&](bool ok, uint64_t flags) { result = { ok, flags }; });
        m_environment.runUntilIdle();
        EXPECT_EQ(result, (std::pair<bool, uint64_t> { c.success, c.flags }));
        EXPECT_FALSE(manager->loginPending());
        EXPECT_EQ(manager->loginState(), c.success ? PLXLoginStateSignedIn : PLXLoginStateSignedOut);
        // Token and name are stored together on success, and neither is on failure. The token is
        // filed under participant 7 from the reply, the name is the one passed to the call.
        EXPECT_EQ(PLXDeviceToken::fetchDeviceTokenForParticipantID(Value(int64_t(7))),
            c.success ? std::optional<std::string>("dt-7") : std::nullopt);
        EXPECT_EQ(defaults()->stringForKey(PLXLastSuccessfulLoginKey),
            c.success ? std::optional<std::string>("bob") : std::nullopt);
        EXPECT_EQ(
            m_delegate->taken(), c.success ? std::vector<std::string> { "in bob 7" } : std::vector<std::string> {});
    }
}

TEST_F(LoginManagerTest, AnExpiredSessionSignsInOnceAndReplaysOnce)
{
    storeUser("ann", 4, "dt-4");
    m_portal.answer("POST", "/sp/login/with_token", TestPortal::json(200, "{}"));
    m_manager->backgroundStartupWithCompletion(nullptr);
    m_environment.runUntilIdle();
    ASSERT_EQ(m_manager->loginState(), PLXLoginStateSignedIn);
    // Drops the "in ann 4" of the start-up, so the rows below see just the calls made by the
    // renewed sign-in.
    m_delegate->taken();

    // In the first row the form request gets 401 with 16, one sign-in follows, and the replay gets
    // 200: two form requests, one success. In the second row the single scripted reply serves both
    // requests, so the replay expires too and the error goes to the caller.
    struct Case {
        const char* name;
        std::vector<TestPortal::Reply> replies;
        TestPortal::Reply signIn;
        int successes, errors;
        size_t sent;
        PLXLoginState state;
        std::vector<std::string> delegateCalls;
    } cases[] = {
        { "16 once, then success",
            { TestPortal::errors(401, { { 16, "expired" } }), TestPortal::json(200, R"({"id":1})") },
            TestPortal::json(200, "{}"), 1, 0, 2, PLXLoginStateSignedIn, { "in ann 4" } },
        { "16 again on the replay", { TestPortal::errors(401, { { 16, "expired" } }) }, TestPortal::json(200, "{}"), 0,
            1, 2, PLXLoginStateSignedIn, { "in ann 4" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_portal.script("GET", "/sp/feedback/forms/1.json", c.replies);
        m_portal.answer("POST", "/sp/login/with_token", c.signIn);
        // The start-up already sent one sign-in. Clearing the list makes the count below cover the
        // renewed one alone.
        m_portal.clearRequests();
        int successes = 0, errors = 0;
        vyra::Error error;
        m_api->updateBugFormWithID(
            1, [&](auto&) { ++successes; },
            [&](const vyra::Error& e) {
                ++errors;
                error = e;
            });
        m_environment.runUntilIdle();
        EXPECT_EQ(successes, c.successes);
        EXPECT_EQ(errors, c.errors);
        if (c.errors) {
            EXPECT_EQ(error.code, 401);
        }
        EXPECT_EQ(m_portal.requestsTo("/sp/feedback/forms/1.json").size(), c.sent);
        // Exactly one sign-in in both rows: an expired answer to the replay must not start another
        // round, or the request could go on forever.
        EXPECT_EQ(m_portal.requestsTo("/sp/login/with_token").size(), 1u);
        EXPECT_EQ(m_manager->loginState(), c.state);
        EXPECT_FALSE(m_manager->loginPending());
        EXPECT_EQ(m_delegate->taken(), c.delegateCalls);
    }
}

TEST_F(LoginManagerTest, AReplayThatMeetsAFailedBackgroundStartUpEndsInItsError)
{
    // The re-login after the expiry fails, so the replay waits; a failed background start-up then gives it
    // state 2, and the request ends in its error callback, once.
    storeUser("ann", 4, "dt-4");
    // This reply stays in force for the whole test, so the re-login and the later background
    // start-up both fail.
    m_portal.answer("POST", "/sp/login/with_token", TestPortal::json(500, ""));
    m_portal.answer("GET", "/sp/feedback/forms/1.json", TestPortal::errors(401, { { 16, "expired" } }));
    int successes = 0, errors = 0;
    m_api->updateBugFormWithID(
        1, [&](auto&) { ++successes; }, [&](const vyra::Error&) { ++errors; });
    m_environment.runUntilIdle();
    // The caller has heard nothing yet, neither success nor error, because the request is still
    // waiting for a known sign-in state.
    EXPECT_EQ(successes + errors, 0);
    EXPECT_EQ(m_delegate->taken(), std::vector<std::string> { "out" });
    EXPECT_EQ(m_manager->loginState(), PLXLoginStateSignedOut);

    m_manager->backgroundStartupWithCompletion(nullptr);
    m_environment.runUntilIdle();
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(errors, 1);
    // The form was asked for once in the whole test: with a failed state the waiting replay
    // reports its error without being sent.
    EXPECT_EQ(m_portal.requestsTo("/sp/feedback/forms/1.json").size(), 1u);
}

TEST_F(LoginManagerTest, ASignInAnsweredWithAnExpiredSessionFailsWithoutAnotherRound)
{
    storeUser("ann", 4, "dt-4");
    // Here the sign-in itself is answered with 16. If that were handled like any expired request,
    // each sign-in would cause the next one.
    m_portal.answer("POST", "/sp/login/with_token", TestPortal::errors(401, { { 16, "expired" } }));
    m_portal.answer("GET", "/sp/feedback/forms/1.json", TestPortal::errors(401, { { 16, "expired" } }));
    int calls = 0;
    m_api->updateBugFormWithID(
        1, [&](auto&) { ++calls; }, [&](const vyra::Error&) { ++calls; });
    m_environment.runUntilIdle();
    // One re-login, refused; the request waits for a later sign-in.
    EXPECT_EQ(m_portal.requestsTo("/sp/login/with_token").size(), 1u);
    EXPECT_EQ(m_delegate->taken(), std::vector<std::string> { "out" });
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(m_manager->loginPending());

    std::optional<std::pair<uint64_t, uint64_t>> flags;
    m_manager->interactiveStartupWithCompletion([&](uint64_t e, uint64_t s) { flags = { e, s }; });
    m_environment.runUntilIdle();
    ASSERT_TRUE(flags);
    EXPECT_EQ(flags->second, uint64_t(PLXStartupUIShowLogin));
    // The requests were not cleared, so 2 means one sign-in from the expired form request and one
    // from this start-up, which again does not repeat itself.
    EXPECT_EQ(m_portal.requestsTo("/sp/login/with_token").size(), 2u);
    EXPECT_EQ(m_manager->loginState(), PLXLoginStateSignedOut);
}

TEST_F(LoginManagerTest, TwoSessionInvalidReportsAtOnce)
{
    storeUser("ann", 4, "dt-4");
    m_portal.answer("POST", "/sp/login/with_token", TestPortal::json(200, "{}"));
    // Each form expires once and then succeeds, so both requests are in the air with an expired
    // session when the sign-ins begin.
    m_portal.script("GET", "/sp/feedback/forms/1.json",
        { TestPortal::errors(401, { { 16, "expired" } }), TestPortal::json(200, R"({"id":1})") });
    m_portal.script("GET", "/sp/feedback/forms/2.json",
        { TestPortal::errors(401, { { 16, "expired" } }), TestPortal::json(200, R"({"id":2})") });
    int successes = 0, errors = 0;
    // Guards both counters, since the callbacks of the two requests might run at the same time.
    std::mutex mutex;
    for (int64_t form : { 1, 2 })
        m_api->updateBugFormWithID(
            form,
            [&](auto&) {
                std::lock_guard lock(mutex);
                ++successes;
            },
            [&](const vyra::Error&) {
                std::lock_guard lock(mutex);
                ++errors;
            });
    m_environment.runUntilIdle();
    EXPECT_EQ(successes, 2);
    EXPECT_EQ(errors, 0);
    // Each expired answer brings its own sign-in; the two are not merged into one. storeUser sends
    // no request, so nothing else is counted here.
    EXPECT_EQ(m_portal.requestsTo("/sp/login/with_token").size(), 2u);
    EXPECT_EQ(m_manager->loginState(), PLXLoginStateSignedIn);
    EXPECT_FALSE(m_manager->loginPending());
}

TEST_F(LoginManagerTest, LogOut)
{
    struct Case {
        const char* name;
        bool currentUser;
        size_t tokensLeft;
    } cases[] = {
        { "with a current user: only that participant's token", true, 1 },
        { "without a user: every participant's token", false, 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Participant 8 is a bystander whose token shows how far a sign-out reaches. With ann
        // current, just the token of 4 goes and 1 is left; with no current user both go and 0 are
        // left.
        PLXDeviceToken::setDeviceTokenForParticipantID("dt-8", Value(int64_t(8)));
        storeUser("ann", 4, "dt-4");
        if (c.currentUser)
            PLXData::sharedInstance()->didLogInWithUsernameParticipantID("ann", 4);
        ASSERT_EQ(storedTokens(), 2u);
        auto storage = vyra::HttpCookieStorage::shared();
        storage->deleteAllCookies();
        // Both cookies belong to the portal's host but differ in path: "/" covers /sp, "/other"
        // does not. Sign-out has to remove the first and keep the second, hence one cookie left.
        storage->setCookiesFromSetCookieLines(
            { "portal=1; Path=/", "elsewhere=1; Path=/other" }, "https://feedback.quelm.test/");
        // The checks follow without running the queues, so state, tokens, cookies and the delegate
        // call must all be done when logOut returns.
        m_manager->logOut();
        EXPECT_EQ(m_manager->loginState(), PLXLoginStateSignedOut);
        EXPECT_EQ(storedTokens(), c.tokensLeft);
        EXPECT_FALSE(PLXDeviceToken::fetchDeviceTokenForParticipantID(Value(int64_t(4))));
        EXPECT_TRUE(storage->cookiesForUrl("https://feedback.quelm.test/sp").empty());
        EXPECT_EQ(storage->cookies().size(), 1u);
        // The name outlives the sign-out, although the token is gone.
        EXPECT_EQ(defaults()->stringForKey(PLXLastSuccessfulLoginKey), "ann");
        EXPECT_EQ(m_delegate->taken().back(), "out");
        // Removes the token of 8 that the first row leaves behind, so that each row starts from
        // the same empty store.
        PLXDeviceToken::clearAllDeviceTokens();
    }
}
