/*
 * Drives the project list through its table data source, its bar buttons and the alerts it
 * presents, and checks the rows, footers, pickers and loading cover that result. A test usually
 * builds projects from JSON, signs in a user who owns them and then shows the list in a window.
 * The order matters: what is signed in when the list appears decides whether it starts with rows
 * or with the cover. Choosing a form leaves it pending in the list until the segue passes it to
 * the report form or the picker is cancelled.
 */
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/tests/FeedbackStoreFixture.h"
#include "feedback/ui/AppDelegate.h"
#include "feedback/ui/PLXProjectListViewController.h"
#include "feedback/ui/form/PLXBugFormTableViewController.h"
#include "feedback/ui/tests/AppStoryboard.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ContentSizeCategory.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// m_list and m_window hold whatever showList() made last. The helpers that read rows and sheets
// need them set, so the list must be shown first.
class ProjectListTest : public FeedbackStoreTest {
protected:
    // Queued work runs once while the window still stands, and again after the window is gone, so
    // whatever closing it queued finishes before the base fixture is torn down.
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
        // Form IDs follow from the project: they start at the ID times 100 and go up before use,
        // so project 2 has 201 as its first form and the fourth form of project 1 is 104. Tests
        // rely on these numbers to tell which form was picked.
        int64_t formID = id * 100;
        for (auto& type : forms) {
            formsJSON += std::string(formsJSON.empty() ? "" : ",") + R"({"id":)" + std::to_string(++formID)
                + R"(,"form_type":")" + type + R"(","is_active":1})";
        }
        // The build takes the project's own ID, so builds of different projects stay separate
        // records even when their build numbers are equal.
        std::string body = R"({"id":)" + std::to_string(id) + R"(,"project_name":"P)" + std::to_string(id)
            + R"(","status":")" + status + R"(","is_public":)" + (isPublic ? "1" : "0") + R"(,"seeded_builds":[{"id":)"
            + std::to_string(id) + R"(,"build_number":")" + build
            + R"(","seed_date":"2020-02-01T00:00:00Z"}],"forms":[)" + formsJSON + "]}";
        return import <PLXProject>("Project", json(body.c_str()));
    }
    void signIn(const std::vector<std::shared_ptr<PLXProject>>& projects)
    {
        // The user and its projects are saved before the user becomes current, so the list finds
        // the relation already stored. An empty list of projects is allowed.
        auto user = std::dynamic_pointer_cast<PLXUser>(m_context->insertNewObjectForEntityForName("User"));
        ASSERT_TRUE(user);
        std::vector<vyra::ManagedObjectPtr> objects(projects.begin(), projects.end());
        user->setObjectsForKey(objects, "projects");
        ASSERT_TRUE(m_context->save().ok());
        PLXData::sharedInstance()->setCurrentUser(user);
    }
    // Makes a new list and a new window at each call and drops the old ones. Calling it again is
    // how a test sees a setting applied to a fresh list. The queue is drained before returning, so
    // first loads are done.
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
    // Goes through the data source methods, so the texts reflect the store now and not what the
    // table last drew. A detail text is added after a space: the Outbox row with a count of one
    // reads "Outbox 1".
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
        // Null when no picker is up, so the result also serves to check that none was shown.
        return std::dynamic_pointer_cast<vyra::AlertController>(presented);
    }
    // Needs a sheet on screen, since it uses the result of sheet() unchecked. Titles come in the
    // order of the buttons, with Cancel among them.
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

    // A response at stage 2 is waiting to be sent. The Outbox row then appears between Submitted
    // and New Feedback, with the number of such responses as its detail.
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
    // Signed in with the wanted order reversed, so the list has to sort them itself.
    signIn({ closed, formless, open });
    showList();
    auto& table = *m_list->tableView();
    // Status first, then more active forms, then newer projects.
    ASSERT_EQ(m_list->sortedProjects().size(), 3u);
    // Open and formless are both active, and one form against none puts open first. Closed has a
    // form too but still comes last, which shows that the status weighs more than the forms.
    EXPECT_EQ(m_list->sortedProjects()[0], open);
    EXPECT_EQ(m_list->sortedProjects()[1], formless);
    EXPECT_EQ(m_list->sortedProjects()[2], closed);
    EXPECT_EQ(m_list->tableViewTitleForFooterInSection(table, 0), std::nullopt);
    EXPECT_EQ(m_list->tableViewTitleForFooterInSection(table, 1), "This program takes no feedback at the moment.");
    EXPECT_EQ(m_list->tableViewTitleForFooterInSection(table, 2),
        "This program is closed. You can still read what you sent.");
    // Inbox, Drafts and Submitted make three rows, and the fourth is New Feedback. A program
    // without forms and a closed one both lack that row, and their footers say why.
    EXPECT_EQ(m_list->tableViewNumberOfRowsInSection(table, 0), 4);
    EXPECT_EQ(m_list->tableViewNumberOfRowsInSection(table, 1), 3);
    EXPECT_EQ(m_list->tableViewNumberOfRowsInSection(table, 2), 3);

    // Takes effect on the list already shown, because the row count looks the preference up again:
    // four rows become three.
    ASSERT_TRUE(vyra::PrefsDomainStore::standard()->setBoolForKey(true, PLXHideSendFeedbackRowKey).ok());
    EXPECT_EQ(m_list->tableViewNumberOfRowsInSection(table, 0), 3);
}

TEST_F(ProjectListTest, HeaderCountsFormsWhenAsked)
{
    signIn({ project(1, "Active", { "Bug", "ER" }) });
    showList();
    EXPECT_EQ(m_list->tableViewTitleForHeaderInSection(*m_list->tableView(), 0), "P1");
    ASSERT_TRUE(vyra::PrefsDomainStore::standard()->setBoolForKey(true, PLXShowFormsCountKey).ok());
    // The list is made anew after the preference is stored, so showsFormsCount() is tested on one
    // that started with it.
    showList();
    EXPECT_TRUE(m_list->showsFormsCount());
    // Both the "Bug" and the "ER" form are counted, which gives 2 although the label says Bug
    // Forms. The carriage return puts the counts on a second line.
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
    // With build 14A1 on both sides the two projects count as one program and the private one is
    // taken without asking. With 14A1 against 14A2 they are separate programs, so the user has to
    // choose.
    const Case cases[] = { { "same builds", "14A1", true }, { "different builds", "14A2", false } };
    for (auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Starts each case with an empty store, or the projects of the first case would still be
        // there in the second. The context belongs to the shared data, so it has to be fetched
        // again before anything is inserted.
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
            // 201 is the first form of project 2, the private one. The pending form therefore
            // shows which of the pair was picked.
            EXPECT_EQ(m_list->pendingBugForm()->ID(), 201);
            EXPECT_FALSE(sheet());
        } else {
            ASSERT_TRUE(sheet());
            EXPECT_EQ(sheet()->title(), "Choose a Program");
            // The newer project comes first, as in the list itself.
            EXPECT_EQ(actionTitles(), (std::vector<std::string> { "P2", "P1", "Cancel" }));
        }
    }
}

TEST_F(ProjectListTest, FormPickerOrderAndCancel)
{
    // The types are given out of order and numbered as given: Other 101, Loc 102, Bug 103, ER 104.
    // The picker has to put them in its own order.
    signIn({ project(1, "Active", { "Other", "Loc", "Bug", "ER" }) });
    showList();
    m_list->createNewFeedback(nullptr);
    m_environment.runUntilIdle();
    ASSERT_TRUE(sheet());
    EXPECT_EQ(actionTitles(),
        (std::vector<std::string> { "Bug Report", "Enhancement Request", "Localization Feedback", "Other", "Cancel" }));
    // The second button is Enhancement Request, so the pending form becomes 104. The handler is
    // called without dismissing the sheet, which leaves the same sheet up for the Cancel that
    // follows.
    sheet()->actions()[1]->handler()(*sheet()->actions()[1]);
    EXPECT_EQ(m_list->pendingBugForm()->ID(), 104);
    sheet()->actions().back()->handler()(*sheet()->actions().back());
    // Cancel also forgets a form chosen earlier, so nothing is left over for a later segue.
    EXPECT_FALSE(m_list->pendingBugForm());
}

TEST_F(ProjectListTest, ComposeIsDisabledSignedOut)
{
    showList();
    auto compose = m_list->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(compose);
    EXPECT_FALSE(compose->isEnabled());
    // Without a user there are no projects and so no sections at all, not one empty section.
    EXPECT_EQ(m_list->numberOfSectionsInTableView(*m_list->tableView()), 0);

    signIn({ project(1, "Active", { "Bug" }) });
    // The change is announced by hand and the queue drained before the button and the sections are
    // read again.
    PLXData::sharedInstance()->notificationCenter().post(PLXLocalDataDidChangeNotification);
    m_environment.runUntilIdle();
    EXPECT_TRUE(m_list->navigationItem()->rightBarButtonItem()->isEnabled());
    EXPECT_EQ(m_list->numberOfSectionsInTableView(*m_list->tableView()), 1);
}

TEST_F(ProjectListTest, LoadingCoverUntilDataArrivesAndAgainAfterSignOut)
{
    showList();
    // Held in a local so that, once the list has let go of its cover, the test can still check
    // that the view left its parent.
    auto cover = m_list->loadingView();
    ASSERT_TRUE(cover);
    auto table = m_list->tableView();
    EXPECT_FALSE(table->isUserInteractionEnabled());
    // The cover must fill the table, and its frame is worth comparing only after a layout pass.
    table->layoutIfNeeded();
    EXPECT_EQ(cover->frame().size, table->bounds().size);
    ASSERT_EQ(cover->subviews().size(), 1u);
    auto spinner = std::dynamic_pointer_cast<vyra::ActivityIndicatorView>(cover->subviews().front());
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isAnimating());
    // Raised above the cover's middle by the bar's height.
    double bar = m_list->navigationController()->navigationBar()->frame().height();
    // The spinner stands at half the cover's height less the bar's height. With a cover of 600
    // points and a bar of 44, that is 256. Half a point is allowed for rounding.
    EXPECT_NEAR(spinner->center().y, cover->bounds().height() / 2 - bar, 0.5);

    auto& center = PLXData::sharedInstance()->notificationCenter();
    center.post(PLXLocalDataDidChangeNotification);
    m_environment.runUntilIdle();
    EXPECT_FALSE(m_list->loadingView());
    EXPECT_FALSE(cover->superview());
    EXPECT_TRUE(table->isUserInteractionEnabled());

    center.post(PLXUserDidLogOut);
    m_environment.runUntilIdle();
    EXPECT_TRUE(m_list->loadingView());
    // Called again while a cover is already up. The count below must stay at one, since a second
    // cover over the first would be left behind when the list removes its own.
    m_list->showLoadingView();
    EXPECT_EQ(std::count_if(table->subviews().begin(), table->subviews().end(),
                  [&](auto& view) { return view == m_list->loadingView(); }),
        1);
}

TEST_F(ProjectListTest, NoCoverWhenProjectsAreThere)
{
    signIn({ project(1, "Active", { "Bug" }) });
    showList();
    // With projects already stored the cover is not needed, and leaving it up would also keep the
    // table from taking taps.
    EXPECT_FALSE(m_list->loadingView());
    EXPECT_TRUE(m_list->tableView()->isUserInteractionEnabled());
}

TEST_F(ProjectListTest, ANewTextSizeReloadsTheList)
{
    signIn({ project(1, "Active", { "Bug" }) });
    showList();
    auto& table = *m_list->tableView();
    // Holding the old cell keeps it alive, so a cell made by the reload cannot share its address
    // and the comparison of pointers below is sound.
    auto before = table.cellForRowAtIndexPath({ 0, 0 });
    ASSERT_TRUE(before);
    vyra::setPreferredContentSizeCategory(vyra::ContentSizeCategory::ExtraExtraLarge);
    EXPECT_NE(table.cellForRowAtIndexPath({ 0, 0 }), before);
    // The text size is shared by the whole process and goes back to Large, here and again at the
    // end.
    vyra::setPreferredContentSizeCategory(vyra::ContentSizeCategory::Large);
    // A freed list hears nothing.
    m_window.reset();
    // Both references have to go, because the window's navigation controller holds the list too.
    // The two size changes after this would reach a freed list if it were still registered for
    // them.
    m_list.reset();
    vyra::setPreferredContentSizeCategory(vyra::ContentSizeCategory::Small);
    vyra::setPreferredContentSizeCategory(vyra::ContentSizeCategory::Large);
}

TEST_F(ProjectListTest, TheSettingsButtonOpensTheSettings)
{
    // Loads the app's storyboard instead of making the list by hand as showList() does, so the
    // connections made there are part of the test.
    auto storyboard = loadAppStoryboard();
    ASSERT_TRUE(storyboard.ok()) << storyboard.error().description();
    auto stack = (*storyboard)->instantiateViewControllerWithIdentifier("PLXProjectStack");
    ASSERT_TRUE(stack.ok());
    auto navigation = std::dynamic_pointer_cast<vyra::NavigationController>(stack.value());
    ASSERT_TRUE(navigation);
    m_list = std::dynamic_pointer_cast<PLXProjectListViewController>(navigation->topViewController());
    ASSERT_TRUE(m_list);
    m_window = std::make_shared<vyra::Window>(vyra::Screen::mainScreen().bounds());
    m_window->setRootViewController(navigation);
    m_window->makeKeyAndVisible();
    m_environment.runUntilIdle();

    auto item = m_list->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(item);
    auto gear = std::dynamic_pointer_cast<vyra::Button>(item->customView());
    ASSERT_TRUE(gear);
    EXPECT_EQ(gear->accessibilityLabel(), "Settings");
    EXPECT_TRUE(gear->imageForState(0));
    // Sent as a control event rather than by calling showSettings(), so the link from the button
    // to its action is tested as well.
    gear->sendActionsForControlEvents(vyra::ControlEvents::kTouchUpInside);
    m_environment.runUntilIdle();
    auto settings = std::dynamic_pointer_cast<vyra::NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->topViewController()->title(), "Settings");
}

TEST_F(ProjectListTest, PickersPopOverFromTheBarOnTheTablet)
{
    struct Case {
        const char* deviceClass;
        bool popover;
    };
    for (auto c : { Case { "Tablet", true }, Case { "Phone", false } }) {
        SCOPED_TRACE(c.deviceClass);
        // Set before the shared data and the list are made, so both are created under the device
        // class of the case.
        ASSERT_TRUE(vyra::DeviceInfo::setDeviceClass(c.deviceClass).ok());
        PLXData::resetSharedInstance();
        m_context = PLXData::sharedInstance()->mainQueueContext();
        // Both projects are private, so they do not merge into one program although their build
        // numbers match. That leaves two to choose from and makes the picker appear.
        signIn({ project(1, "Active", { "Bug" }), project(2, "Active", { "Bug" }) });
        showList();
        EXPECT_EQ(m_list->preferredContentSize(), (c.popover ? vyra::Size { 320, 600 } : vyra::Size {}));
        auto bar = m_list->navigationController()->navigationBar()->bounds();
        auto rect = m_list->rectForPopover();
        // The popover points at the right-hand fifth of the bar, where the compose button is. For
        // a bar 320 points wide that is x 256 and width 64.
        EXPECT_EQ(rect, (vyra::Rect { bar.width() * 0.8, 0, bar.width() * 0.2, bar.height() }));
        m_list->createNewFeedback(nullptr);
        m_environment.runUntilIdle();
        auto picker = sheet();
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->showsAsPopover(), c.popover);
        EXPECT_EQ(picker->modalPresentationStyle(),
            c.popover ? vyra::ModalPresentationStyle::Popover : vyra::ModalPresentationStyle::OverFullScreen);
        // The panel and the bar lie in different parents, so both are converted to window
        // coordinates before they are compared.
        auto panel = picker->panel()->convertRectToView(picker->panel()->bounds(), m_window.get());
        auto barInWindow = m_list->navigationController()->navigationBar()->convertRectToView(rect, m_window.get());
        if (c.popover) {
            // Under the compose button's fifth of the bar, its arrow between them.
            EXPECT_EQ(panel.width(), vyra::AlertController::kPopoverWidth);
            EXPECT_EQ(panel.y(), barInWindow.y() + barInWindow.height() + vyra::AlertController::kPopoverArrowHeight);
            // At least 10 points stay free between the popover and the window's right edge.
            EXPECT_LE(panel.x() + panel.width(), m_window->bounds().width() - 10);
        } else {
            // On the phone the picker is a sheet at the foot of the window, with 10 points below
            // it.
            EXPECT_EQ(panel.y() + panel.height(), m_window->bounds().height() - 10);
        }
        // Dismissed before the next case replaces the list and window it was presented from.
        picker->dismissViewController(false);
        m_environment.runUntilIdle();
    }
    // The device class is shared by the whole process, so it is set back to Phone for later tests.
    ASSERT_TRUE(vyra::DeviceInfo::setDeviceClass("Phone").ok());
}

TEST_F(ProjectListTest, AMemoryWarningTurnsTheProjectsIntoFaults)
{
    signIn({ project(1, "Active", { "Bug" }), project(2, "Active", { "Bug" }) });
    showList();
    ASSERT_EQ(m_list->sortedProjects().size(), 2u);
    // The projects must be loaded first, or the check after the warning would pass without the
    // warning having done anything.
    for (auto& project : m_list->sortedProjects())
        EXPECT_FALSE(project->isFault());
    m_list->didReceiveMemoryWarning();
    for (auto& project : m_list->sortedProjects())
        EXPECT_TRUE(project->isFault());
    // They fill in again when read.
    EXPECT_EQ(m_list->tableViewTitleForHeaderInSection(*m_list->tableView(), 0), "P2");
}

}

namespace {

// The form chosen in the list seeds the report form the segue brings up, once.
TEST_F(ProjectListTest, TheFormSegueSeedsTheReportForm)
{
    // One project with one form leaves nothing to choose, so the form becomes pending at once
    // without a picker.
    signIn({ project(1, "Active", { "Bug" }) });
    showList();
    m_list->createNewFeedback(nullptr);
    m_environment.runUntilIdle();
    auto pending = m_list->pendingBugForm();
    ASSERT_TRUE(pending);
    auto storyboard = loadAppStoryboard();
    ASSERT_TRUE(storyboard.ok());
    auto stack = (*storyboard)->instantiateViewControllerWithIdentifier("PLXBugFormStack");
    ASSERT_TRUE(stack.ok());
    // The segue leads to a navigation stack, and the report form has to be found inside it.
    auto form = AppDelegate::bugFormInStack(stack.value());
    ASSERT_TRUE(form);
    // The segue is made by hand and passed to the list directly, so the handover is tested without
    // presenting anything.
    vyra::StoryboardSegue segue(
        PLXProjectListViewController::kBugFormSegue, vyra::Storyboard::SegueKind::Modal, m_list, stack.value());
    m_list->prepareForSegueSender(segue, nullptr);
    EXPECT_EQ(form->seedBugForm(), pending);
    // Cleared by the handover, so a later segue cannot seed another report with this form.
    EXPECT_FALSE(m_list->pendingBugForm());
}

}
