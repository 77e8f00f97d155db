// The summary screen, the response summary and its question group views, and the web and stack views.
#include "feedback/core/mailboxes/PLXSurvey.h"
#include "feedback/ui/summary/PLXFileAttachmentView.h"
#include "feedback/ui/summary/PLXQuestionGroupView.h"
#include "feedback/ui/summary/PLXResponseSummary.h"
#include "feedback/ui/summary/uPLXStackView.h"
#include "feedback/ui/summary/uPLXSummaryViewController.h"
#include "feedback/ui/tests/MailboxFixture.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ContentSizeCategory.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"

namespace {

// Answers of every kind: a title, an area, two check boxes, steps hidden by their condition, notes left empty,
// an extra answer resolved empty, a note about missing files, and the file zone's names.
constexpr const char* kAnswers = R"([{"id":1,"question_id":501,"values":["Crash on launch"]},
  {"id":2,"question_id":503,"values":["maps"]},{"id":3,"question_id":504,"values":["One","Two"]},
  {"id":4,"question_id":505,"values":["Steps"]},{"id":5,"question_id":506,"values":[]},
  {"id":6,"question_id":521,"values":[""]},{"id":7,"question_id":507,"values":["No trace"]},
  {"id":8,"question_id":511,"values":["diag-1.tgz","notes.txt"]}])";

// Puts mailbox items on the summary screen as the app's storyboard builds it. The item is handed
// over before the screen is shown, and the tests then call settle() to let loading finish.
class SummaryTest : public MailboxTest {
protected:
    // The storyboard's summary screen for an item, in its navigation stack in the window.
    std::shared_ptr<uPLXSummaryViewController> showSummary(std::shared_ptr<PLXDetailMailboxContent> item)
    {
        showRoot(true);
        auto stack = storyboard()->instantiateViewControllerWithIdentifier("PLXSummaryStack");
        EXPECT_TRUE(stack.ok());
        auto navigation = std::dynamic_pointer_cast<vyra::NavigationController>(stack.value());
        auto summary = std::dynamic_pointer_cast<uPLXSummaryViewController>(navigation->viewControllers().front());
        // Set before the stack is shown, so the screen already has its item when its view comes
        // up.
        summary->setDetailItem(std::move(item));
        m_rootController->showDetailViewController(navigation);
        return summary;
    }
    std::shared_ptr<PLXAnnouncement> welcome()
    {
        return std::dynamic_pointer_cast<PLXAnnouncement>(m_data->fetchEntityWithRemoteID("Announcement", 40));
    }
    // Texts in the order the labels stand in the view, so a comparison checks the order and any
    // missing or extra label as well as the wording.
    static std::vector<std::string> texts(const PLXQuestionGroupView& view)
    {
        std::vector<std::string> shown;
        for (auto& label : view.labels())
            shown.push_back(label->text());
        return shown;
    }
    void answerDetails()
    {
        // Registered before a form response is shown, so a request for the details of project 1
        // gets a plain 200 answer while the test settles.
        m_portal.answer("GET", "/sp/feedback/projects/1/plx_details.json", TestPortal::json(200, R"({"id":1})"));
    }
};

TEST_F(SummaryTest, TheResponseSummaryKeepsWhatWasAskedAndAnswered)
{
    auto report = response(60, "Crash on launch", 0, true, kAnswers);
    // Resolved here, as the form does when it resolves an answer to nothing.
    report->answerForQuestionID(Value(int64_t(521)))->setValueForKey(Value(true), "resolved");
    PLXResponseSummary summary;
    summary.updateWithFormResponse(report);
    // One section for each question group: the questions about the report, the file zone, and the
    // group whose answer was resolved to nothing.
    ASSERT_EQ(summary.sectionCount(), 3u);
    struct Case {
        const char* name;
        size_t section;
        std::vector<std::string> labels;
    } cases[] = {
        { "area by its title, check boxes a line each, hidden steps and the opt-out note left out, empty notes "
          "unanswered",
            0, { "About", "Title", "Crash on launch", "Area", "Maps", "Kinds", "One\rTwo", "Notes", "No answer" } },
        { "the file zone lists files instead", 1, { "Files" } },
        { "a group whose only answer was resolved empty keeps its title", 2, { "Nothing asked" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Views are built straight from the summary's groups, with no screen involved, so this
        // checks the grouping and wording alone.
        auto view = PLXQuestionGroupView::create(*summary.simpleGroupInSection(c.section), c.section > 0);
        EXPECT_EQ(texts(*view), c.labels);
    }
    auto about = PLXQuestionGroupView::create(*summary.simpleGroupInSection(0), false);
    // The nine labels are the group's title and then four pairs of question and answer. The last
    // is therefore the "No answer" placeholder, in light gray, and index 2 is the first real
    // answer, "Crash on launch", in black.
    EXPECT_EQ(about->labels().back()->textColor(), vyra::Color::lightGray());
    EXPECT_EQ(about->labels()[2]->textColor(), vyra::Color::black());
    // Four questions, not the six answered or emptied ones: the hidden steps and the opt-out note
    // are dropped from the group itself, not just from its view. A row past the end gives nothing
    // rather than failing.
    EXPECT_EQ(summary.simpleGroupInSection(0)->questionCount(), 4u);
    EXPECT_FALSE(summary.simpleGroupInSection(0)->questionInRow(9));
}

TEST_F(SummaryTest, FileRowsMatchedFirstThenLooseNamesThenUnmetRequirementsInRed)
{
    auto report = response(61, "Files", 0, true, kAnswers);
    PLXResponseSummary summary;
    summary.updateWithFormResponse(report);
    auto files = PLXQuestionGroupView::create(*summary.simpleGroupInSection(1), true);
    // Text and redness are kept together, so one comparison covers the order of the rows and which
    // of them is marked as missing.
    std::vector<std::pair<std::string, bool>> rows;
    for (auto& row : files->fileRows()) {
        auto label = std::dynamic_pointer_cast<PLXFileAttachmentView>(row)->answerLabel();
        rows.emplace_back(label->text(), label->textColor() == vyra::Color::redColor());
    }
    // The answer to question 511 names two files, and both rows stay uncoloured. "Trace" is the
    // name of a requirement that neither file meets, so it comes last and in red.
    EXPECT_EQ(rows,
        (std::vector<std::pair<std::string, bool>> {
            { "diag-1.tgz", false }, { "notes.txt", false }, { "Trace", true } }));
    // The document image stands beside each file's name.
    files->layoutIfNeeded();
    // The icon has no size to measure until the layout pass above has run.
    auto first = std::dynamic_pointer_cast<PLXFileAttachmentView>(files->fileRows()[0]);
    EXPECT_GT(first->icon()->frame().size.width, 0);
}

TEST_F(SummaryTest, AnAnnouncementFillsThePageOrTopsTheStack)
{
    // The two layouts exclude each other: with the override on, the web view stands alone with
    // configuration 1 and there is no stack; with it off, the web view has configuration 0 and is
    // the stack's first view.
    struct Case {
        bool override;
        bool stack;
    } cases[] = { { true, false }, { false, true } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.override);
        // Stored before the summary is made, because the screen picks its layout from this
        // preference.
        ASSERT_TRUE(vyra::PrefsDomainStore::standard()->setBoolForKey(c.override, PLXWebViewOverrideKey).ok());
        auto summary = showSummary(welcome());
        EXPECT_EQ(summary->showsWebViewOnly(), c.override);
        // Read before settle(), while the page is still loading. Afterwards the title is the
        // announcement's own and the cover is hidden.
        EXPECT_EQ(summary->navigationItem()->title(), "Loading…");
        EXPECT_EQ(summary->stackView() != nullptr, c.stack);
        EXPECT_EQ(summary->scrollView() && summary->scrollView()->superview() != nullptr, c.stack);
        ASSERT_TRUE(summary->webView());
        EXPECT_EQ(summary->webView()->configuration(), c.override ? 1u : 0u);
        settle();
        EXPECT_EQ(summary->navigationItem()->title(), "Welcome");
        EXPECT_TRUE(summary->loadingView()->isHidden());
        if (c.stack) {
            ASSERT_FALSE(summary->stackView()->managedViews().empty());
            EXPECT_EQ(summary->stackView()->managedViews().front(), summary->webView());
            // In the stack the web view is as tall as its content plus 20 points, so the outer
            // scroll view does the scrolling. Content above zero shows that the page was really
            // laid out and the sum is not just 20.
            auto content = summary->webView()->containedWebView()->scrollView()->contentSize().height;
            EXPECT_GT(content, 0);
            EXPECT_EQ(summary->webView()->heightConstraint()->constant(), content + 20);
        }
    }
}

TEST_F(SummaryTest, OnlyADraftHasTheComposeButtonAndItReopensTheDraft)
{
    answerDetails();
    // A draft is a report that is neither completed nor on its way. Stage 2 puts it in the outbox
    // and completed makes it sent, and either one takes the compose button away.
    struct Case {
        const char* name;
        int64_t stage;
        bool completed;
        bool compose;
    } cases[] = { { "draft", 0, false, true }, { "outbox", 2, false, false }, { "sent", 0, true, false } };
    int64_t id = 70;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = response(++id, c.name, c.stage, c.completed, kAnswers);
        // Not a stub, so the summary can be built from the answers given here without waiting for
        // a refresh.
        item->setValueForKey(Value(false), "isStub");
        auto summary = showSummary(item);
        settle();
        auto compose = summary->navigationItem()->rightBarButtonItem();
        EXPECT_EQ(compose != nullptr, c.compose);
        // Just the draft gets past this point, which is why the opener is expected to hold exactly
        // one response.
        if (!compose)
            continue;
        compose->trigger();
        ASSERT_EQ(m_opener->responses.size(), 1u);
        EXPECT_EQ(m_opener->responses[0], item);
    }
}

TEST_F(SummaryTest, ASurveyThatCanBeTakenHasItsButtonBelowThePage)
{
    ASSERT_TRUE(vyra::PrefsDomainStore::standard()->setBoolForKey(false, PLXWebViewOverrideKey).ok());
    // The mailbox item wraps the form m_survey. The button must hand over that form itself, which
    // the last check compares.
    auto survey = std::make_shared<PLXSurvey>(m_survey);
    auto summary = showSummary(survey);
    settle();
    ASSERT_TRUE(summary->showsActionButton());
    auto views = summary->stackView()->managedViews();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0], summary->webView());
    std::shared_ptr<vyra::Button> button;
    // Takes the first button among the subviews of the second view and keeps it, since the button
    // sits inside a container and not in the stack directly.
    for (auto& child : views[1]->subviews())
        button = button ? button : std::dynamic_pointer_cast<vyra::Button>(child);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->currentTitle(), "Take Survey");
    button->sendActionsForControlEvents(vyra::ControlEvents::kTouchUpInside);
    EXPECT_EQ(m_opener->forms, std::vector<std::shared_ptr<PLXBugForm>> { m_survey });
}

TEST_F(SummaryTest, AStubResponseKeepsTheCoverWhileItsRefreshFails)
{
    answerDetails();
    // The refresh is answered with a server error, so the stub never gets its full content.
    m_portal.answer("GET", "/sp/feedback/form_responses/80.json", TestPortal::json(500, "{}"));
    auto stub = response(80, "Stub");
    stub->setValueForKey(Value(true), "isStub");
    auto summary = showSummary(stub);
    settle();
    EXPECT_FALSE(summary->loadingView()->isHidden());
    // Proves that a refresh was tried. Without this, a cover that stayed up because nothing was
    // requested would pass as well.
    EXPECT_FALSE(m_portal.requestsTo("/sp/feedback/form_responses/80.json").empty());
}

TEST_F(SummaryTest, ATextSizeChangeRebuildsWithTheNewFonts)
{
    answerDetails();
    auto item = response(81, "Sized", 0, true, kAnswers);
    item->setValueForKey(Value(false), "isStub");
    auto summary = showSummary(item);
    settle();
    // Fetches the views anew on each call, because a rebuild may replace them and an old pointer
    // would go on showing the old font. Label 0 is the group's title and label 1 its first
    // question; a first view of another kind gives 0 and fails the comparison.
    auto questionSize = [&] {
        auto views = summary->stackView()->managedViews();
        auto group = std::dynamic_pointer_cast<PLXQuestionGroupView>(views.at(0));
        return group ? group->labels().at(1)->font().pointSize() : 0.0;
    };
    EXPECT_EQ(questionSize(), 17);
    vyra::setPreferredContentSizeCategory(vyra::ContentSizeCategory::ExtraExtraLarge);
    settle();
    EXPECT_EQ(questionSize(), 21);
    // The text size is shared by the whole process, so it goes back to Large for the tests that
    // follow.
    vyra::setPreferredContentSizeCategory(vyra::ContentSizeCategory::Large);
}

// Needs no mailbox content or window: the views under test are made by hand.
class WebAndStackTest : public FeedbackStoreTest { };

TEST_F(WebAndStackTest, AStackBlockIsItsPageAndPaddingTallAndGrowsWithIt)
{
    // The host is 375 points wide, giving the page a width to wrap its text in and so a height
    // that can be measured.
    auto host = std::make_shared<vyra::View>(vyra::Rect(0, 0, 375, 600));
    auto web = PLXWebView::create(PLXWebView::kConfigurationStackBlock);
    host->addSubview(web);
    // The block is made as tall as its page, so it must not scroll inside the view that already
    // scrolls it.
    EXPECT_FALSE(web->containedWebView()->scrollView()->isScrollEnabled());
    EXPECT_EQ(web->containedWebView()->userScripts().size(), 1u);
    // Loads a page, waits for it to finish and checks that the constraint followed. Returns the
    // content height so that two pages can be compared.
    auto heightFor = [&](const std::string& html) {
        web->loadHTMLString(html);
        m_environment.runUntilIdle();
        auto content = web->containedWebView()->scrollView()->contentSize().height;
        EXPECT_GT(content, 0);
        EXPECT_EQ(web->heightConstraint()->constant(), content + 20);
        return content;
    };
    // A 300-point page: the block is 320 points tall.
    auto alone = PLXWebView::create(PLXWebView::kConfigurationStackBlock);
    alone->addHeightConstraintWithHeight(300);
    EXPECT_EQ(alone->heightConstraint()->constant(), 320);
    auto shortPage = heightFor("<h1>Title</h1><p>One</p>");
    // Kept to show that the longer page changes the constant of this same constraint. A second
    // height constraint beside the first would conflict with it.
    auto made = web->heightConstraint();
    auto longPage = heightFor("<h1>Title</h1><p>One</p><p>Two</p><p>Three</p><ul><li>Four</li><li>Five</li></ul>");
    EXPECT_GT(longPage, shortPage);
    EXPECT_EQ(web->heightConstraint(), made);
    // The viewport script ran, and the page was told its width once loaded.
    auto& scripts = web->containedWebView()->executedScripts();
    // At least two scripts are needed for the first and the last to be different runs.
    ASSERT_GE(scripts.size(), 2u);
    EXPECT_EQ(scripts[0], PLXWebView::kViewportUserScript);
    EXPECT_NE(scripts.back().find("user-scalable=no"), std::string::npos);
}

TEST_F(WebAndStackTest, ATappedLinkOpensOutsideAndThePageStays)
{
    // Starts from a fresh application object, so the count of opened URLs at the end covers this
    // test alone.
    vyra::Application::resetShared();
    auto application = vyra::Application::launch("", "");
    for (unsigned configuration : { 0u, 1u, 2u }) {
        SCOPED_TRACE(configuration);
        auto web = PLXWebView::create(configuration);
        web->loadHTMLString(R"(<p><a href="quelmfeedback://newSurvey?id=6">Take it</a></p>)");
        m_environment.runUntilIdle();
        auto before = web->containedWebView()->html();
        // False means that the web view does not follow the link itself. The page and the
        // navigation list must stay as they were while the application opens the URL instead.
        EXPECT_FALSE(web->containedWebView()->tapLink("quelmfeedback://newSurvey?id=6"));
        EXPECT_EQ(web->containedWebView()->html(), before);
        EXPECT_TRUE(web->containedWebView()->navigations().empty());
    }
    ASSERT_TRUE(application);
    // One URL for each of the three configurations, so none of them swallowed the tap.
    EXPECT_EQ(application->openedURLs().size(), 3u);
    vyra::Application::resetShared();
}

TEST_F(WebAndStackTest, StackLists)
{
    auto stack = std::make_shared<uPLXStackView>(vyra::Rect(0, 0, 320, 0));
    auto a = std::make_shared<vyra::View>();
    auto b = std::make_shared<vyra::View>();
    // An empty list must survive a constraint update and leave no constraints behind.
    stack->setViews({});
    stack->updateConstraintsIfNeeded();
    EXPECT_TRUE(stack->managedViews().empty());
    EXPECT_TRUE(stack->constraints().empty());

    stack->setViewSpacing(10);
    // The list goes from {a} to {b, a} when b is inserted at 0, and the null view is then ignored
    // rather than stored.
    stack->appendView(a);
    stack->insertViewAtIndex(b, 0);
    stack->appendView(nullptr);
    EXPECT_EQ(stack->managedViews(), (std::vector<std::shared_ptr<vyra::View>> { b, a }));
    stack->updateConstraintsIfNeeded();
    bool aBelowB = false;
    // Looks for the constraint that ties the top of a to b with the spacing of 10 as its constant.
    // It is searched for by its items because the order of constraints is not part of what is
    // checked.
    for (auto& constraint : stack->constraints()) {
        if (constraint->firstItem() == a && constraint->firstAttribute() == vyra::LayoutAttribute::Top)
            aBelowB = constraint->secondItem() == b && constraint->constant() == 10;
    }
    EXPECT_TRUE(aBelowB);
    // Priority 1000 is required, so a view in the stack is not squeezed below its content height.
    EXPECT_EQ(a->contentCompressionResistancePriorityForAxis(vyra::LayoutAxis::Vertical), 1000);

    // Moved into another parent, a view leaves the list.
    auto elsewhere = std::make_shared<vyra::View>();
    // Adding b to another parent takes it out of the stack's subviews without telling the stack.
    // The list catches up in the constraint update that follows.
    elsewhere->addSubview(b);
    stack->updateConstraintsIfNeeded();
    EXPECT_EQ(stack->managedViews(), std::vector<std::shared_ptr<vyra::View>> { a });
    stack->removeAllViews();
    EXPECT_TRUE(stack->managedViews().empty());
    EXPECT_TRUE(stack->subviews().empty());
}

}

TEST_F(SummaryTest, OnAPhoneTheFullPageLiesBetweenTheBarAndTheScreensFoot)
{
    ASSERT_TRUE(vyra::PrefsDomainStore::standard()->setBoolForKey(true, PLXWebViewOverrideKey).ok());
    // Builds the stack by hand instead of calling showSummary(), which shows the root with true
    // where this case needs false.
    showRoot(false);
    auto stack = storyboard()->instantiateViewControllerWithIdentifier("PLXSummaryStack");
    ASSERT_TRUE(stack.ok());
    auto navigation = std::dynamic_pointer_cast<vyra::NavigationController>(stack.value());
    auto summary = std::dynamic_pointer_cast<uPLXSummaryViewController>(navigation->viewControllers().front());
    summary->setDetailItem(welcome());
    m_rootController->showDetailViewController(navigation);
    settle();
    m_window->layoutIfNeeded();
    // The guides are known only once the screen is in the stack: the page follows them, not what they were
    // when the page was made.
    ASSERT_GT(summary->topLayoutGuideLength(), 0);
    auto web = summary->webView();
    // Both edges are compared in window coordinates, since the web view's own frame is relative to
    // its parent.
    auto page = web->convertRectToView(web->bounds(), m_window.get());
    EXPECT_EQ(page.origin.y, summary->topLayoutGuideLength());
    EXPECT_EQ(page.maxY(), m_window->bounds().height() - summary->bottomLayoutGuideLength());
}
