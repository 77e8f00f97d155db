// The data manager's refresh, edit and submission operations against the test portal, signed in.
#include "feedback/core/attachments/PLXAttachmentCollector.h"
#include "feedback/core/model/PLXAnnouncement.h"
#include "feedback/core/model/PLXAnswer.h"
#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/net/PLXNetworkActivityIndicator.h"
#include "feedback/core/net/PLXSeedPortalAPI.h"
#include "feedback/core/tests/ArchiveReading.h"
#include "feedback/core/tests/FeedbackStoreFixture.h"
#include "feedback/core/tests/FileSizeLimit.h"
#include "feedback/core/tests/TestPortal.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/net/HostReachability.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProjects = "/sp/feedback/projects.json";

struct Outcome {
    int calls = 0;
    std::optional<vyra::Error> error;
};

class DataOperationsTest : public FeedbackStoreTest {
protected:
    DataOperationsTest()
    {
        vyra::HostReachability::shared().resetForTesting();
        PLXNetworkActivityIndicator::resetForTesting();
        EXPECT_TRUE(vyra::DeviceInfo::setBuildVersion("13A340").ok());
        EXPECT_TRUE(vyra::DeviceInfo::setProductVersion("9.0").ok());
        EXPECT_TRUE(vyra::PrefsDomainStore::standard()->setObjectForKey(Value("production"), PLXEnvironmentKey).ok());
        PLXSharedConstants::resetCachedValues();
        m_data = PLXData::sharedInstance();
        m_data->setApi(
            std::make_shared<PLXSeedPortalAPI>(PLXSharedConstants::environment(), m_data->privateQueueContext()));
        m_data->didLogInWithUsernameParticipantID("user", 4);
        m_environment.runUntilIdle();
        for (const char* name :
            { PLXLocalDataDidChangeNotification, PLXUserNoProjects, PLXFormResponseUploadStatusChangeNotification }) {
            m_tokens.push_back(m_data->notificationCenter().observe(name, [this](const vyra::Notification& n) {
                std::lock_guard lock(m_postedMutex);
                m_posted.push_back(n.name);
            }));
        }
    }
    ~DataOperationsTest() override
    {
        m_environment.runUntilIdle();
        PLXNetworkActivityIndicator::resetForTesting();
    }

    PLXData::ErrorCompletion record(Outcome& outcome)
    {
        return [&outcome](const std::optional<vyra::Error>& error) {
            ++outcome.calls;
            outcome.error = error;
        };
    }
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
        return std::dynamic_pointer_cast<T>(m_data->fetchEntityWithRemoteID(entity, remoteID));
    }
    int64_t stageOf(int64_t responseID)
    {
        int64_t stage = -1;
        auto context = m_data->privateQueueContext();
        context->performAndWait([&] {
            if (auto response = PLXObjectContextConvenience::findFeedbackObjectWithEntityNameRemoteID(
                    *context, "FormResponse", responseID)) {
                context->refreshObjectMergeChanges(response, false);
                stage = response->valueForKey("localSubmissionStage").toInteger(-1);
            }
        });
        return stage;
    }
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
    std::vector<vyra::EventCenter::TokenPtr> m_tokens;
};

}

TEST_F(DataOperationsTest, OneProjectRequestWhileARefreshIsInFlight)
{
    m_portal.script("GET", kProjects,
        { TestPortal::json(500, "{}"), TestPortal::json(200, R"({"3":{"id":3,"project_name":"P"}})") });
    m_data->refreshProjects();
    m_data->refreshProjects();
    EXPECT_TRUE(m_data->isRefreshingProjects());
    m_environment.runUntilIdle();
    EXPECT_EQ(m_portal.requestsTo(kProjects).size(), 1u);
    EXPECT_FALSE(m_data->isRefreshingProjects());
    EXPECT_TRUE(posted().empty()) << "a failed refresh posts nothing";

    m_data->refreshProjects();
    m_environment.runUntilIdle();
    EXPECT_EQ(m_portal.requestsTo(kProjects).size(), 2u);
    EXPECT_EQ(count(PLXLocalDataDidChangeNotification), 1u);
    ASSERT_TRUE(m_data->projects());
    EXPECT_EQ(m_data->projects()->size(), 1u);

    m_data->refreshProjects();
    m_environment.runUntilIdle();
    EXPECT_EQ(m_portal.requestsTo(kProjects).size(), 3u);

    m_data->setCurrentUser(nullptr);
    m_data->refreshProjects();
    m_environment.runUntilIdle();
    EXPECT_EQ(m_portal.requestsTo(kProjects).size(), 3u) << "no request without a participant";
}

TEST_F(DataOperationsTest, NoProjectsPostsItsNoticeAndQueuesNoUpkeep)
{
    auto project
        = import <PLXProject>("Project", json(R"({"id":3,"project_name":"P","forms":[{"id":8,"is_active":true}]})"));
    auto response = import <PLXFormResponse>("FormResponse", json(R"({"id":9})"));
    response->setValueForKey(Value(int64_t(4)), "localSubmissionStage");
    ASSERT_TRUE(m_context->save().ok());
    m_portal.answer("GET", kProjects, TestPortal::json(200, "{}"));
    m_data->refreshProjects();
    m_environment.runUntilIdle();

    EXPECT_EQ(posted(), (std::vector<std::string> { PLXUserNoProjects }));
    EXPECT_EQ(paths(), (std::vector<std::string> { "GET /sp/feedback/projects.json" }));
    EXPECT_EQ(stageOf(9), 4);
    EXPECT_NE(stored<PLXProject>("Project", 3), nullptr) << "no purge";
}

TEST_F(DataOperationsTest, TheRefreshPurgesOrphansButNeverTheOutbox)
{
    import <PLXProject>("Project", json(R"({"id":3,"project_name":"Listed"})"));
    import <PLXProject>("Project", json(R"({"id":4,"project_name":"Gone"})"));
    ASSERT_TRUE(m_context->save().ok());
    m_portal.answer("GET", kProjects,
        TestPortal::json(200, R"({"3":{"id":3,"project_name":"P"},"4":{"id":4,"project_name":"Q"}})"));
    m_data->refreshProjects();
    m_environment.runUntilIdle();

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
        response->setValueForKey(Value(row.stage), "localSubmissionStage");
        if (row.project)
            response->setObjectForKey(stored<PLXProject>("Project", row.project), "project");
    }
    auto stub = import <PLXBugForm>("BugForm", json(R"({"id":8,"is_active":true})"));
    stub->setObjectForKey(stored<PLXProject>("Project", 3), "project");
    ASSERT_TRUE(m_context->save().ok());

    m_portal.answer("GET", kProjects, TestPortal::json(200, R"({"3":{"id":3,"project_name":"P"}})"));
    m_portal.answer("GET", "/sp/feedback/forms/8.json", TestPortal::json(200, R"({"id":8,"question_groups":[]})"));
    m_portal.answer("PUT", "/sp/feedback/forms/0/form_responses/17.json", TestPortal::json(200, "{}"));
    m_portal.clearRequests();
    m_data->refreshProjects();
    m_environment.runUntilIdle();

    EXPECT_EQ(stored<PLXProject>("Project", 4), nullptr);
    EXPECT_NE(stored<PLXProject>("Project", 3), nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(stored<PLXFormResponse>("FormResponse", row.id) != nullptr, row.kept);
    }
    EXPECT_EQ(stageOf(17), 0);
    // The listing first; the completion and the stub form's fetch then run at once, in either order.
    auto sent = paths();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], "GET /sp/feedback/projects.json");
    EXPECT_EQ(std::set<std::string>(sent.begin() + 1, sent.end()),
        (std::set<std::string> { "PUT /sp/feedback/forms/0/form_responses/17.json", "GET /sp/feedback/forms/8.json" }));
    auto completion = m_portal.requestsTo("/sp/feedback/forms/0/form_responses/17.json");
    ASSERT_EQ(completion.size(), 1u);
    EXPECT_EQ(json(completion[0].body.c_str()), json(R"({"form_response":{"is_complete":true,"used_filer":true}})"));
    EXPECT_FALSE(stored<PLXBugForm>("BugForm", 8)->valueForKey("isStub").toBool());
}

TEST_F(DataOperationsTest, AnswerBodies)
{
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
    int id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = import <PLXFormResponse>("FormResponse",
            json(("{\"id\":" + std::to_string(id++) + ",\"form_id\":8,\"answers\":" + c.answers + "}").c_str()));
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
    EXPECT_EQ(json(sent[0].body.c_str()), json(cases[1].body));
    EXPECT_EQ(count(PLXLocalDataDidChangeNotification), 1u);
}

TEST_F(DataOperationsTest, SavingAnswersPassesTheLocalSaveError)
{
    auto response = import <PLXFormResponse>("FormResponse", json(R"({"id":9,"answers":[]})"));
    ASSERT_TRUE(m_context->save().ok());
    m_portal.answer("PUT", "/sp/feedback/form_responses/9/answers.json", TestPortal::json(200, ""));
    response->setValueForKey(Value("changed"), "buildString");

    Outcome outcome;
    {
        // The store cannot grow: the local save after the portal's success fails.
        FileSizeLimit limit(1);
        m_data->saveFormResponseCompletion(response, record(outcome));
        m_environment.runUntilIdle();
    }
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, "SQLite");
    EXPECT_EQ(count(PLXLocalDataDidChangeNotification), 0u);

    m_portal.answer("PUT", "/sp/feedback/form_responses/9/answers.json", TestPortal::json(500, ""));
    Outcome failed;
    m_data->saveFormResponseCompletion(response, record(failed));
    m_environment.runUntilIdle();
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->domain, "HTTPErrorDomain");
}

TEST_F(DataOperationsTest, OptOutReadMarkAndDeletion)
{
    auto response = import <PLXFormResponse>(
        "FormResponse", json(R"({"id":9,"answers":[{"id":4,"question_id":3,"values":["x"]}]})"));
    auto announcement = import <PLXAnnouncement>("Announcement", json(R"({"id":5,"acknowledged?":false})"));
    ASSERT_TRUE(m_context->save().ok());
    auto answer = response->answers().at(0);

    Outcome none;
    m_data->optOutAnswerForAnswerCompletion(true, nullptr, record(none));
    EXPECT_EQ(none.calls, 1) << "at once";
    EXPECT_FALSE(none.error);

    m_portal.answer("PUT", "/sp/feedback/questions/3/answers/4.json", TestPortal::json(200, ""));
    Outcome optedOut;
    m_data->optOutAnswerForAnswerCompletion(true, answer, record(optedOut));
    m_environment.runUntilIdle();
    EXPECT_EQ(optedOut.calls, 1);
    EXPECT_FALSE(optedOut.error);
    EXPECT_TRUE(answer->optedOut());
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
    m_data->markAnnouncementReadCompletion(announcement, record(read));
    m_environment.runUntilIdle();
    EXPECT_EQ(read.calls, 2);
    EXPECT_EQ(count(PLXLocalDataDidChangeNotification), 1u) << "nothing changed the second time";

    m_portal.answer("DELETE", "/sp/feedback/form_responses/9.json", TestPortal::json(500, ""));
    Outcome refused;
    m_data->deleteFormResponseCompletion(response, record(refused));
    m_environment.runUntilIdle();
    ASSERT_TRUE(refused.error);
    EXPECT_NE(stored<PLXFormResponse>("FormResponse", 9), nullptr) << "nothing is deleted locally";

    m_portal.answer("DELETE", "/sp/feedback/form_responses/9.json", TestPortal::json(200, ""));
    Outcome deleted;
    m_data->deleteFormResponseCompletion(response, record(deleted));
    m_environment.runUntilIdle();
    EXPECT_EQ(deleted.calls, 1);
    EXPECT_FALSE(deleted.error);
    EXPECT_EQ(stored<PLXFormResponse>("FormResponse", 9), nullptr);
    EXPECT_EQ(count(PLXLocalDataDidChangeNotification), 2u);
}

TEST_F(DataOperationsTest, DetailsOnceAndFullFormsWithoutARequest)
{
    auto project = import <PLXProject>("Project", json(R"({"id":7,"project_name":"P"})"));
    auto full = import <PLXBugForm>("BugForm", json(R"({"id":8,"question_groups":[]})"));
    ASSERT_TRUE(m_context->save().ok());
    m_portal.answer("GET", "/sp/feedback/projects/7/plx_details.json", TestPortal::json(200, R"({"id":7})"));

    int detailCalls = 0;
    m_data->refreshProjectDetailsForProjectCompletion(project, [&](auto& given, auto& error) {
        ++detailCalls;
        EXPECT_EQ(given, project);
        EXPECT_FALSE(error);
    });
    m_environment.runUntilIdle();
    EXPECT_EQ(detailCalls, 1);
    EXPECT_EQ(m_data->projectsWithDetailsIDs(), (std::set<int64_t> { 7 }));
    m_data->refreshProjectDetailsForProjectCompletion(project, [&](auto&, auto&) { ++detailCalls; });
    EXPECT_EQ(detailCalls, 2) << "at once";
    EXPECT_EQ(m_portal.requestsTo("/sp/feedback/projects/7/plx_details.json").size(), 1u);

    bool formDone = false;
    m_data->refreshBugFormCompletion(full, [&](auto& given, auto& error) { formDone = given == full && !error; });
    EXPECT_TRUE(formDone) << "synchronously";
    m_environment.runUntilIdle();
    EXPECT_TRUE(m_portal.requestsTo("/sp/feedback/forms/8.json").empty());
}

TEST_F(DataOperationsTest, ANewResponseHasItsFormAndProjectSavedAndSurvivesThePurge)
{
    auto project = import <PLXProject>("Project", json(R"({"id":3,"project_name":"P"})"));
    auto form = import <PLXBugForm>("BugForm", json(R"({"id":8,"is_active":true,"question_groups":[]})"));
    form->setObjectForKey(project, "project");
    ASSERT_TRUE(m_context->save().ok());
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
    EXPECT_EQ(created->objectForKey("project"), project);
    EXPECT_FALSE(m_context->hasChanges()) << "saved when made";
    EXPECT_EQ(stageOf(20), 0);

    // The listing has not brought the response yet; the purge after it keeps it.
    m_portal.answer("GET", kProjects, TestPortal::json(200, R"({"3":{"id":3,"project_name":"P"}})"));
    m_data->refreshProjects();
    m_environment.runUntilIdle();
    EXPECT_NE(stored<PLXFormResponse>("FormResponse", 20), nullptr);
}

TEST_F(DataOperationsTest, SubmissionFailureTable)
{
    auto form = import <PLXBugForm>("BugForm", json(R"({"id":8,"question_groups":[]})"));
    ASSERT_TRUE(m_context->save().ok());
    fs::create_directories(vyra::ContainerPaths::libraryDirectory());

    enum class Collector { None, WithFile, Deleted };
    struct Case {
        const char* name;
        int answers; // status of the answers PUT
        int token; // 0: not asked
        int complete; // 0: not asked
        Collector collector;
        int64_t stage;
        bool error;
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
        ++id;
        std::string base = "/sp/feedback/form_responses/" + std::to_string(id);
        std::string complete = "/sp/feedback/forms/8/form_responses/" + std::to_string(id) + ".json";
        auto response = import <PLXFormResponse>("FormResponse", json(("{\"id\":" + std::to_string(id) + "}").c_str()));
        response->setObjectForKey(form, "bugForm");
        ASSERT_TRUE(m_context->save().ok());
        m_portal.answer("PUT", base + "/answers.json", TestPortal::json(c.answers, ""));
        m_portal.answer(
            "GET", "/filer/get_token", TestPortal::json(c.token ? c.token : 200, R"({"token":"up","dsid":42})"));
        m_portal.answer("PUT", complete, TestPortal::json(c.complete ? c.complete : 200, "{}"));
        std::shared_ptr<PLXAttachmentCollector> collector;
        if (c.collector != Collector::None) {
            collector = PLXAttachmentCollector::create();
            ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(*collector->submissionDir() / "a.log", "a").ok());
            if (c.collector == Collector::Deleted)
                fs::remove_all(*collector->submissionDir());
        }
        m_portal.clearRequests();
        m_posted.clear();

        Outcome outcome;
        m_data->beginSubmissionForFormResponseWithCollectorCompletion(response, collector, record(outcome));
        m_environment.runUntilIdle();
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.error.has_value(), c.error);
        EXPECT_EQ(stageOf(id), c.stage);
        std::vector<std::string> calls;
        for (auto& request : m_portal.requests()) {
            std::string what = request.path == base + "/answers.json" ? "answers"
                : request.path == complete                            ? "complete"
                : request.path == "/filer/get_token"                  ? "token"
                                                                      : request.path;
            calls.push_back(request.method + " " + what);
        }
        EXPECT_EQ(calls, c.calls);
        if (collector) {
            auto archive = collector->plexaDir() / (collector->submissionDir()->filename().string() + ".tar.gz");
            EXPECT_FALSE(fs::exists(archive)) << "no archive is left behind";
        }
        if (c.stage == 0) {
            EXPECT_TRUE(stored<PLXFormResponse>("FormResponse", id)->completed());
        }
    }
}

TEST_F(DataOperationsTest, StagesSaveAndPostOnlyOnChange)
{
    auto response = import <PLXFormResponse>("FormResponse", json(R"({"id":9})"));
    ASSERT_TRUE(m_context->save().ok());
    m_data->updateFormResponseWithSubmissionStage(response, 3);
    EXPECT_EQ(stageOf(9), 3);
    m_data->updateFormResponseWithSubmissionStage(response, 3);
    EXPECT_EQ(count(PLXFormResponseUploadStatusChangeNotification), 1u);
    {
        FileSizeLimit limit(1);
        m_data->updateFormResponseWithSubmissionStage(response, 2);
    }
    EXPECT_EQ(count(PLXFormResponseUploadStatusChangeNotification), 1u) << "a failed save posts nothing";
    EXPECT_EQ(m_data->formResponsesBeingUploaded().size(), 1u);
}
