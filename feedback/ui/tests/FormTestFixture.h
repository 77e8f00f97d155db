/*
 * Gives the form tests their order of work: answerStart() scripts the portal, importForm() stores
 * the form, open() presents it, and the remaining helpers read or press what is then on the
 * screen. Queued work is driven by settle(), which open(), choose() and freshData() call
 * themselves. m_stack, m_form and m_bugForm stand for what was opened or imported last, so helpers
 * that use them need those calls first. freshData() swaps the data manager between the cases of
 * one test.
 */
#pragma once

// The report form from the app's storyboard, presented over a plain root in a key window, against the test
// portal; its form and project are imported as the project listing brings them.
#include "feedback/core/model/PLXAnswer.h"
#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/tests/FakeDiagnosticExtension.h"
#include "feedback/core/tests/PortalFixture.h"
#include "feedback/ui/AppDelegate.h"
#include "feedback/ui/form/PLXBugFormTableViewController.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <filesystem>
#include <string>

class FormTest : public FeedbackPortalTest {
protected:
    // Both the registration in SetUp and the predicates name this id; if they differed, the fake
    // extension would not be asked for the required file.
    static constexpr const char* kOperation = "com.quelm.fake.diagnostic";
    // The paths carry the ids that importForm() and answerStart() put into their JSON: project 1,
    // form 8, response 101.
    static constexpr const char* kStart = "/sp/feedback/forms/8/form_responses/start.json";
    static constexpr const char* kDetails = "/sp/feedback/projects/1/plx_details.json";
    static constexpr int64_t kResponseID = 101;

    void SetUp() override
    {
        PLXData::sharedInstance()->setApi(makeAPI());
        m_extension = std::make_shared<FakeDiagnosticExtension>();
        // The host is handed the same object the test holds, so what a test sets on m_extension is
        // what the form meets.
        vyra::DiagnosticExtensionHost::shared().registerProvider(
            kOperation, [extension = m_extension] { return extension; });
        std::filesystem::create_directories(vyra::ContainerPaths::libraryDirectory());
        auto bundle = vyra::ResourceBundle::mainBundle();
        auto storyboard = vyra::Storyboard::load(std::filesystem::path(PLEXA_RESOURCE_DIR) / "Main.storyboard",
            [bundle](const std::string& key, const std::string& table) {
                return bundle->localizedStringForKey(key, key, table);
            });
        ASSERT_TRUE(storyboard.ok()) << storyboard.error().description();
        m_storyboard = *storyboard;
    }
    void TearDown() override
    {
        // Pending work ends while the form still exists; the second settle() runs what letting go
        // of the controllers may have queued.
        settle();
        m_form.reset();
        m_stack.reset();
        m_window.reset();
        // The host and the screen model are shared by the whole process, so they are put back for
        // the next test.
        vyra::DiagnosticExtensionHost::shared().reset();
        vyra::Screen::setMainScreenModel(vyra::Screen::Model::Medium);
        settle();
    }
    void settle(int rounds = 4)
    {
        // Each round runs what is ready and then moves the clock by 1, so a delayed step that
        // schedules another is followed through. Four rounds move it by 4, and the last run takes
        // what the final advance made due.
        for (int i = 0; i < rounds; ++i) {
            m_environment.runUntilIdle();
            m_environment.advance(1);
        }
        m_environment.runUntilIdle();
    }

    // A new data manager (as after a relaunch), with the form taken off the screen first.
    void freshData()
    {
        if (m_root && m_root->presentedViewController()) {
            m_root->dismissViewController(false);
            settle();
        }
        // The context and the API belong to one manager, so both are set again; a form fetched
        // before belongs to the old manager and has to be imported anew.
        PLXData::resetSharedInstance();
        m_context = PLXData::sharedInstance()->mainQueueContext();
        PLXData::sharedInstance()->setApi(makeAPI());
    }
    // A project (1) with a form (8) of the given groups, as the listing imports it.
    std::shared_ptr<PLXBugForm> importForm(const std::string& groups, const char* type = "Bug")
    {
        auto project = import <PLXProject>("Project",
            json((R"({"id":1,"project_name":"P","status":"Active","seeded_builds":[{"id":1,"build_number":"14A1"}],)"
                  R"("forms":[{"id":8,"form_type":")"
                + std::string(type) + R"(","is_active":1,"question_groups":)" + groups + "}]}")
                     .c_str()));
        EXPECT_TRUE(project);
        EXPECT_TRUE(m_context->save().ok());
        m_bugForm = std::dynamic_pointer_cast<PLXBugForm>(
            PLXData::sharedInstance()->fetchEntityWithRemoteID(PLXBugForm::entityName(), 8));
        EXPECT_TRUE(m_bugForm);
        return m_bugForm;
    }
    // The portal starts response 101 with these answers and has the project's details (and its file predicates).
    void answerStart(const std::string& answers, const std::string& filePredicates = "[]")
    {
        // Set before open(), because presenting the form sends these requests.
        m_portal.answer("GET", kStart, TestPortal::json(200, R"({"id":101,"form_id":8,"answers":)" + answers + "}"));
        m_portal.answer("GET", kDetails,
            TestPortal::json(
                200, R"({"id":1,"project_name":"P","technology":{"file_predicates":)" + filePredicates + "}}"));
    }
    // Always-required files gathered by the fake extension (type 1) or only on a computer (type 2).
    static std::string requirementPredicates(bool onPhone = true)
    {
        std::string plugin = onPhone ? std::string(R"("vyra_plx_plugin":")") + kOperation + "\""
                                     : R"("plx_plugin":"com.quelm.computer")";
        return R"([{"id":1,"is_always_required":1,"file_predicate_file_matchers":[{"file_matcher":{"id":5,"description":"Logs","regex":".*",)"
            + plugin + "}}]}]";
    }

    // The "PLXBugFormStack" scene with its seed, presented over the root as the app delegate does.
    std::shared_ptr<PLXBugFormTableViewController> open(
        const std::shared_ptr<PLXBugForm>& form, const std::shared_ptr<PLXFormResponse>& response = nullptr)
    {
        // One window and root serve the whole test; a later open() presents over the same root, so
        // the form before it has to be dismissed, as freshData() does.
        if (!m_window) {
            m_window = std::make_shared<vyra::Window>(vyra::Screen::mainScreen().bounds());
            m_root = std::make_shared<vyra::ViewController>();
            m_window->setRootViewController(m_root);
            m_window->makeKeyAndVisible();
        }
        auto stack = m_storyboard->instantiateViewControllerWithIdentifier("PLXBugFormStack");
        EXPECT_TRUE(stack.ok());
        m_stack = std::dynamic_pointer_cast<vyra::SplitViewController>(stack.value());
        m_form = AppDelegate::bugFormInStack(m_stack);
        EXPECT_TRUE(m_form);
        // The seeds go in before the form is presented, since its start-up works from them: a form
        // alone starts a new response, a stored response is taken up as it is.
        if (form)
            m_form->setSeedBugForm(form);
        if (response)
            m_form->setSeedFormResponse(response);
        m_root->presentViewController(m_stack, false);
        settle();
        // Laid out once the start-up has settled, so the table knows its rows; the second settle()
        // runs work the layout may have queued.
        m_window->layoutIfNeeded();
        settle();
        return m_form;
    }
    std::shared_ptr<vyra::AlertController> alert()
    {
        // An alert may have been presented by the form, the split view or the navigation
        // controller, so all three are asked.
        for (vyra::ViewControllerPtr from : { vyra::ViewControllerPtr(m_form), vyra::ViewControllerPtr(m_stack) }) {
            if (auto shown
                = from ? std::dynamic_pointer_cast<vyra::AlertController>(from->presentedViewController()) : nullptr)
                return shown;
        }
        auto navigation = m_form ? m_form->navigationController() : nullptr;
        return navigation ? std::dynamic_pointer_cast<vyra::AlertController>(navigation->presentedViewController())
                          : nullptr;
    }
    std::string alertTitle()
    {
        auto shown = alert();
        return shown ? shown->title() : std::string();
    }
    void choose(const std::string& title)
    {
        auto shown = alert();
        ASSERT_TRUE(shown) << "no alert for " << title;
        for (auto& action : shown->actions()) {
            if (action->title() == title) {
                // settle() follows, so the outcome of the choice is in place when this returns. A
                // title that no action has fails the test.
                shown->chooseAction(action);
                settle();
                return;
            }
        }
        FAIL() << "no action " << title;
    }
    std::shared_ptr<PLXAnswer> answer(int64_t questionID)
    {
        return m_form->formResponse()->answerForQuestionID(Value(questionID));
    }
    std::shared_ptr<PLXQuestion> question(int64_t questionID) { return m_bugForm->questionForQuestionID(questionID); }
    long rows(long section) { return m_form->tableViewNumberOfRowsInSection(*m_form->tableView(), section); }
    std::vector<int64_t> visibleIDs(int64_t groupID)
    {
        std::vector<int64_t> ids;
        // Takes the group's id, not the section, and at() throws for a group the cache does not
        // hold.
        for (auto& q : m_form->cachedVisibleQuestions().at(groupID))
            ids.push_back(q->ID());
        return ids;
    }
    bool formIsPresented() { return m_root && m_root->presentedViewController() == m_stack; }

    std::shared_ptr<FakeDiagnosticExtension> m_extension;
    std::shared_ptr<vyra::Storyboard> m_storyboard;
    std::shared_ptr<vyra::Window> m_window;
    vyra::ViewControllerPtr m_root;
    std::shared_ptr<vyra::SplitViewController> m_stack;
    std::shared_ptr<PLXBugFormTableViewController> m_form;
    std::shared_ptr<PLXBugForm> m_bugForm;
};
