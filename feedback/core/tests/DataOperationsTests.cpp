// The data manager's refresh, edit and submission operations against the test portal, signed in.
#include "feedback/core/attachments/PLXAttachmentCollector.h"
#include "feedback/core/model/PLXAnnouncement.h"
#include "feedback/core/model/PLXAnswer.h"
#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXFileRequirement.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/model/PLXUploadTask.h"
#include "feedback/core/net/PLXNetworkActivityIndicator.h"
#include "feedback/core/net/PLXSeedPortalAPI.h"
#include "feedback/core/session/PLXLoginManager.h"
#include "feedback/core/tests/ArchiveReading.h"
#include "feedback/core/tests/FakeDiagnosticExtension.h"
#include "feedback/core/tests/FeedbackStoreFixture.h"
#include "feedback/core/tests/FileSizeLimit.h"
#include "feedback/core/tests/TestPortal.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/net/HostReachability.h"

#include <condition_variable>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr const char* kProjects = "/sp/feedback/projects.json";

// What a completion reported. The call count is kept besides the error, so that a completion that
// runs twice or not at all is noticed.
struct Outcome {
    int calls = 0;
    std::optional<vyra::Error> error;
};

// Signs a participant in against the test portal and records the notices posted after that. Tests
// start an operation, run the environment until idle and then look at the requests, the notices
// and the stored stage.
class DataOperationsTest : public FeedbackStoreTest {
protected:
    // The process-wide settings come first, then the API, then the sign-in. The checks are EXPECTs
    // because an ASSERT returns a value-less return, which a constructor does not allow.
    DataOperationsTest()
    {
        vyra::HostReachability::shared().resetForTesting();
        PLXNetworkActivityIndicator::resetForTesting();
        EXPECT_TRUE(vyra::DeviceInfo::setBuildVersion("13A340").ok());
        EXPECT_TRUE(vyra::DeviceInfo::setProductVersion("9.0").ok());
        // Stored before the cached values are reset, because the API made below is built from the
        // environment that those settings give.
        EXPECT_TRUE(vyra::PrefsDomainStore::standard()->setObjectForKey(Value("production"), PLXEnvironmentKey).ok());
        PLXSharedConstants::resetCachedValues();
        m_data = PLXData::sharedInstance();
        m_data->setApi(
            std::make_shared<PLXSeedPortalAPI>(PLXSharedConstants::environment(), m_data->privateQueueContext()));
        m_data->didLogInWithUsernameParticipantID("user", 4);
        // Lets the sign-in finish before the observers are added, so that its own notices stay out
        // of m_posted.
        m_environment.runUntilIdle();
        for (const char* name :
            { PLXLocalDataDidChangeNotification, PLXUserNoProjects, PLXFormResponseUploadStatusChangeNotification }) {
            m_tokens.push_back(m_data->notificationCenter().observe(name, [this](const vyra::Notification& n) {
                // A notice may be posted from a thread other than the test's, so the list is
                // guarded.
                std::lock_guard lock(m_postedMutex);
                m_posted.push_back(n.name);
            }));
        }
    }
    // Runs what is still queued while the members exist; the observers and completions refer to
    // them.
    ~DataOperationsTest() override
    {
        m_environment.runUntilIdle();
        PLXNetworkActivityIndicator::resetForTesting();
    }

    // The completion holds the outcome by reference, so the outcome has to live until the
    // operation has ended. Tests see to that by running until idle before it leaves scope.
    PLXData::ErrorCompletion record(Outcome& outcome)
    {
        return [&outcome](const std::optional<vyra::Error>& error) {
            ++outcome.calls;
            outcome.error = error;
        };
    }
    // Returns a copy taken under the lock, so callers can go through it while more notices arrive.
    std::vector<std::string> posted()
    {
        std::lock_guard lock(m_postedMutex);
        return m_posted;
    }
    size_t count(const std::string& name)
    {
        auto all = posted();
        return static_cast<size_t>(std::count(all.begin(), all.end(), name));
    }
    // A main-queue object of the store, after the merges.
    template <typename T> std::shared_ptr<T> stored(const std::string& entity, int64_t remoteID)
    {
        // Gives null both when no row has that ID and when the object is of another class.
        return std::dynamic_pointer_cast<T>(m_data->fetchEntityWithRemoteID(entity, remoteID));
    }
    // Reads the stage through the private context, so that it shows what was saved and not merely
    // what the main context holds. The result is -1 if the response does not exist.
    int64_t stageOf(int64_t responseID)
    {
        int64_t stage = -1;
        auto context = m_data->privateQueueContext();
        context->performAndWait([&] {
            if (auto response = PLXObjectContextConvenience::findFeedbackObjectWithEntityNameRemoteID(
                    *context, "FormResponse", responseID)) {
                // The private context may hold an earlier copy of the object; refreshing without
                // merging makes the next read take the stored value.
                context->refreshObjectMergeChanges(response, false);
                stage = response->valueForKey("localSubmissionStage").toInteger(-1);
            }
        });
        return stage;
    }
    // Lists the requests in the order the portal received them, as method and path, so one
    // comparison checks both which were sent and their order.
    std::vector<std::string> paths()
    {
        std::vector<std::string> all;
        for (auto& request : m_portal.requests())
            all.push_back(request.method + " " + request.path);
        return all;
    }

    TestPortal m_portal;
    std::shared_ptr<PLXData> m_data;
    std::mutex m_postedMutex;
    std::vector<std::string> m_posted;
    // Declared last and so destroyed first, before the list and the mutex that the observers use.
    std::vector<vyra::EventCenter::TokenPtr> m_tokens;
};

}

TEST_F(DataOperationsTest, OneProjectRequestWhileARefreshIsInFlight)
{
    // Scripted replies are used up in order: the first refresh meets the 500 and the second gets
    // the project.
    m_portal.script("GET", kProjects,
        { TestPortal::json(500, "{}"), TestPortal::json(200, R"({"3":{"id":3,"project_name":"P"}})") });
    m_data->refreshProjects();
    // Called before the queues have run, so the first request is still in flight and this call
    // sends none.
    m_data->refreshProjects();
    EXPECT_TRUE(m_data->isRefreshingProjects());
    m_environment.runUntilIdle();
    EXPECT_EQ(m_portal.requestsTo(kProjects).size(), 1u);
    // The flag has to clear after a failure too, or no later refresh could start.
    EXPECT_FALSE(m_data->isRefreshingProjects());
    EXPECT_TRUE(posted().empty()) << "a failed refresh posts nothing";

    m_data->refreshProjects();
    m_environment.runUntilIdle();
    EXPECT_EQ(m_portal.requestsTo(kProjects).size(), 2u);
    EXPECT_EQ(count(PLXLocalDataDidChangeNotification), 1u);
    ASSERT_TRUE(m_data->projects());
    EXPECT_EQ(m_data->projects()->size(), 1u);

    // A successful refresh does not stop the next one either: the guard is about overlap, not
    // about how recent the data is.
    m_data->refreshProjects();
    m_environment.runUntilIdle();
    EXPECT_EQ(m_portal.requestsTo(kProjects).size(), 3u);

    m_data->setCurrentUser(nullptr);
    m_data->refreshProjects();
    m_environment.runUntilIdle();
    EXPECT_EQ(m_portal.requestsTo(kProjects).size(), 3u) << "no request without a participant";
}

// An empty listing is reported by its own notice and ends the refresh there, so an odd reply from
// the portal cannot wipe the local data.
TEST_F(DataOperationsTest, NoProjectsPostsItsNoticeAndQueuesNoUpkeep)
{
    auto project
        = import <PLXProject>("Project", json(R"({"id":3,"project_name":"P","forms":[{"id":8,"is_active":true}]})"));
    // Stage 4 means uploaded with the completion still due. A refresh with projects would send
    // that completion, so this row shows whether upkeep ran.
    auto response = import <PLXFormResponse>("FormResponse", json(R"({"id":9})"));
    response->setValueForKey(Value(int64_t(4)), "localSubmissionStage");
    ASSERT_TRUE(m_context->save().ok());
    m_portal.answer("GET", kProjects, TestPortal::json(200, "{}"));
    m_data->refreshProjects();
    m_environment.runUntilIdle();

    // The whole list is compared: the notice for changed data must be absent as well.
    EXPECT_EQ(posted(), (std::vector<std::string> { PLXUserNoProjects }));
    // Neither the due completion nor the fetch of the active form without questions was sent.
    EXPECT_EQ(paths(), (std::vector<std::string> { "GET /sp/feedback/projects.json" }));
    EXPECT_EQ(stageOf(9), 4);
    EXPECT_NE(stored<PLXProject>("Project", 3), nullptr) << "no purge";
}

// The first refresh lists projects 3 and 4, the second just 3. The responses are added in between,
// to see which of them the purge takes.
TEST_F(DataOperationsTest, TheRefreshPurgesOrphansButNeverTheOutbox)
{
    import <PLXProject>("Project", json(R"({"id":3,"project_name":"Listed"})"));
    import <PLXProject>("Project", json(R"({"id":4,"project_name":"Gone"})"));
    ASSERT_TRUE(m_context->save().ok());
    m_portal.answer("GET", kProjects,
        TestPortal::json(200, R"({"3":{"id":3,"project_name":"P"},"4":{"id":4,"project_name":"Q"}})"));
    // Project 4 is still listed here, so both projects survive this refresh and can be linked to
    // responses.
    m_data->refreshProjects();
    m_environment.runUntilIdle();

    // The stage decides first: a response at a stage other than 0 is kept whatever its project. At
    // stage 0 it needs a project that is still listed, so 16 stays while 11 and 12 go.
    struct Row {
        int64_t id;
        int64_t project; // 0: none
        int64_t stage;
        bool kept;
    } rows[] = {
        { 11, 4, 0, false }, // its project left: deleted with it
        { 12, 0, 0, false }, // no project
        { 13, 0, 3, true }, // failed upload in the outbox
        { 14, 4, 2, true }, // uploading, project gone
        { 15, 0, 5, true }, // completion failed
        { 16, 3, 0, true }, { 17, 0, 4, true }, // uploaded, completed by this refresh
    };
    for (const auto& row : rows) {
        auto response
            = import <PLXFormResponse>("FormResponse", json(("{\"id\":" + std::to_string(row.id) + "}").c_str()));
        // Set by hand, so that each stage can be tried without a real submission.
        response->setValueForKey(Value(row.stage), "localSubmissionStage");
        if (row.project)
            response->setObjectForKey(stored<PLXProject>("Project", row.project), "project");
    }
    // Active but without question groups, which makes it a stub, so the refresh should fetch its
    // full form.
    auto stub = import <PLXBugForm>("BugForm", json(R"({"id":8,"is_active":true})"));
    stub->setObjectForKey(stored<PLXProject>("Project", 3), "project");
    ASSERT_TRUE(m_context->save().ok());

    m_portal.answer("GET", kProjects, TestPortal::json(200, R"({"3":{"id":3,"project_name":"P"}})"));
    m_portal.answer("GET", "/sp/feedback/forms/8.json", TestPortal::json(200, R"({"id":8,"question_groups":[]})"));
    // Response 17 has no form, so its completion path carries form ID 0.
    m_portal.answer("PUT", "/sp/feedback/forms/0/form_responses/17.json", TestPortal::json(200, "{}"));
    // Forgets the first refresh, so that the requests counted below belong to the second.
    m_portal.clearRequests();
    m_data->refreshProjects();
    m_environment.runUntilIdle();

    EXPECT_EQ(stored<PLXProject>("Project", 4), nullptr);
    EXPECT_NE(stored<PLXProject>("Project", 3), nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(stored<PLXFormResponse>("FormResponse", row.id) != nullptr, row.kept);
    }
    // The completion succeeded, so 17 went from 4 to 0. It has no project and still survived this
    // refresh.
    EXPECT_EQ(stageOf(17), 0);
    // The listing first; the completion and the stub form's fetch then run at once, in either order.
    auto sent = paths();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], "GET /sp/feedback/projects.json");
    // The last two requests are compared as a set, because their order is not fixed.
    EXPECT_EQ(std::set<std::string>(sent.begin() + 1, sent.end()),
        (std::set<std::string> { "PUT /sp/feedback/forms/0/form_responses/17.json", "GET /sp/feedback/forms/8.json" }));
    auto completion = m_portal.requestsTo("/sp/feedback/forms/0/form_responses/17.json");
    ASSERT_EQ(completion.size(), 1u);
    EXPECT_EQ(json(completion[0].body.c_str()), json(R"({"form_response":{"is_complete":true,"used_filer":true}})"));
    // The fetched reply has question groups, though an empty list of them, and that is enough for
    // the form to stop being a stub.
    EXPECT_FALSE(stored<PLXBugForm>("BugForm", 8)->valueForKey("isStub").toBool());
}

// The body maps each answer's ID, as text, to its fields. Answers with an empty value list are
// left out, and question details come from the response's form.
TEST_F(DataOperationsTest, AnswerBodies)
{
    // Question 30 has a role and 31 has none, so the cases can show both a filled and an empty
    // "tat".
    auto form = import <PLXBugForm>(
        "BugForm", json(R"({"id":8,"question_groups":[{"id":1,"questions":[{"id":30,"tat":":title"},{"id":31}]}]})"));
    struct Case {
        const char* name;
        const char* answers;
        const char* body;
    } cases[] = {
        { "only empty answers", R"([{"id":1,"question_id":30,"values":[]}])", R"({"answers":{}})" },
        { "an empty text is sent, an empty list is not",
            R"([{"id":1,"question_id":30,"values":[""]},{"id":2,"question_id":30,"values":[]}])",
            R"({"answers":{"1":{"id":1,"question_id":30,"values":[""],"tat":":title","attr_name":"question30_answer"}}})" },
        { "a draft answer's negative id, a question without a role",
            R"([{"id":-5,"question_id":31,"values":["a","b"]}])",
            R"({"answers":{"-5":{"id":-5,"question_id":31,"values":["a","b"],"tat":"","attr_name":"question31_answer"}}})" },
        { "an answer whose question is unknown", R"([{"id":3,"question_id":99,"values":[7]}])",
            R"({"answers":{"3":{"id":3,"question_id":99,"values":[7],"tat":"","attr_name":"question99_answer"}}})" },
    };
    // The cases get the IDs 100 to 103, so the response with ID 101 used further down is the
    // second case.
    int id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = import <PLXFormResponse>("FormResponse",
            json(("{\"id\":" + std::to_string(id++) + ",\"form_id\":8,\"answers\":" + c.answers + "}").c_str()));
        // The link is needed for the role: it is through the form that answer 1 gets ":title" for
        // question 30.
        response->setObjectForKey(form, "bugForm");
        EXPECT_EQ(Value(PLXData::answersBodyForFormResponse(*response)), json(c.body));
    }

    auto response = stored<PLXFormResponse>("FormResponse", 101);
    ASSERT_TRUE(m_context->save().ok());
    m_portal.answer("PUT", "/sp/feedback/form_responses/101/answers.json", TestPortal::json(200, ""));
    Outcome outcome;
    m_data->saveFormResponseCompletion(response, record(outcome));
    m_environment.runUntilIdle();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.error);
    auto sent = m_portal.requestsTo("/sp/feedback/form_responses/101/answers.json");
    ASSERT_EQ(sent.size(), 1u);
    // The request carries the same body as the table expects: answer 1 with its empty text, and no
    // answer 2.
    EXPECT_EQ(json(sent[0].body.c_str()), json(cases[1].body));
    EXPECT_EQ(count(PLXLocalDataDidChangeNotification), 1u);
}

// Saving answers can fail at two places, the portal and then the local store, and the completion
// has to pass on the error of whichever failed.
TEST_F(DataOperationsTest, SavingAnswersPassesTheLocalSaveError)
{
    auto response = import <PLXFormResponse>("FormResponse", json(R"({"id":9,"answers":[]})"));
    ASSERT_TRUE(m_context->save().ok());
    m_portal.answer("PUT", "/sp/feedback/form_responses/9/answers.json", TestPortal::json(200, ""));
    // Leaves an unsaved change, so that the local save has something to write and can fail.
    response->setValueForKey(Value("changed"), "buildString");

    Outcome outcome;
    {
        // The store cannot grow: the local save after the portal's success fails.
        FileSizeLimit limit(1);
        m_data->saveFormResponseCompletion(response, record(outcome));
        // The queues run while the limit is still in force; after the block the local save would
        // succeed.
        m_environment.runUntilIdle();
    }
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.error);
    // The error comes from the store, though the portal had accepted the answers.
    EXPECT_EQ(outcome.error->domain, "SQLite");
    // The notice waits for a successful local save.
    EXPECT_EQ(count(PLXLocalDataDidChangeNotification), 0u);

    m_portal.answer("PUT", "/sp/feedback/form_responses/9/answers.json", TestPortal::json(500, ""));
    Outcome failed;
    m_data->saveFormResponseCompletion(response, record(failed));
    m_environment.runUntilIdle();
    ASSERT_TRUE(failed.error);
    // The limit is gone, and the error now comes from the portal's 500.
    EXPECT_EQ(failed.error->domain, "HTTPErrorDomain");
}

// Three small edits share one pattern: the portal is asked first, and the local change follows its
// success.
TEST_F(DataOperationsTest, OptOutReadMarkAndDeletion)
{
    auto response = import <PLXFormResponse>(
        "FormResponse", json(R"({"id":9,"answers":[{"id":4,"question_id":3,"values":["x"]}]})"));
    auto announcement = import <PLXAnnouncement>("Announcement", json(R"({"id":5,"acknowledged?":false})"));
    ASSERT_TRUE(m_context->save().ok());
    auto answer = response->answers().at(0);

    Outcome none;
    // Without an answer there is nothing to send, so the completion runs before the call returns
    // and without an error.
    m_data->optOutAnswerForAnswerCompletion(true, nullptr, record(none));
    EXPECT_EQ(none.calls, 1) << "at once";
    EXPECT_FALSE(none.error);

    // The path names question 3 and answer 4, both taken from the imported response.
    m_portal.answer("PUT", "/sp/feedback/questions/3/answers/4.json", TestPortal::json(200, ""));
    Outcome optedOut;
    m_data->optOutAnswerForAnswerCompletion(true, answer, record(optedOut));
    m_environment.runUntilIdle();
    EXPECT_EQ(optedOut.calls, 1);
    EXPECT_FALSE(optedOut.error);
    EXPECT_TRUE(answer->optedOut());
    // No pending changes means that the opt-out was saved and not just set in memory.
    EXPECT_FALSE(m_context->hasChanges());
    EXPECT_EQ(json(m_portal.requestsTo("/sp/feedback/questions/3/answers/4.json").at(0).body.c_str()),
        json(R"({"ignore_required":true})"));

    m_portal.answer("POST", "/sp/acknowledgements", TestPortal::json(200, ""));
    ASSERT_TRUE(announcement->unread());
    Outcome read;
    m_data->markAnnouncementReadCompletion(announcement, record(read));
    m_environment.runUntilIdle();
    EXPECT_EQ(read.calls, 1);
    EXPECT_FALSE(announcement->unread());
    EXPECT_EQ(count(PLXLocalDataDidChangeNotification), 1u);
    // The announcement is already read. The same outcome is used again, so its count goes from 1
    // to 2, while the notice count stays at 1.
    m_data->markAnnouncementReadCompletion(announcement, record(read));
    m_environment.runUntilIdle();
    EXPECT_EQ(read.calls, 2);
    EXPECT_EQ(count(PLXLocalDataDidChangeNotification), 1u) << "nothing changed the second time";

    m_portal.answer("DELETE", "/sp/feedback/form_responses/9.json", TestPortal::json(500, ""));
    Outcome refused;
    m_data->deleteFormResponseCompletion(response, record(refused));
    m_environment.runUntilIdle();
    ASSERT_TRUE(refused.error);
    // With the portal refusing, a local deletion would hide a response that still exists there.
    EXPECT_NE(stored<PLXFormResponse>("FormResponse", 9), nullptr) << "nothing is deleted locally";

    m_portal.answer("DELETE", "/sp/feedback/form_responses/9.json", TestPortal::json(200, ""));
    Outcome deleted;
    m_data->deleteFormResponseCompletion(response, record(deleted));
    m_environment.runUntilIdle();
    EXPECT_EQ(deleted.calls, 1);
    EXPECT_FALSE(deleted.error);
    EXPECT_EQ(stored<PLXFormResponse>("FormResponse", 9), nullptr);
    // One notice came from the announcement and one from this deletion; the refused deletion added
    // none.
    EXPECT_EQ(count(PLXLocalDataDidChangeNotification), 2u);
}

// Details are fetched once per project and instance, and a form that already has its questions is
// not fetched at all. In both cases the completion still runs.
TEST_F(DataOperationsTest, DetailsOnceAndFullFormsWithoutARequest)
{
    auto project = import <PLXProject>("Project", json(R"({"id":7,"project_name":"P"})"));
    auto full = import <PLXBugForm>("BugForm", json(R"({"id":8,"question_groups":[]})"));
    ASSERT_TRUE(m_context->save().ok());
    m_portal.answer("GET", "/sp/feedback/projects/7/plx_details.json", TestPortal::json(200, R"({"id":7})"));

    int detailCalls = 0;
    // The completion hands back the same object that was passed in, so callers need not look it up
    // again.
    m_data->refreshProjectDetailsForProjectCompletion(project, [&](auto& given, auto& error) {
        ++detailCalls;
        EXPECT_EQ(given, project);
        EXPECT_FALSE(error);
    });
    m_environment.runUntilIdle();
    EXPECT_EQ(detailCalls, 1);
    EXPECT_EQ(m_data->projectsWithDetailsIDs(), (std::set<int64_t> { 7 }));
    // Project 7 is among the IDs with details by now, so the completion runs inside the call; the
    // count is checked before the queues run.
    m_data->refreshProjectDetailsForProjectCompletion(project, [&](auto&, auto&) { ++detailCalls; });
    EXPECT_EQ(detailCalls, 2) << "at once";
    EXPECT_EQ(m_portal.requestsTo("/sp/feedback/projects/7/plx_details.json").size(), 1u);

    bool formDone = false;
    m_data->refreshBugFormCompletion(full, [&](auto& given, auto& error) { formDone = given == full && !error; });
    // Checked before the queues run. The empty question list counts as present, so the form is
    // full and needs no request.
    EXPECT_TRUE(formDone) << "synchronously";
    m_environment.runUntilIdle();
    EXPECT_TRUE(m_portal.requestsTo("/sp/feedback/forms/8.json").empty());
}

// A refresh may need up to two requests: the response if it is a stub, then its form if that is
// one. A failure of either ends the refresh with an error and no response.
TEST_F(DataOperationsTest, RefreshingAResponse)
{
    import <PLXBugForm>("BugForm", json(R"({"id":8,"is_active":true})"));
    import <PLXBugForm>("BugForm", json(R"({"id":9,"question_groups":[]})"));
    ASSERT_TRUE(m_context->save().ok());
    // The two statuses also say which requests are expected: 0 means that the portal must not be
    // asked.
    struct Case {
        const char* name;
        const char* stored; // the response as first imported
        int responseStatus; // 0: not asked
        int formStatus; // 0: not asked
        bool answered; // the completion has the response
        bool error;
    } cases[] = {
        { "a stub, then its stub form", R"({"id":20,"form_id":8})", 200, 200, true, false },
        { "a stub whose response fails", R"({"id":21,"form_id":8})", 500, 0, false, true },
        { "a stub whose form fails", R"({"id":22,"form_id":8})", 200, 500, false, true },
        { "a full response with a full form: no request",
            R"({"id":23,"form_id":9,"answers":[],"updated_at":"2026-01-01T00:00:00Z"})", 0, 0, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = import <PLXFormResponse>("FormResponse", json(c.stored));
        auto formID = json(c.stored)["form_id"].toInteger();
        response->setObjectForKey(stored<PLXBugForm>("BugForm", formID), "bugForm");
        ASSERT_TRUE(m_context->save().ok());
        std::string responsePath = "/sp/feedback/form_responses/" + std::to_string(response->ID()) + ".json";
        std::string formPath = "/sp/feedback/forms/" + std::to_string(formID) + ".json";
        // A path that must not be asked still has a good reply waiting, so an unwanted request is
        // noticed by the request count and not hidden by an error.
        m_portal.answer("GET", responsePath,
            TestPortal::json(c.responseStatus ? c.responseStatus : 200,
                "{\"id\":" + std::to_string(response->ID()) + ",\"form_id\":8,\"answers\":[]}"));
        // The reply has no question groups, so form 8 remains a stub. That is why the third case
        // asks for it again after the first has fetched it.
        m_portal.answer("GET", formPath,
            TestPortal::json(c.formStatus ? c.formStatus : 200, "{\"id\":" + std::to_string(formID) + "}"));
        m_portal.clearRequests();

        int calls = 0;
        std::shared_ptr<PLXFormResponse> answered;
        std::optional<vyra::Error> error;
        m_data->refreshFormResponseCompletion(response, [&](auto& given, auto& failure) {
            ++calls;
            answered = given;
            error = failure;
        });
        m_environment.runUntilIdle();
        EXPECT_EQ(calls, 1);
        // Compares the pointers: success has to hand back the object that was passed in, and
        // failure must not.
        EXPECT_EQ(answered == response, c.answered);
        EXPECT_EQ(error.has_value(), c.error);
        // For the second case this gives one response request and no form request, as the failure
        // ends the refresh before the form's turn.
        EXPECT_EQ(m_portal.requestsTo(responsePath).size(), c.responseStatus ? 1u : 0u);
        EXPECT_EQ(m_portal.requestsTo(formPath).size(), c.formStatus ? 1u : 0u);
    }
}

// A response made locally must be linked and saved at once, since a purge removes stage 0
// responses that have no project.
TEST_F(DataOperationsTest, ANewResponseHasItsFormAndProjectSavedAndSurvivesThePurge)
{
    auto project = import <PLXProject>("Project", json(R"({"id":3,"project_name":"P"})"));
    auto form = import <PLXBugForm>("BugForm", json(R"({"id":8,"is_active":true,"question_groups":[]})"));
    form->setObjectForKey(project, "project");
    ASSERT_TRUE(m_context->save().ok());
    // The reply has just an ID, so the form and project links checked below are made on this side.
    m_portal.answer("GET", "/sp/feedback/forms/8/form_responses/start.json", TestPortal::json(200, R"({"id":20})"));

    std::shared_ptr<PLXFormResponse> created;
    m_data->newFormResponseForBugFormCompletion(form, [&](auto& response, auto& error) {
        EXPECT_FALSE(error);
        created = response;
    });
    m_environment.runUntilIdle();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->managedObjectContext(), m_context);
    EXPECT_EQ(created->bugForm(), form);
    // The project is the one linked to the form; the caller does not pass it.
    EXPECT_EQ(created->objectForKey("project"), project);
    EXPECT_FALSE(m_context->hasChanges()) << "saved when made";
    EXPECT_EQ(stageOf(20), 0);

    // The listing has not brought the response yet; the purge after it keeps it.
    m_portal.answer("GET", kProjects, TestPortal::json(200, R"({"3":{"id":3,"project_name":"P"}})"));
    // Response 20 is at stage 0, so it is its link to the listed project 3 that lets it stay.
    m_data->refreshProjects();
    m_environment.runUntilIdle();
    EXPECT_NE(stored<PLXFormResponse>("FormResponse", 20), nullptr);
}

// Walks a submission to its failure points and checks the stage it ends at, the requests it got to
// make and that no archive remains. Stage 3 means failed before the completion, 5 that the
// completion itself failed.
TEST_F(DataOperationsTest, SubmissionFailureTable)
{
    auto form = import <PLXBugForm>("BugForm", json(R"({"id":8,"question_groups":[]})"));
    ASSERT_TRUE(m_context->save().ok());
    fs::create_directories(vyra::ContainerPaths::libraryDirectory());

    // WithFile has a folder with one file to pack. Deleted loses that folder before the
    // submission, so that packing fails.
    enum class Collector { None, WithFile, Deleted };
    struct Case {
        const char* name;
        int answers; // status of the answers PUT
        int token; // 0: not asked
        int complete; // 0: not asked
        Collector collector;
        int64_t stage;
        bool error;
        // The requests in the order expected. The list ends at the step that failed, which shows
        // that later steps were not tried.
        std::vector<std::string> calls;
    } cases[] = {
        { "answers save fails", 500, 0, 0, Collector::WithFile, 3, true, { "PUT answers" } },
        { "no collector: completed without files", 200, 0, 200, Collector::None, 0, false,
            { "PUT answers", "PUT complete" } },
        { "completion fails", 200, 0, 500, Collector::None, 5, true, { "PUT answers", "PUT complete" } },
        { "token fails", 200, 500, 0, Collector::WithFile, 3, true, { "PUT answers", "GET token" } },
        { "archive fails", 200, 200, 0, Collector::Deleted, 3, true, { "PUT answers", "GET token" } },
    };
    int64_t id = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own response, 41 to 45, so an earlier stage or reply cannot affect
        // it.
        ++id;
        std::string base = "/sp/feedback/form_responses/" + std::to_string(id);
        std::string complete = "/sp/feedback/forms/8/form_responses/" + std::to_string(id) + ".json";
        auto response = import <PLXFormResponse>("FormResponse", json(("{\"id\":" + std::to_string(id) + "}").c_str()));
        response->setObjectForKey(form, "bugForm");
        ASSERT_TRUE(m_context->save().ok());
        m_portal.answer("PUT", base + "/answers.json", TestPortal::json(c.answers, ""));
        // The steps marked as not asked still get a good reply, so a step that should have been
        // skipped would show up in the list of calls.
        m_portal.answer(
            "GET", "/filer/get_token", TestPortal::json(c.token ? c.token : 200, R"({"token":"up","dsid":42})"));
        m_portal.answer("PUT", complete, TestPortal::json(c.complete ? c.complete : 200, "{}"));
        std::shared_ptr<PLXAttachmentCollector> collector;
        if (c.collector != Collector::None) {
            collector = PLXAttachmentCollector::create();
            ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(*collector->submissionDir() / "a.log", "a").ok());
            // The collector still has its path, so the submission goes on through the answers and
            // the token and fails when it packs.
            if (c.collector == Collector::Deleted)
                fs::remove_all(*collector->submissionDir());
        }
        m_portal.clearRequests();
        m_posted.clear();

        Outcome outcome;
        // The collector is null in the cases without one. The submission then goes straight from
        // the answers to the completion, with no token.
        m_data->beginSubmissionForFormResponseWithCollectorCompletion(response, collector, record(outcome));
        m_environment.runUntilIdle();
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.error.has_value(), c.error);
        EXPECT_EQ(stageOf(id), c.stage);
        std::vector<std::string> calls;
        for (auto& request : m_portal.requests()) {
            // Gives the known paths short names that do not contain the ID. An unexpected request
            // keeps its full path and so is readable in a failure.
            std::string what = request.path == base + "/answers.json" ? "answers"
                : request.path == complete                            ? "complete"
                : request.path == "/filer/get_token"                  ? "token"
                                                                      : request.path;
            calls.push_back(request.method + " " + what);
        }
        EXPECT_EQ(calls, c.calls);
        if (collector) {
            // The archive would be in the collector's main folder, named after the submission
            // folder with ".tar.gz" added.
            auto archive = collector->plexaDir() / (collector->submissionDir()->filename().string() + ".tar.gz");
            EXPECT_FALSE(fs::exists(archive)) << "no archive is left behind";
        }
        // Stage 0 is also where a response starts, so the completed mark is checked too.
        if (c.stage == 0) {
            EXPECT_TRUE(stored<PLXFormResponse>("FormResponse", id)->completed());
        }
    }
}

// Changing a stage saves it and then posts the notice. Setting the same stage again does neither,
// and a failed save stops the notice.
TEST_F(DataOperationsTest, StagesSaveAndPostOnlyOnChange)
{
    auto response = import <PLXFormResponse>("FormResponse", json(R"({"id":9})"));
    ASSERT_TRUE(m_context->save().ok());
    m_data->updateFormResponseWithSubmissionStage(response, 3);
    // Stored as soon as the call returns; the queues have not been run.
    EXPECT_EQ(stageOf(9), 3);
    m_data->updateFormResponseWithSubmissionStage(response, 3);
    EXPECT_EQ(count(PLXFormResponseUploadStatusChangeNotification), 1u);
    {
        FileSizeLimit limit(1);
        // The limit keeps the store from growing, so this change to stage 2 cannot be saved.
        m_data->updateFormResponseWithSubmissionStage(response, 2);
    }
    EXPECT_EQ(count(PLXFormResponseUploadStatusChangeNotification), 1u) << "a failed save posts nothing";
    EXPECT_EQ(m_data->formResponsesBeingUploaded().size(), 1u);
}

namespace {

constexpr const char* kSubmit = "/CusSeedSub/submit";
constexpr const char* kToken = "/filer/get_token";

// The road from a form with one gathered requirement: a fake extension hands over two logs.
class SubmissionRoadTest : public DataOperationsTest {
protected:
    // The provider is registered under the name that the requirement in makeResponse gives, and
    // that is how gathering finds the fake extension.
    SubmissionRoadTest()
    {
        fs::create_directories(vyra::ContainerPaths::libraryDirectory());
        m_extension = std::make_shared<FakeDiagnosticExtension>();
        // The factory shares ownership of the extension, so changing m_extension->items later
        // changes what gathering receives.
        vyra::DiagnosticExtensionHost::shared().registerProvider(
            "com.quelm.fake.diagnostic", [extension = m_extension] { return extension; });
        // The form has a question list and so is no stub; no form request gets mixed up with the
        // submission's.
        m_form = import <PLXBugForm>("BugForm", json(R"({"id":8,"question_groups":[]})"));
        EXPECT_TRUE(m_context->save().ok());
    }
    // The extension host is shared by the process, so the provider is taken out again.
    ~SubmissionRoadTest() override { vyra::DiagnosticExtensionHost::shared().reset(); }

    // Signs in a login manager and gives it to the data manager, which needs one to complete an
    // upload as soon as it ends.
    void signIn()
    {
        m_portal.answer("POST", "/sp/login/with_ds", TestPortal::json(200, R"({"token":"dt","participant_id":4})"));
        m_manager = PLXLoginManager::createWithAPI(m_data->api());
        m_manager->setDelegate(m_data);
        m_manager->loginWithUsernameDSToken("user", "ticket", [](bool, uint64_t) {});
        m_environment.runUntilIdle();
        // On failure this leaves signIn before the manager is handed over, but the calling test
        // goes on.
        ASSERT_EQ(m_manager->loginState(), PLXLoginStateSignedIn);
        m_data->setLoginManager(m_manager);
    }
    // A response of the form with a collector whose requirement row was gathered.
    std::shared_ptr<PLXFormResponse> makeResponse(int64_t id)
    {
        // One folder per response. The two files have the same name in different subfolders, to
        // see that the archive keeps both.
        fs::path offered = m_root.path() / ("offered" + std::to_string(id));
        EXPECT_TRUE(vyra::FileUtilities::writeFileAtomically(offered / "a/c.log", "first").ok());
        EXPECT_TRUE(vyra::FileUtilities::writeFileAtomically(offered / "b/c.log", "second").ok());
        m_extension->items = { vyra::DiagnosticExtensionAttachment::withPath(offered / "a/c.log"),
            vyra::DiagnosticExtensionAttachment::withPath(offered / "b/c.log") };
        auto requirement = import <PLXFileRequirement>("FileRequirement",
            json(R"({"id":1,"description":"Logs","regex":"log","vyra_plx_plugin":"com.quelm.fake.diagnostic"})"));
        m_collector = PLXAttachmentCollector::createWithRequirements({ requirement });
        bool gathered = false;
        // Gathering is asynchronous, so its flag is checked after the queues have run.
        m_collector->gatherFilesForAttachmentAnswersWithCompletion(
            m_collector->attachments()[0], {}, [&] { gathered = true; });
        m_environment.runUntilIdle();
        EXPECT_TRUE(gathered);
        auto response = import <PLXFormResponse>("FormResponse", json(("{\"id\":" + std::to_string(id) + "}").c_str()));
        response->setObjectForKey(m_form, "bugForm");
        EXPECT_TRUE(m_context->save().ok());
        // The list is emptied and the observer added after the save, so it holds just the stages
        // of the coming submission.
        m_stages.clear();
        response->observeKey("localSubmissionStage", [this](vyra::ManagedObject& object, const std::string&) {
            int64_t stage = object.valueForKey("localSubmissionStage").toInteger();
            // Repeats in a row are dropped, because the same stage can be reported more than once:
            // 1, 2, 2, 4 is recorded as 1, 2, 4.
            if (m_stages.empty() || m_stages.back() != stage)
                m_stages.push_back(stage);
        });
        return response;
    }
    // Prepares the portal's replies for the whole way of one response. The upload replies are used
    // in order, one for each attempt.
    void answerRoad(int64_t id, std::vector<TestPortal::Reply> uploads, int complete = 200)
    {
        m_portal.answer(
            "PUT", "/sp/feedback/form_responses/" + std::to_string(id) + "/answers.json", TestPortal::json(200, ""));
        // Two different tokens, so a test can tell whether a retry asked for a new one or used the
        // first again.
        m_portal.script("GET", kToken,
            { TestPortal::json(200, R"({"token":"up-1","dsid":42})"),
                TestPortal::json(200, R"({"token":"up-2","dsid":42})") });
        m_portal.script("POST", kSubmit, std::move(uploads));
        m_portal.answer("PUT", "/sp/feedback/forms/8/form_responses/" + std::to_string(id) + ".json",
            TestPortal::json(complete, "{}"));
    }
    // Returns the submission's own error. The upload goes on after the submission has reported, so
    // its failure is seen in the stage and not here.
    std::optional<vyra::Error> submit(const std::shared_ptr<PLXFormResponse>& response)
    {
        Outcome outcome;
        m_portal.clearRequests();
        m_data->beginSubmissionForFormResponseWithCollectorCompletion(response, m_collector, record(outcome));
        // This also runs the background upload and what follows it, so the final stage can be
        // checked right after the return.
        m_environment.runUntilIdle();
        EXPECT_EQ(outcome.calls, 1);
        return outcome.error;
    }
    // Gives null when the response is gone and also when it has no upload record.
    std::shared_ptr<PLXUploadTask> recordOf(int64_t id)
    {
        auto response = stored<PLXFormResponse>("FormResponse", id);
        return response ? std::dynamic_pointer_cast<PLXUploadTask>(response->objectForKey("uploadTask")) : nullptr;
    }
    // The name is derived from the submission folder, so this works even after that folder has
    // been deleted.
    fs::path archivePath() const
    {
        return m_collector->plexaDir() / (m_collector->submissionDir()->filename().string() + ".tar.gz");
    }

    std::shared_ptr<FakeDiagnosticExtension> m_extension;
    std::shared_ptr<PLXBugForm> m_form;
    // Replaced by each makeResponse call; submit and archivePath use the latest one.
    std::shared_ptr<PLXAttachmentCollector> m_collector;
    std::shared_ptr<PLXLoginManager> m_manager;
    // The stages seen on the main context's object, in order.
    std::vector<int64_t> m_stages;
};

}

// The full way with a signed-in manager, checked from both ends: the local stages and files, and
// what the portal received.
TEST_F(SubmissionRoadTest, SignedInTheReportGoesThroughEveryStageAndArrivesWhole)
{
    signIn();
    auto response = makeResponse(30);
    answerRoad(30, { TestPortal::json(200, "") });
    EXPECT_FALSE(submit(response));

    // Stage 1 comes before the upload, 2 is uploading, 4 is uploaded with the completion due, and
    // 0 follows a successful completion.
    EXPECT_EQ(m_stages, (std::vector<int64_t> { 1, 2, 4, 0 }));
    EXPECT_EQ(stageOf(30), 0);
    EXPECT_TRUE(stored<PLXFormResponse>("FormResponse", 30)->completed());
    EXPECT_EQ(paths(),
        (std::vector<std::string> { "PUT /sp/feedback/form_responses/30/answers.json", "GET /filer/get_token",
            "POST /CusSeedSub/submit", "PUT /sp/feedback/forms/8/form_responses/30.json" }));
    auto upload = m_portal.requestsTo(kSubmit).at(0);
    // The token from the second request and the response's ID travel as headers, so the body is
    // the archive alone.
    EXPECT_EQ(upload.header("Auth_Token"), "up-1");
    EXPECT_EQ(upload.header("Form_Response_ID"), "30");
    EXPECT_EQ(json(m_portal.requestsTo("/sp/feedback/forms/8/form_responses/30.json").at(0).body.c_str()),
        json(R"({"form_response":{"is_complete":true,"used_filer":true}})"));

    fs::path received = m_root.path() / "received.tar.gz";
    // The received body is written to a file, so that the archive reader can check it as the
    // portal would have it.
    ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(received, upload.body).ok());
    bool valid = false;
    auto entries = unpackArchive(received, &valid);
    EXPECT_TRUE(valid);
    std::map<std::string, std::string> byName;
    for (auto& entry : entries)
        byName[entry.name] = entry.data;
    // The second c.log was renamed to c_01.log instead of replacing the first, and the added JSON
    // file ties the archive to response 30.
    EXPECT_EQ(byName,
        (std::map<std::string, std::string> {
            { "c.log", "first" }, { "c_01.log", "second" }, { "__viridarar.json", R"({"feedback_id":30})" } }));

    // Completed: the archive, its folder and the record are gone.
    EXPECT_FALSE(fs::exists(archivePath()));
    EXPECT_FALSE(fs::exists(*m_collector->submissionDir()));
    EXPECT_EQ(recordOf(30), nullptr);
}

// After a failed upload the archive and its record stay, and a retry uses them with a new token
// and a new task.
TEST_F(SubmissionRoadTest, AFailedUploadKeepsItsArchiveAndTheRetryUploadsItAgain)
{
    signIn();
    auto response = makeResponse(31);
    // Both attempts fail. The second failure shows that a retried upload is followed up like the
    // first.
    answerRoad(31, { TestPortal::json(500, ""), TestPortal::json(500, "") });
    EXPECT_FALSE(submit(response)) << "the upload runs on after the submission";
    EXPECT_EQ(m_stages, (std::vector<int64_t> { 1, 2, 3 }));
    EXPECT_TRUE(fs::exists(archivePath()));
    auto record = recordOf(31);
    ASSERT_TRUE(record);
    // Read now, because the retry writes the new task's identifier into the same record.
    uint64_t first = record->taskIdentifier();

    std::optional<bool> resumed;
    int64_t stageAtResume = -1;
    uint64_t identifierAtResume = 0;
    m_portal.clearRequests();
    m_data->resumeBackgroundUploadOfFormResponseCompletion(response, [&](bool ok) {
        resumed = ok;
        // Taken inside the completion, as the second upload is still running then. Once the queues
        // are idle the stage is back at 3.
        stageAtResume = stageOf(31);
        // The record belongs to the main context, so it is read on that context's queue.
        m_data->mainQueueContext()->performAndWait([&] { identifierAtResume = record->taskIdentifier(); });
    });
    m_environment.runUntilIdle();
    EXPECT_EQ(resumed, true);
    EXPECT_EQ(stageAtResume, 2);
    EXPECT_NE(identifierAtResume, first);
    EXPECT_EQ(m_portal.requestsTo(kSubmit).at(0).header("Auth_Token"), "up-2") << "a new token";
    EXPECT_EQ(stageOf(31), 3) << "the second upload failed as well";
}

// Without the archive nothing can be uploaded again. What happens then depends on whether the
// files had reached the portal before.
TEST_F(SubmissionRoadTest, ARetryWithoutItsArchive)
{
    // From 4 and 5 the files are already there, so the completion is sent and the stage ends at 0.
    // From 2 and 3 they are not, so it ends at 3.
    struct Case {
        const char* name;
        int64_t stage;
        int64_t endStage;
        bool completionCall;
    } cases[] = {
        { "failed before its files reached the portal", 3, 3, false },
        { "uploading when the archive went", 2, 3, false },
        { "uploaded, completion due", 4, 0, true },
        { "completion failed", 5, 0, true },
    };
    int64_t id = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        auto response = import <PLXFormResponse>("FormResponse", json(("{\"id\":" + std::to_string(id) + "}").c_str()));
        response->setObjectForKey(m_form, "bugForm");
        response->setValueForKey(Value(c.stage), "localSubmissionStage");
        auto record = m_context->insertNewObjectForEntityForName("UploadTask");
        // The record points at a file that was not created, which stands for an archive deleted
        // since.
        record->setValueForKey(Value((m_root.path() / "gone.tar.gz").string()), "fileURL");
        response->setObjectForKey(record, "uploadTask");
        ASSERT_TRUE(m_context->save().ok());
        std::string complete = "/sp/feedback/forms/8/form_responses/" + std::to_string(id) + ".json";
        m_portal.answer("PUT", complete, TestPortal::json(200, "{}"));

        std::optional<bool> resumed;
        m_data->resumeBackgroundUploadOfFormResponseCompletion(response, [&](bool ok) { resumed = ok; });
        m_environment.runUntilIdle();
        // The flag tells whether an upload was resumed, so it is false even where the completion
        // went through.
        EXPECT_EQ(resumed, false);
        EXPECT_EQ(stageOf(id), c.endStage);
        EXPECT_EQ(m_portal.requestsTo(complete).size(), c.completionCall ? 1u : 0u);
        // No token is asked for, since there is nothing to upload with it.
        EXPECT_TRUE(m_portal.requestsTo(kToken).empty());
    }
}

TEST_F(SubmissionRoadTest, SignedOutTheUploadWaitsAtFourAcrossARelaunchUntilTheNextRefresh)
{
    // No login manager that is signed in: the finished upload cannot be completed yet.
    m_data->setLoginManager(PLXLoginManager::createWithAPI(m_data->api()));
    auto response = makeResponse(32);
    answerRoad(32, { TestPortal::json(200, "") });
    EXPECT_FALSE(submit(response));
    // The upload succeeded but could not be completed, so the stage stops at 4 and the response
    // waits.
    EXPECT_EQ(m_stages, (std::vector<int64_t> { 1, 2, 4 }));
    EXPECT_TRUE(m_portal.requestsTo("/sp/feedback/forms/8/form_responses/32.json").empty());

    // Killed now: the stage is already stored.
    m_tokens.clear();
    // Plays a relaunch: the shared instance goes and the next call makes a new one from the file
    // on disk.
    PLXData::resetSharedInstance();
    m_data = PLXData::sharedInstance();
    // The fixture's context belongs to the earlier instance and has to be replaced along with it.
    m_context = m_data->mainQueueContext();
    // A new instance needs its API and its sign-in again, in the same order as in the fixture's
    // constructor.
    m_data->setApi(
        std::make_shared<PLXSeedPortalAPI>(PLXSharedConstants::environment(), m_data->privateQueueContext()));
    m_data->didLogInWithUsernameParticipantID("user", 4);
    m_environment.runUntilIdle();
    EXPECT_EQ(stageOf(32), 4);
    EXPECT_TRUE(fs::exists(archivePath()));

    // The listing must not be empty, because a refresh that finds no projects skips the
    // completions that are due.
    m_portal.answer("GET", kProjects, TestPortal::json(200, R"({"3":{"id":3,"project_name":"P"}})"));
    m_data->refreshProjects();
    m_environment.runUntilIdle();
    EXPECT_EQ(stageOf(32), 0);
    EXPECT_EQ(json(m_portal.requestsTo("/sp/feedback/forms/8/form_responses/32.json").at(0).body.c_str()),
        json(R"({"form_response":{"is_complete":true,"used_filer":true}})"));
    // The archive was kept while the stage was 4, and is removed now that the portal has confirmed
    // the completion.
    EXPECT_FALSE(fs::exists(archivePath()));
}

// When just the completion fails, the upload's files and record are kept and the stage moves from
// 4 to 5.
TEST_F(SubmissionRoadTest, CompletionFailureEndsAtFiveAndKeepsTheArchive)
{
    signIn();
    auto response = makeResponse(33);
    answerRoad(33, { TestPortal::json(200, "") }, 500);
    // The submission itself reports no error, since it had ended before the completion was tried.
    EXPECT_FALSE(submit(response));
    EXPECT_EQ(m_stages, (std::vector<int64_t> { 1, 2, 4, 5 }));
    EXPECT_TRUE(fs::exists(archivePath()));
    EXPECT_NE(recordOf(33), nullptr);
}

// Stage 2 claims a running upload, which after a restart may no longer be true.
TEST_F(SubmissionRoadTest, AtStartUpAnUploadTheSessionNoLongerHasFails)
{
    auto response = import <PLXFormResponse>("FormResponse", json(R"({"id":34})"));
    response->setValueForKey(Value(int64_t(2)), "localSubmissionStage");
    auto record = m_context->insertNewObjectForEntityForName("UploadTask");
    // No task was started here, so the session has none with this identifier.
    record->setValueForKey(Value(int64_t(987654)), "taskIdentifier");
    response->setObjectForKey(record, "uploadTask");
    ASSERT_TRUE(m_context->save().ok());

    // Setting an API makes the data manager compare the stored uploads with the tasks the session
    // has; the one without a task goes to stage 3 and can be retried.
    m_data->setApi(
        std::make_shared<PLXSeedPortalAPI>(PLXSharedConstants::environment(), m_data->privateQueueContext()));
    m_environment.runUntilIdle();
    EXPECT_EQ(stageOf(34), 3);
}

// Cancelling has to be tried while the upload is really under way, so the portal's reply is held
// back until the cancellation has been seen.
TEST_F(SubmissionRoadTest, CancelStopsThatTaskAndRemovesArchiveFolderAndRecord)
{
    // The submission host holds its answer until the test lets it go. The server's handler and the observers
    // may still run as the test's frame goes, so what they share is owned with them.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        // The first two steer the server: the request has come in, and it may answer. The other
        // two record the effects of cancelling: the stage is back at 0, and the task ended as
        // cancelled.
        bool arrived = false, open = false, reset = false, ended = false;
    };
    auto gate = std::make_shared<Gate>();
    m_portal.server().on("POST", kSubmit, [gate](const TestPortal::Request&) {
        std::unique_lock lock(gate->mutex);
        gate->arrived = true;
        gate->changed.notify_all();
        // Holds the server's thread, not the test's. The condition is tested again at each
        // wake-up, since the same variable also signals the other flags.
        gate->changed.wait(lock, [&] { return gate->open; });
        return TestPortal::json(200, "");
    });
    auto response = makeResponse(35);
    auto privateContext = m_data->privateQueueContext();
    std::shared_ptr<PLXFormResponse> background;
    // The upload calls below are given the private context's own object, not the main context's,
    // so it is looked up there.
    privateContext->performAndWait([&] {
        background = std::dynamic_pointer_cast<PLXFormResponse>(
            PLXObjectContextConvenience::findFeedbackObjectWithEntityNameRemoteID(*privateContext, "FormResponse", 35));
    });
    auto archive = m_collector->archivesubmissionDirectoryWithFilerToken(vyra::Dictionary { { "feedback_id", 35 } });
    ASSERT_TRUE(archive);
    // The call returns an error if the upload could not start, so an empty result is the good one.
    ASSERT_FALSE(m_data->beginBackgroundUploadForFormResponseWithFileWithToken(
        background, *archive, PLXFilerToken(35, "up", 42)));
    // Set by hand, because starting the upload directly skips the submission that would have set
    // it.
    m_data->updateFormResponseWithSubmissionStage(background, 2);
    {
        std::unique_lock lock(gate->mutex);
        // Waits until the portal has the request; cancelling earlier might stop the task before it
        // had sent anything.
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate->arrived; }));
    }

    // The host is let go once the task has ended as cancelled and the stage is back at 0.
    privateContext->performAndWait([&] {
        background->observeKey("localSubmissionStage", [gate](vyra::ManagedObject& object, const std::string&) {
            std::lock_guard lock(gate->mutex);
            // Assigned and not just set to true, so that the flag follows the stage if it changes
            // again.
            gate->reset = object.valueForKey("localSubmissionStage").toInteger() == 0;
            gate->changed.notify_all();
        });
    });
    auto failures = vyra::EventCenter::defaultCenter().observe(
        PLXHTTPClient::kUploadFailedNotification, [gate](const vyra::Notification& notification) {
            std::lock_guard lock(gate->mutex);
            // The error code tells a cancelled task from one that failed for another reason.
            gate->ended = notification.userInfo.at("error")["code"].toInteger() == vyra::UrlSession::kErrorCancelled;
            gate->changed.notify_all();
        });
    bool cancelled = false;
    m_data->cancelBackgroundUploadOfFormResponseCompletion(background, [&] { cancelled = true; });
    // The main queue keeps running (the session's events look their records up there) meanwhile.
    bool sawReset = false;
    // A thread of its own does the waiting, because the main thread has to run its queue for the
    // events to be handled.
    std::thread release([&] {
        std::unique_lock lock(gate->mutex);
        sawReset = gate->changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate->reset && gate->ended; });
        // Opened even if the wait timed out. Otherwise the server's handler would stay blocked and
        // the test would hang instead of failing.
        gate->open = true;
        gate->changed.notify_all();
    });
    m_environment.runUntilIdle();
    // Joined before sawReset is read, which the other thread writes without a lock of its own for
    // the reader.
    release.join();
    // A second run handles whatever was queued after the gate was opened.
    m_environment.runUntilIdle();
    EXPECT_TRUE(sawReset);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(stageOf(35), 0);
    EXPECT_FALSE(fs::exists(*archive));
    EXPECT_FALSE(fs::exists(*m_collector->submissionDir()));
    EXPECT_EQ(recordOf(35), nullptr);
    // Cancelling and completing both end at stage 0; the completed mark is what tells them apart.
    EXPECT_FALSE(stored<PLXFormResponse>("FormResponse", 35)->completed());
}

// An upload is tied to its response by the stored record. Events of a task without one must change
// nothing.
TEST_F(SubmissionRoadTest, EventsOfATaskWithoutARecordAreIgnored)
{
    m_portal.answer("POST", kSubmit, TestPortal::json(200, ""));
    fs::path archive = m_root.path() / "unrecorded.tar.gz";
    ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(archive, std::string(200000, 'x')).ok());
    // Started through the API itself, so the data manager stores no record for it.
    auto task = m_data->api()->beginFileUploadToFilerWithToken(archive, PLXFilerToken(60, "up", 42));
    ASSERT_TRUE(task);
    m_environment.runUntilIdle();
    // The upload did reach the portal, so its events took place, and the checks below show that
    // they led to no notice and no completion.
    EXPECT_EQ(m_portal.requestsTo(kSubmit).size(), 1u);
    EXPECT_TRUE(posted().empty());
    EXPECT_TRUE(m_portal.requestsTo("/sp/feedback/forms/8/form_responses/60.json").empty());
}
