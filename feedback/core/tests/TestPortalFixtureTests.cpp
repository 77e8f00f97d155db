// The test portal serving a fixture: the fixture's reading, the portal it makes for the app's client (sign-in,
// projects with their mailbox contents, forms and the responses' road), and the program that serves it to other
// processes.
#include "feedback/core/mailboxes/PLXInbox.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/session/PLXDeviceToken.h"
#include "feedback/core/session/PLXLoginManager.h"
#include "feedback/core/tests/PortalFixture.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/testing/TestProcess.h"
#include "platform/net/UrlSession.h"

namespace {

TEST(TestPortalFixtureTest, ReadsTheSampleAndRefusesMalformedFixtures)
{
    // The values below are those of the shared sample file, which the other tests here serve too.
    // A change to that file has to be carried into their counts and ids as well.
    auto sample = TestPortal::Fixture::readFile(PORTAL_TEST_FIXTURE);
    ASSERT_TRUE(sample) << sample.error().description();
    EXPECT_EQ(sample->participantID, 1001);
    EXPECT_EQ(sample->participantName, "ada");
    EXPECT_EQ(sample->deviceToken, "dt-ada-1001");
    EXPECT_EQ(sample->projects.size(), 2u);
    EXPECT_TRUE(sample->signInErrors.empty());
    EXPECT_TRUE(sample->signedInOnPhone);

    // The ids are quoted here: "7" is read as the number 7. The error codes get no such leniency,
    // as the quoted "28" in the refused list below shows. The missing name, forms and responses do
    // not stop the reading.
    auto withErrors = TestPortal::Fixture::parse(
        R"({"participant":{"id":"7","deviceToken":"t"},"signInErrors":[28,10],"projects":[{"id":"3"}]})");
    ASSERT_TRUE(withErrors) << withErrors.error().description();
    EXPECT_EQ(withErrors->participantID, 7);
    EXPECT_EQ(withErrors->signInErrors, (std::vector<int64_t> { 28, 10 }));

    // Each text breaks one rule: not JSON, no object at the top, no participant, no token, an
    // empty token, an id that is no number, projects that are no array, a form without an id, a
    // quoted code, a number for a flag. Keep it to one fault per text, or a second fault could
    // hide that a check has gone.
    const char* malformed[] = {
        "not json",
        "[1]",
        R"({"projects":[]})",
        R"({"participant":{"id":7}})",
        R"({"participant":{"id":7,"deviceToken":""}})",
        R"({"participant":{"id":"x","deviceToken":"t"}})",
        R"({"participant":{"id":7,"deviceToken":"t"},"projects":{"1":{}}})",
        R"({"participant":{"id":7,"deviceToken":"t"},"forms":[{"name":"no id"}]})",
        R"({"participant":{"id":7,"deviceToken":"t"},"signInErrors":["28"]})",
        R"({"participant":{"id":7,"deviceToken":"t"},"signedInOnPhone":1})",
    };
    for (auto text : malformed) {
        // Every round fails on the same line, so the trace is what tells which text was accepted.
        SCOPED_TRACE(text);
        EXPECT_FALSE(TestPortal::Fixture::parse(text));
    }
    EXPECT_FALSE(TestPortal::Fixture::readFile("/nonexistent/portal.json"));
}

// Joins the client, the login manager and the shared data manager as the app's launch does, but
// with the test portal answering. A test calls serve() first and signs in after it, since the
// sign-in's answer comes from the fixture.
class ServedPortalTest : public FeedbackPortalTest {
protected:
    ServedPortalTest()
    {
        // The environment is stored before the cached constants are dropped, and both come before
        // makeAPI(), so that nothing read earlier decides which hosts the client talks to.
        EXPECT_TRUE(vyra::PrefsDomainStore::standard()->setObjectForKey(Value("production"), PLXEnvironmentKey).ok());
        PLXSharedConstants::resetCachedValues();
        m_data = PLXData::sharedInstance();
        m_data->setApi(makeAPI());
        // The manager takes the client just given to the data manager, so both work through one.
        // The delegate is set before any sign-in, because that is how the data manager hears who
        // signed in.
        m_manager = PLXLoginManager::createWithAPI(m_data->api());
        m_manager->setDelegate(m_data);
        m_data->setLoginManager(m_manager);
    }
    // "refused" is the one word with an effect; other text serves the sample unchanged. The ASSERT
    // ends this helper, not the test that called it.
    void serve(const std::string& edit = "")
    {
        auto fixture = TestPortal::Fixture::readFile(PORTAL_TEST_FIXTURE);
        ASSERT_TRUE(fixture);
        if (edit == "refused")
            fixture->signInErrors = { 28, 10 };
        m_portal.serve(std::move(*fixture));
    }
    // Signs in with a ticket as the sign-in screen does; the outcome and its error flags.
    std::pair<bool, uint64_t> signIn(const std::string& ticket)
    {
        // The start-up runs to its end first, so the ticket sign-in does not meet one still under
        // way. Its own outcome is not wanted, hence no callback.
        m_manager->interactiveStartupWithCompletion(nullptr);
        m_environment.runUntilIdle();
        // Stays empty until the callback runs, which keeps "never called" apart from "called with
        // false". The fallback pair below lets the test go on after that failure is recorded.
        std::optional<std::pair<bool, uint64_t>> result;
        m_manager->loginWithUsernameDSToken("ada", ticket, [&](bool ok, uint64_t flags) { result = { ok, flags }; });
        m_environment.runUntilIdle();
        EXPECT_TRUE(result);
        return result.value_or(std::pair { false, uint64_t(0) });
    }
    // Sends a request past the app's client and gives the bare HTTP status. It is -1 when the
    // transfer ends without a response and also when its completion has not run by the time the
    // queues are idle.
    int status(const std::string& method, const std::string& path)
    {
        auto request = vyra::UrlRequest(m_portal.server().url(path));
        request.setHttpMethod(method);
        std::optional<int> code;
        vyra::UrlSession::shared()->dataTaskWithRequest(
            request, [&](auto, auto response, auto) { code = response ? int(response->statusCode) : -1; });
        m_environment.runUntilIdle();
        return code.value_or(-1);
    }

    std::shared_ptr<PLXData> m_data;
    std::shared_ptr<PLXLoginManager> m_manager;
};

TEST_F(ServedPortalTest, ATicketSignsTheParticipantInAndTheProjectsComeWithTheirMailboxes)
{
    serve();
    auto [ok, flags] = signIn("ticket-from-the-sign-in-service");
    ASSERT_TRUE(ok);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(m_manager->loginState(), PLXLoginStateSignedIn);
    // The refresh only starts here; the queues must run dry before the projects are read back from
    // the data manager.
    m_data->refreshProjects();
    m_environment.runUntilIdle();
    auto projects = m_data->projects();
    ASSERT_TRUE(projects);
    ASSERT_EQ(projects->size(), 2u);
    auto seed = std::dynamic_pointer_cast<PLXProject>(m_data->fetchEntityWithRemoteID("Project", 1));
    ASSERT_TRUE(seed);
    EXPECT_EQ(seed->activeBugForms().size(), 3u);
    // One draft, one sent report, one survey not yet answered.
    PLXDraftsInbox drafts;
    PLXSubmittedInbox submitted;
    PLXCombinedInbox combined;
    // The combined inbox answers 1, not the sum of 3, so the draft, the report and the survey do
    // not all add to its unread count.
    EXPECT_EQ(drafts.unreadCountForProject(*seed), 1u);
    EXPECT_EQ(submitted.unreadCountForProject(*seed), 1u);
    EXPECT_EQ(combined.unreadCountForProject(*seed), 1u);
    // The second project has a count of its own, which shows that responses are told apart by
    // project.
    auto preview = std::dynamic_pointer_cast<PLXProject>(m_data->fetchEntityWithRemoteID("Project", 2));
    ASSERT_TRUE(preview);
    EXPECT_EQ(combined.unreadCountForProject(*preview), 1u);
}

TEST_F(ServedPortalTest, SignInsTheFixtureRefusesOrThatCarryNoTicket)
{
    serve("refused");
    auto [ok, flags] = signIn("ticket");
    EXPECT_FALSE(ok);
    // Outdated and not a participant together.
    EXPECT_EQ(flags, 6u);

    // No ticket cookie at all, and a device token of nobody's.
    EXPECT_EQ(status("POST", "/sp/login/with_ds"), 401);
    auto api = makeAPI();
    std::optional<vyra::Error> failure;
    // No success callback is given: a sign-in that went through would leave `failure` empty and
    // fail the assertion below.
    api->seedPortalLoginWithDeviceToken("dt-someone-else", nullptr, [&](const vyra::Error& e) { failure = e; });
    m_environment.runUntilIdle();
    ASSERT_TRUE(failure);
}

// No sign-in is made in this test: the served portal answers the form and response paths without
// one.
TEST_F(ServedPortalTest, FormsAndTheResponsesRoad)
{
    serve();
    auto api = makeAPI();
    std::vector<PLXManagedFeedbackObjectPtr> got;
    auto keep = [&](const PLXManagedFeedbackObjectPtr& object) { got.push_back(object); };
    // Not fatal: a failed call is recorded with its description and the steps after it still run.
    auto fail = [](const vyra::Error& error) { ADD_FAILURE() << error.description(); };
    // The full form from the forms list; a form known only from its project in its short form.
    api->updateBugFormWithID(101, keep, fail);
    api->updateBugFormWithID(102, keep, fail);
    m_environment.runUntilIdle();
    // Exactly one request: updating one form neither repeats its fetch nor is it fetched again for
    // the other form.
    EXPECT_EQ(m_portal.requestsTo("/sp/feedback/forms/101.json").size(), 1u);

    // "start" makes the next response after the fixture's (9 and 10), which then has its own paths.
    api->createFormResponseForBugForm(102, keep, fail);
    m_environment.runUntilIdle();
    EXPECT_EQ(m_portal.startedResponseIDs(), std::vector<int64_t> { 11 });
    EXPECT_EQ(status("GET", "/sp/feedback/form_responses/11.json"), 200);
    int done = 0;
    // The started response 11 is saved and completed while the fixture's response 9 is deleted, so
    // both kinds of response take changes.
    api->saveAnswersForFormResponseWithID(
        11, vyra::Dictionary {}, [&] { ++done; }, fail);
    api->markCompleteForFormResponseWithID(
        11, 102, false, [&] { ++done; }, fail);
    api->deleteFormResponseWithID(
        9, [&] { ++done; }, fail);
    // The delete must have been answered before the next request asks for response 9, or the 404
    // would depend on which of the two arrived first.
    m_environment.runUntilIdle();
    EXPECT_EQ(status("GET", "/sp/feedback/form_responses/9.json"), 404);
    // A response that never existed answers like the deleted one.
    EXPECT_EQ(status("GET", "/sp/feedback/form_responses/77.json"), 404);

    std::optional<std::string> token;
    api->getFilerTokenForResponseWithID(
        11, [&](const PLXFilerToken& filer) { token = filer.token(); }, fail);
    m_environment.runUntilIdle();
    // An empty optional is unequal to every string, so a callback that never ran fails here too.
    EXPECT_EQ(token, "upload-1");
}

// The program under a root of its own, as the launcher's "test-server portal" starts it; this process reads
// that root as the app would (its bundle names the portal hosts the device token is stored under).
class PortalProgramTest : public FeedbackStoreTest {
protected:
    // The test keeps the returned handle for as long as it waits for output, sends signals or
    // collects the exit status.
    std::unique_ptr<vyra::testing::TestProcess> start(const std::string& fixture)
    {
        return std::make_unique<vyra::testing::TestProcess>(
            std::vector<std::string> {
                PORTAL_TEST_SERVER_PATH, "--root", m_root.path().string(), "--fixture", fixture },
            std::vector<std::string> {});
    }
    std::string resolveFile()
    {
        // The first character is dropped because joining an absolute path discards what stands
        // before it: "/r" / "/a/b" is "/a/b", while "/r" / "a/b" is "/r/a/b".
        auto text
            = vyra::FileUtilities::readTextFile(m_root.path() / std::string(vyra::UrlSession::kResolveFile).substr(1));
        // A missing file reads as empty text, so a search for a host finds nothing whether the
        // file was removed or merely lost its entries.
        return text ? *text : std::string();
    }
};

TEST_F(PortalProgramTest, PublishesTheHostsUntilTerm)
{
    auto server = start(PORTAL_TEST_FIXTURE);
    // The program prints "ready" after it has left the session and published its hosts, so the
    // root can be read from here on without polling.
    ASSERT_TRUE(server->waitForOutput("ready\n")) << server->errorText();
    auto published = resolveFile();
    EXPECT_NE(published.find(TestPortal::kDevelopmentHost), std::string::npos) << published;
    // Only the loopback address and the colon are checked; the port after them is not fixed by the
    // test.
    EXPECT_NE(published.find("127.0.0.1:"), std::string::npos) << published;
    // The fixture's participant signed in on this phone before: the app finds its session on the root.
    auto defaults = vyra::PrefsDomainStore::forDomain("com.quelm.ondrel.Plexa");
    (void)defaults->synchronize();
    // The child process wrote these values and this one reads them through its own preferences and
    // token store, so both must agree on the root, the domain and the portal hosts.
    EXPECT_EQ(defaults->stringForKey(PLXLastSuccessfulLoginKey), "ada");
    EXPECT_EQ(PLXDeviceToken::fetchDeviceTokenForParticipantID(Value(int64_t(1001))), "dt-ada-1001");
    // The store is looked for by file name anywhere under the root, which leaves the folders above
    // it free to change.
    bool stored = false;
    for (auto& entry : std::filesystem::recursive_directory_iterator(m_root.path()))
        stored = stored || entry.path().filename() == PLXData::storePath().filename();
    EXPECT_TRUE(stored);
    // The signal ends the program's wait inside ready(). It then writes what it received and
    // returns normally, so an exit with code 0 is expected rather than death by signal.
    server->signal(SIGTERM);
    int status = server->end();
    // The exit code has a meaning only after a normal exit, so that is tested first; a failure
    // prints the raw wait status.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(resolveFile().find(TestPortal::kDevelopmentHost), std::string::npos);
    // What it received stays under the root for the run's checks (here: nothing).
    auto received = vyra::FileUtilities::readTextFile(m_root.path() / "var/tmp/portal-test-server/requests.txt");
    ASSERT_TRUE(received);
    // The file is there but empty, which tells "nothing received" from "never written". The
    // session is put straight into the store, without a sign-in that would show up as a request.
    EXPECT_EQ(*received, "");
}

TEST_F(PortalProgramTest, AMalformedFixtureEndsTheProgramBeforeReady)
{
    auto bad = m_root.path() / "bad.json";
    // Valid JSON that lacks a participant: the file can be read, and it is the fixture's own rules
    // that refuse it.
    ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(bad, std::string(R"({"projects":[]})")).ok());
    auto server = start(bad.string());
    // The reason is awaited first. The program returns at that point, before it makes a portal, so
    // no "ready" can follow it.
    EXPECT_TRUE(server->waitForError("names no participant"));
    EXPECT_FALSE(server->waitForOutput("ready"));
    int status = server->end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

}

namespace {

// A started response has an empty answer per question of its form, and what the portal received is left in a
// folder: the requests in order, the answers last saved and the archive submitted, each by response.
TEST_F(ServedPortalTest, StartedResponsesHaveAnswersAndWhatCameIsWrittenOut)
{
    serve();
    auto api = makeAPI();
    PLXManagedFeedbackObjectPtr started;
    auto fail = [](const vyra::Error& error) { ADD_FAILURE() << error.description(); };
    // Form 101 is in the fixture's list of full forms, so its questions are known when the
    // response is started.
    api->createFormResponseForBugForm(
        101, [&](const PLXManagedFeedbackObjectPtr& object) { started = object; }, fail);
    m_environment.runUntilIdle();
    // The cast gives null both for a callback that never ran and for an object of another class;
    // the assertion covers the two.
    auto response = std::dynamic_pointer_cast<PLXFormResponse>(started);
    ASSERT_TRUE(response);
    ASSERT_EQ(response->answers().size(), 1u);
    // This is the id of the form's question, not of the participant, who has the same number in
    // the sample.
    EXPECT_EQ(response->answers().front()->questionID(), 1001);

    int done = 0;
    api->saveAnswersForFormResponseWithID(
        11, vyra::Dictionary { { "answers", vyra::Value("first") } }, [&] { ++done; }, fail);
    // The first save has to be finished before the second is sent, since the check below is about
    // which came last.
    m_environment.runUntilIdle();
    api->saveAnswersForFormResponseWithID(
        11, vyra::Dictionary { { "answers", vyra::Value("last") } }, [&] { ++done; }, fail);
    m_environment.runUntilIdle();
    // The submission host is the same local server, reached by its path. The header names the
    // response, and that number ends up in the archive's file name.
    auto upload = vyra::UrlRequest(m_portal.server().url("/CusSeedSub/submit"));
    upload.setHttpMethod("POST");
    upload.setValueForHttpHeaderField("11", "Form_Response_ID");
    upload.setHttpBody(vyra::Data { 0x1f, 0x8b, 0x08 });
    vyra::UrlSession::shared()->dataTaskWithRequest(upload, [&](auto, auto, auto) { ++done; });
    m_environment.runUntilIdle();
    // Two saves and one upload. The upload's completion counts whatever the reply was, so the
    // archive read below is what shows that it arrived.
    EXPECT_EQ(done, 3);

    auto folder = m_root.path() / "received";
    ASSERT_TRUE(m_portal.writeReceived(folder).ok());
    auto requests = vyra::FileUtilities::readTextFile(folder / "requests.txt");
    ASSERT_TRUE(requests);
    // Searched for rather than compared whole, because the saves are listed in the same file.
    EXPECT_NE(requests->find("GET /sp/feedback/forms/101/form_responses/start.json\n"), std::string::npos);
    EXPECT_NE(requests->find("POST /CusSeedSub/submit\n"), std::string::npos);
    auto answers = vyra::FileUtilities::readTextFile(folder / "answers-11.json");
    ASSERT_TRUE(answers);
    // Compared whole: the later save has replaced the earlier one and is not merged with it.
    EXPECT_EQ(*answers, R"({"answers":"last"})");
    auto archive = vyra::FileUtilities::readTextFile(folder / "upload-11.tar.gz");
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->size(), 3u);
}

}
