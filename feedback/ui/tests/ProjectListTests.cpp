#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/tests/FeedbackStoreFixture.h"
#include "feedback/ui/PLXProjectListViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

class ProjectListTest : public FeedbackStoreTest {
protected:
    ~ProjectListTest() override
    {
        m_environment.runUntilIdle();
        m_window.reset();
        m_environment.runUntilIdle();
    }
    // A project with forms of the given types ("Bug", "ER", "Loc", "Other"), all active, and builds.
    std::shared_ptr<PLXProject> project(int64_t id, const char* status, std::vector<std::string> forms,
        bool isPublic = false, const char* build = "14A1")
    {
        std::string formsJSON;
        int64_t formID = id * 100;
        for (auto& type : forms) {
            formsJSON += std::string(formsJSON.empty() ? "" : ",") + R"({"id":)" + std::to_string(++formID)
                + R"(,"form_type":")" + type + R"(","is_active":1})";
        }
        std::string body = R"({"id":)" + std::to_string(id) + R"(,"project_name":"P)" + std::to_string(id)
            + R"(","status":")" + status + R"(","is_public":)" + (isPublic ? "1" : "0") + R"(,"seeded_builds":[{"id":)"
            + std::to_string(id) + R"(,"build_number":")" + build
            + R"(","seed_date":"2020-02-01T00:00:00Z"}],"forms":[)" + formsJSON + "]}";
        return import <PLXProject>("Project", json(body.c_str()));
    }
    void signIn(const std::vector<std::shared_ptr<PLXProject>>& projects)
    {
        auto user = std::dynamic_pointer_cast<PLXUser>(m_context->insertNewObjectForEntityForName("User"));
        ASSERT_TRUE(user);
        std::vector<vyra::ManagedObjectPtr> objects(projects.begin(), projects.end());
        user->setObjectsForKey(objects, "projects");
        ASSERT_TRUE(m_context->save().ok());
        PLXData::sharedInstance()->setCurrentUser(user);
    }
    std::shared_ptr<PLXProjectListViewController> showList()
    {
        m_list = std::make_shared<PLXProjectListViewController>();
        auto navigation = std::make_shared<vyra::NavigationController>();
        navigation->setViewControllers({ m_list }, false);
        m_window = std::make_shared<vyra::Window>(vyra::Screen::mainScreen().bounds());
        m_window->setRootViewController(navigation);
        m_window->makeKeyAndVisible();
        m_environment.runUntilIdle();
        return m_list;
    }
    std::vector<std::string> rowTexts(long section)
    {
        auto& table = *m_list->tableView();
        std::vector<std::string> texts;
        for (long row = 0; row < m_list->tableViewNumberOfRowsInSection(table, section); ++row) {
            auto cell = m_list->tableViewCellForRowAtIndexPath(table, { section, row });
            auto detail = cell->detailTextLabel() ? cell->detailTextLabel()->text() : std::string();
            texts.push_back(cell->textLabel()->text() + (detail.empty() ? "" : " " + detail));
        }
        return texts;
    }
    std::shared_ptr<vyra::AlertController> sheet()
    {
        // Presented by whichever controller up the chain presents for the list.
        auto presented = m_list->presentedViewController() ? m_list->presentedViewController()
                                                           : m_window->rootViewController()->presentedViewController();
        return std::dynamic_pointer_cast<vyra::AlertController>(presented);
    }
    std::vector<std::string> actionTitles()
    {
        std::vector<std::string> titles;
        for (auto& action : sheet()->actions())
            titles.push_back(action->title());
        return titles;
    }

    std::shared_ptr<PLXProjectListViewController> m_list;
    std::shared_ptr<vyra::Window> m_window;
};

TEST_F(ProjectListTest, OutboxRowOnlyWhileSomethingIsSubmitted)
{
    auto active = project(1, "Active", { "Bug" });
    signIn({ active });
    showList();
    EXPECT_EQ(rowTexts(0), (std::vector<std::string> { "Inbox", "Drafts", "Submitted", "New Feedback" }));

    auto response
        = std::dynamic_pointer_cast<PLXFormResponse>(m_context->insertNewObjectForEntityForName("FormResponse"));
    response->setObjectForKey(active, "project");
    response->setValueForKey(Value(int64_t(2)), "localSubmissionStage");
    ASSERT_TRUE(m_context->save().ok());
    EXPECT_EQ(rowTexts(0), (std::vector<std::string> { "Inbox", "Drafts", "Submitted", "Outbox 1", "New Feedback" }));
}

TEST_F(ProjectListTest, FootersAndTheNewReportRow)
{
    auto open = project(3, "Active", { "Bug" });
    auto formless = project(2, "Active", {});
    auto closed = project(1, "Closed", { "Bug" });
    signIn({ closed, formless, open });
    showList();
    auto& table = *m_list->tableView();
    // Status first, then more active forms, then newer projects.
    ASSERT_EQ(m_list->sortedProjects().size(), 3u);
    EXPECT_EQ(m_list->sortedProjects()[0], open);
    EXPECT_EQ(m_list->sortedProjects()[1], formless);
    EXPECT_EQ(m_list->sortedProjects()[2], closed);
    EXPECT_EQ(m_list->tableViewTitleForFooterInSection(table, 0), std::nullopt);
    EXPECT_EQ(m_list->tableViewTitleForFooterInSection(table, 1), "This program takes no feedback at the moment.");
    EXPECT_EQ(m_list->tableViewTitleForFooterInSection(table, 2),
        "This program is closed. You can still read what you sent.");
    EXPECT_EQ(m_list->tableViewNumberOfRowsInSection(table, 0), 4);
    EXPECT_EQ(m_list->tableViewNumberOfRowsInSection(table, 1), 3);
    EXPECT_EQ(m_list->tableViewNumberOfRowsInSection(table, 2), 3);

    ASSERT_TRUE(vyra::PrefsDomainStore::standard()->setBoolForKey(true, PLXHideSendFeedbackRowKey).ok());
    EXPECT_EQ(m_list->tableViewNumberOfRowsInSection(table, 0), 3);
}

TEST_F(ProjectListTest, HeaderCountsFormsWhenAsked)
{
    signIn({ project(1, "Active", { "Bug", "ER" }) });
    showList();
    EXPECT_EQ(m_list->tableViewTitleForHeaderInSection(*m_list->tableView(), 0), "P1");
    ASSERT_TRUE(vyra::PrefsDomainStore::standard()->setBoolForKey(true, PLXShowFormsCountKey).ok());
    showList();
    EXPECT_TRUE(m_list->showsFormsCount());
    EXPECT_EQ(
        m_list->tableViewTitleForHeaderInSection(*m_list->tableView(), 0), "P1 \rBug Forms (2), Form Responses (0)");
}

TEST_F(ProjectListTest, PublicAndPrivatePairCountsAsOneProgramme)
{
    struct Case {
        const char* name;
        const char* privateBuild;
        bool straightToPrivate;
    };
    const Case cases[] = { { "same builds", "14A1", true }, { "different builds", "14A2", false } };
    for (auto& item : cases) {
        SCOPED_TRACE(item.name);
        PLXData::resetSharedInstance();
        m_context = PLXData::sharedInstance()->mainQueueContext();
        auto publicProject = project(1, "Active", { "Bug" }, true, "14A1");
        auto privateProject = project(2, "Active", { "Bug" }, false, item.privateBuild);
        signIn({ publicProject, privateProject });
        showList();
        m_list->createNewFeedback(nullptr);
        m_environment.runUntilIdle();
        if (item.straightToPrivate) {
            ASSERT_TRUE(m_list->pendingBugForm());
            EXPECT_EQ(m_list->pendingBugForm()->ID(), 201);
            EXPECT_FALSE(sheet());
        } else {
            ASSERT_TRUE(sheet());
            EXPECT_EQ(sheet()->title(), "Choose a Program");
            EXPECT_EQ(actionTitles(), (std::vector<std::string> { "P2", "P1", "Cancel" }));
        }
    }
}

TEST_F(ProjectListTest, FormPickerOrderAndCancel)
{
    signIn({ project(1, "Active", { "Other", "Loc", "Bug", "ER" }) });
    showList();
    m_list->createNewFeedback(nullptr);
    m_environment.runUntilIdle();
    ASSERT_TRUE(sheet());
    EXPECT_EQ(actionTitles(),
        (std::vector<std::string> { "Bug Report", "Enhancement Request", "Localization Feedback", "Other", "Cancel" }));
    sheet()->actions()[1]->handler()(*sheet()->actions()[1]);
    EXPECT_EQ(m_list->pendingBugForm()->ID(), 104);
    sheet()->actions().back()->handler()(*sheet()->actions().back());
    EXPECT_FALSE(m_list->pendingBugForm());
}

TEST_F(ProjectListTest, ComposeIsDisabledSignedOut)
{
    showList();
    auto compose = m_list->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(compose);
    EXPECT_FALSE(compose->isEnabled());
    EXPECT_EQ(m_list->numberOfSectionsInTableView(*m_list->tableView()), 0);

    signIn({ project(1, "Active", { "Bug" }) });
    PLXData::sharedInstance()->notificationCenter().post(PLXLocalDataDidChangeNotification);
    m_environment.runUntilIdle();
    EXPECT_TRUE(m_list->navigationItem()->rightBarButtonItem()->isEnabled());
    EXPECT_EQ(m_list->numberOfSectionsInTableView(*m_list->tableView()), 1);
}

}
