/*
 * Prepares a signed-in user with one project in the store and gives mailbox tests the means to add
 * responses, show the split view and run queued work. The constructor fills the store and puts a
 * recording opener in place of the one the screens use; a test then calls response() for the rows
 * it wants and showRoot() to build the screens over that same store. Notifications, requests and
 * screen changes finish on queues, so a test calls settle() before it looks at their results. The
 * destructor puts back the opener and the screen model, which outlive a single test.
 */
#pragma once

// The app's storyboard root in a key window over a signed-in data manager whose store holds one project read
// from portal fixtures (a bug form with answer kinds, a file zone and a conditional question, a survey form,
// announcements), with responses made per test, and the test portal standing for every host.
#include "feedback/core/model/PLXAnnouncement.h"
#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/tests/PortalFixture.h"
#include "feedback/ui/PLXRootSplitViewController.h"
#include "feedback/ui/mailbox/PLXReportFormOpener.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

// The ids are relied on elsewhere: the constructor looks up forms 5 and 6, response() names form
// 5, and the list tests fetch announcement 40. Announcement 40 is not acknowledged and 41 is, so
// with the survey the combined inbox counts two unread items. Question 505 depends on ":area"
// being "mail" while the file predicate matches "maps", so one choice of area meets one or the
// other.
inline constexpr const char* kMailboxProject = R"({"id":1,"project_name":"Seeds","status":"Active","is_public":0,
  "seeded_builds":[{"id":1,"build_number":"14A1","seed_date":"2020-02-01T00:00:00Z"}],
  "announcements":[{"id":40,"title":"Welcome","body":"<h1>Welcome</h1><p>Thanks for taking part.</p>",
                    "created_at":"2026-12-01T12:00:00Z","acknowledged?":false},
                   {"id":41,"title":"Old news","body":"<p>Read</p>","created_at":"2026-11-01T12:00:00Z",
                    "acknowledged?":true}],
  "technology":{"technology_issue_types":[],"issue_definitions":[],"file_predicates":[
    {"id":1,"file_predicate_conditions":[{"id":11,"question_tat":":area","question_value":"maps"}],
     "file_predicate_file_matchers":[{"file_matcher":{"id":101,"description":"Diagnose","regex":"^diag"}},
                                     {"file_matcher":{"id":102,"description":"Trace","regex":"\\.trace$"}}]}]},
  "forms":[
    {"id":5,"form_type":"Bug","is_active":1,"name":"Bug","question_groups":[
      {"id":50,"sort_order":1,"title":"About","questions":[
        {"id":501,"sort_order":1,"tat":":title","text":"Title","answer_widget":"Text Field"},
        {"id":503,"sort_order":2,"tat":":area","text":"Area","answer_widget":"Popup",
         "choice_set":{"choice_options":[["Maps","maps"],["Mail","mail"]]}},
        {"id":504,"sort_order":3,"tat":":kinds","text":"Kinds","answer_widget":"Check Box",
         "choice_set":{"choice_options":["One","Two"]}},
        {"id":505,"sort_order":4,"tat":":steps","text":"Steps","answer_widget":"Text Area",
         "conditions":"[\":area\",\":==\",\"mail\"]"},
        {"id":506,"sort_order":5,"tat":":notes","text":"Notes","answer_widget":"Text Area"},
        {"id":507,"sort_order":6,"tat":":why_opt_out","text":"Why","answer_widget":"Text Area"}]},
      {"id":51,"sort_order":2,"title":"Files","questions":[
        {"id":511,"sort_order":1,"tat":":required_file_zone","text":"Files","answer_widget":"Required File Zone"}]},
      {"id":52,"sort_order":3,"title":"Nothing asked","questions":[
        {"id":521,"sort_order":1,"tat":":extra","text":"Extra","answer_widget":"Text Field"}]}]},
    {"id":6,"form_type":"Quality","form_role":"Survey","is_active":1,"name":"Weekly survey",
     "text":"<p>How was your week?</p>","question_groups":[]}]})";

class MailboxTest : public FeedbackPortalTest {
protected:
    // Records the report forms the screens open.
    class RecordingOpener : public PLXReportFormOpener {
    public:
        void beginFeedbackWithBugForm(const std::shared_ptr<PLXBugForm>& form) override { forms.push_back(form); }
        void beginFeedbackWithFormResponse(const std::shared_ptr<PLXFormResponse>& response) override
        {
            responses.push_back(response);
        }
        std::vector<std::shared_ptr<PLXBugForm>> forms;
        // Both vectors keep call order and repeats, so a test can tell two taps from one.
        std::vector<std::shared_ptr<PLXFormResponse>> responses;
    };

    MailboxTest()
    {
        // The environment preference is stored before the cached constants are dropped, so that
        // values read afterwards follow "production" and not what an earlier test left cached.
        EXPECT_TRUE(vyra::PrefsDomainStore::standard()->setObjectForKey(Value("production"), PLXEnvironmentKey).ok());
        PLXSharedConstants::resetCachedValues();
        m_data = PLXData::sharedInstance();
        m_data->setApi(makeAPI());
        m_data->didLogInWithUsernameParticipantID("user", 4);
        // Work queued by the sign-in runs before the project is imported, so the two do not
        // interleave.
        m_environment.runUntilIdle();
        m_project = import <PLXProject>("Project", json(kMailboxProject));
        auto user = std::dynamic_pointer_cast<PLXUser>(m_context->insertNewObjectForEntityForName("User"));
        if (user && m_project)
            user->setObjectsForKey({ m_project }, "projects");
        m_form = std::dynamic_pointer_cast<PLXBugForm>(m_data->fetchEntityWithRemoteID("BugForm", 5));
        m_survey = std::dynamic_pointer_cast<PLXBugForm>(m_data->fetchEntityWithRemoteID("BugForm", 6));
        EXPECT_TRUE(m_context->save().ok());
        // The user becomes current only after its project is linked and saved, so the screens
        // start from complete data.
        m_data->setCurrentUser(user);
        m_opener = std::make_shared<RecordingOpener>();
        PLXReportFormOpener::setStandIn(m_opener);
    }
    // The order matters: the recording opener is withdrawn first, queued work then runs while the
    // window and controllers still exist, and the window goes before the controller it shows. The
    // second settle() runs whatever their release queued.
    ~MailboxTest() override
    {
        PLXReportFormOpener::setStandIn(nullptr);
        settle();
        m_window.reset();
        m_rootController.reset();
        vyra::Screen::setMainScreenModel(vyra::Screen::Model::Medium);
        settle();
    }
    // A response to the bug form: its title, submission stage and completion, and its answers.
    std::shared_ptr<PLXFormResponse> response(int64_t id, const std::string& title, int64_t stage = 0,
        bool completed = false, const std::string& answers = "[]", const std::string& created = "2026-12-0")
    {
        // The default date ends in a single day digit, 1 + id % 9: id 11 gives 2026-12-03 and id
        // 12 gives 2026-12-04, so 12 sorts as newer. The digit wraps, so id 18 (the 1st) is older
        // than id 17 (the 9th). Title and answers go into the JSON unescaped: a title must hold no
        // quotes or backslashes, and answers must already be a JSON array.
        auto made = import <PLXFormResponse>("FormResponse",
            json(("{\"id\":" + std::to_string(id) + ",\"form_id\":5,\"title\":\"" + title + "\",\"created_at\":\""
                + created + std::to_string(1 + id % 9) + "T12:00:00Z\",\"answers\":" + answers + "}")
                     .c_str()));
        if (!made)
            return nullptr;
        made->setObjectForKey(m_project, "project");
        made->setObjectForKey(m_form, "bugForm");
        // The stage and completion decide the mailbox: stage 0 and not completed is a draft,
        // completed is submitted, and a stage such as 2 belongs to the outbox.
        made->setValueForKey(Value(stage), "localSubmissionStage");
        made->setValueForKey(Value(completed), "completed");
        made->setValueForKey(Value(false), "requiresAction");
        // Nothing is posted here, so a test that adds a response to a list already on screen posts
        // the change notification itself.
        EXPECT_TRUE(m_context->save().ok());
        return made;
    }
    std::shared_ptr<vyra::Storyboard> storyboard()
    {
        auto bundle = vyra::ResourceBundle::mainBundle();
        auto loaded = vyra::Storyboard::load(std::filesystem::path(PLEXA_RESOURCE_DIR) / "Main.storyboard",
            [bundle](const std::string& key, const std::string& table) {
                return bundle->localizedStringForKey(key, key, table);
            });
        EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error().description());
        return loaded.ok() ? *loaded : nullptr;
    }
    // The root split view from the storyboard, in a phone's or a tablet's window.
    std::shared_ptr<PLXRootSplitViewController> showRoot(bool tablet = false)
    {
        // The screen model is set before the storyboard is instantiated and the window sized,
        // because the window takes its bounds from the main screen. A further call replaces the
        // window and root held so far.
        vyra::Screen::setMainScreenModel(tablet ? vyra::Screen::Model::Tablet : vyra::Screen::Model::Medium);
        auto root = storyboard()->instantiateViewControllerWithIdentifier("PLXRootSplit");
        EXPECT_TRUE(root.ok());
        m_rootController = std::dynamic_pointer_cast<PLXRootSplitViewController>(root.value());
        m_window = std::make_shared<vyra::Window>(vyra::Screen::mainScreen().bounds());
        m_window->setRootViewController(m_rootController);
        m_window->makeKeyAndVisible();
        settle();
        return m_rootController;
    }
    std::shared_ptr<vyra::NavigationController> primaryStack()
    {
        return std::dynamic_pointer_cast<vyra::NavigationController>(m_rootController->viewControllers().front());
    }
    void settle()
    {
        // One pass is not enough: work released by advancing the environment may queue more, which
        // the next round then runs.
        for (int i = 0; i < 4; ++i) {
            m_environment.runUntilIdle();
            m_environment.advance(1);
        }
    }

    std::shared_ptr<PLXData> m_data;
    std::shared_ptr<PLXProject> m_project;
    std::shared_ptr<PLXBugForm> m_form;
    std::shared_ptr<PLXBugForm> m_survey;
    std::shared_ptr<RecordingOpener> m_opener;
    std::shared_ptr<PLXRootSplitViewController> m_rootController;
    std::shared_ptr<vyra::Window> m_window;
};
