/*
 * Checks how the report form screen turns stored question groups and a started response into
 * sections, rows, labels and buttons. The form tests import a form from JSON, script the portal's
 * replies, open the form and then call the controller's own methods in place of touches. An answer
 * is written to the model first, and the form is told afterwards where its visible questions have
 * to change. Portal, data context and current form are shared through the fixture, so a loop that
 * imports again renews the data first.
 */
#include "feedback/ui/form/PLXIsBlankString.h"
#include "feedback/ui/form/PLXQuestionTableCell.h"
#include "feedback/ui/tests/FormTestFixture.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

namespace {

// Group 1: a title (text field), a yes/no pop-up and two questions that follow it (B on "yes", C on B's "go").
// Group 2: the file zone beside a text area.
constexpr const char* kGroups = R"([
  {"id":1,"title":"About","sort_order":1,"questions":[
    {"id":30,"text":"Title","answer_widget":"Text Field","is_required":1,"tat":":title","sort_order":1},
    {"id":31,"text":"Reproducible?","answer_widget":"Popup","sort_order":2,
     "choice_set":{"choice_options":[["Pick one",-1],["Yes","yes"],["No","no"]]}},
    {"id":32,"text":"Steps","answer_widget":"Popup","sort_order":3,"conditional_question_id":31,
     "conditional_question_value":"yes","choice_set":{"choice_options":[["Go","go"],["Stop","stop"]]}},
    {"id":33,"text":"Details","answer_widget":"Text Field","sort_order":4,"conditional_question_id":32,
     "conditional_question_value":"go"},
    {"id":34,"text":"Why no files","answer_widget":"Text Area","tat":":why_opt_out","sort_order":5}]},
  {"id":2,"title":"Files","sort_order":2,"questions":[
    {"id":40,"text":"Notes","answer_widget":"Text Area","sort_order":1},
    {"id":41,"text":"Files","answer_widget":"Required File Zone","tat":":required_file_zone","sort_order":2}]}])";
// One empty answer for each question of kGroups. An answer has an id of its own, apart from the
// question it belongs to: question 31 has answer 2, and the tests look answers up by question id.
constexpr const char* kAnswers = R"([{"id":1,"question_id":30,"values":[]},{"id":2,"question_id":31,"values":[]},
  {"id":3,"question_id":32,"values":[]},{"id":4,"question_id":33,"values":[]},{"id":5,"question_id":34,"values":[]},
  {"id":6,"question_id":40,"values":[]},{"id":7,"question_id":41,"values":[]}])";

class FormModelTest : public FormTest { };

TEST_F(FormModelTest, ANewReportStartsOnceAndOpensItsSections)
{
    answerStart(kAnswers);
    auto form = open(importForm(kGroups));
    ASSERT_TRUE(form->formResponse());
    EXPECT_EQ(form->formResponse()->ID(), kResponseID);
    EXPECT_FALSE(form->loadingView());
    EXPECT_TRUE(form->submitButton() && form->submitButton()->isEnabled());
    EXPECT_TRUE(form->attachmentCollector());
    EXPECT_FALSE(form->isDirty());
    auto& table = *form->tableView();
    ASSERT_EQ(form->numberOfSectionsInTableView(table), 2);
    // Sections count from 0 while visibleIDs takes a group's id, so section 0 and visibleIDs(1)
    // mean the same group.
    EXPECT_EQ(form->tableViewTitleForHeaderInSection(table, 0), "About");
    EXPECT_EQ(form->tableViewTitleForFooterInSection(table, 0), std::nullopt);
    EXPECT_TRUE(form->tableViewTitleForFooterInSection(table, 1).has_value());
    // The opt-out question never shows; the conditional ones wait for their answers.
    EXPECT_EQ(visibleIDs(1), (std::vector<int64_t> { 30, 31 }));
    // The file zone's group shows the attachment rows only (here the add-media row).
    EXPECT_EQ(rows(1), 1);

    // Appearing again (an editor popped) does not start another response.
    form->beginAppearanceTransition(true, false);
    form->endAppearanceTransition();
    settle();
    EXPECT_EQ(m_portal.requestsTo(kStart).size(), 1u);
}

TEST_F(FormModelTest, AFormWithoutAnOptOutQuestionShowsEveryQuestion)
{
    answerStart(R"([{"id":1,"question_id":30,"values":[]},{"id":2,"question_id":31,"values":[]}])");
    // Question 31 stands first in the JSON but has sort_order 2, so the expected 30, 31 cannot
    // come from the order of the text.
    auto form = open(importForm(R"([{"id":1,"title":"A","questions":[
        {"id":31,"text":"Second","answer_widget":"Text Field","sort_order":2},
        {"id":30,"text":"First","answer_widget":"Text Field","sort_order":1}]}])"));
    EXPECT_EQ(visibleIDs(1), (std::vector<int64_t> { 30, 31 }));
    EXPECT_EQ(rows(0), 2);
}

TEST_F(FormModelTest, ConditionsShowAndHideQuestionsAndClearHiddenAnswers)
{
    answerStart(kAnswers);
    auto form = open(importForm(kGroups));
    struct Step {
        const char* name;
        int64_t questionID;
        std::vector<Value> values;
        std::vector<int64_t> visible;
    };
    // The steps share one form, so each begins with the answers the step before left, and their
    // order matters. After "go" all four questions show; "no" on 31 then has to take away 32 and,
    // through it, 33.
    const Step steps[] = {
        { "yes shows B", 31, { Value("yes") }, { 30, 31, 32 } },
        { "go on B shows C", 32, { Value("go") }, { 30, 31, 32, 33 } },
        // One change hides B, whose cleared answer hides C in the same pass.
        { "no hides B and C", 31, { Value("no") }, { 30, 31 } },
        { "yes again shows B empty", 31, { Value("yes") }, { 30, 31, 32 } },
    };
    // Written while the question is still hidden and without telling the form, so there is a text
    // that hiding has to clear.
    answer(33)->setValue(Value("some details"));
    for (auto& step : steps) {
        SCOPED_TRACE(step.name);
        answer(step.questionID)->setValue(Value(vyra::Array(step.values)));
        // visibleIDs reads the form's cached list, so the form must hear of the change before the
        // list is compared.
        form->answerDidChangeForQuestion(question(step.questionID));
        EXPECT_EQ(visibleIDs(1), step.visible);
    }
    // The last step shows question 32 again, yet its "go" from the second step is gone: an answer
    // cleared by hiding does not come back.
    EXPECT_TRUE(answer(32)->values().empty());
    EXPECT_TRUE(answer(33)->values().empty());
    EXPECT_TRUE(form->isDirty());
}

TEST_F(FormModelTest, TheAnswerLabelPerKind)
{
    answerStart(R"([{"id":1,"question_id":50,"values":[]},{"id":2,"question_id":51,"values":[]},
        {"id":3,"question_id":52,"values":[]},{"id":4,"question_id":53,"values":[]},{"id":5,"question_id":54,"values":[]}])");
    open(importForm(R"([{"id":1,"title":"A","questions":[
        {"id":50,"text":"Text","answer_widget":"Text Area","sort_order":1},
        {"id":51,"text":"Boxes","answer_widget":"Check Box","sort_order":2,
         "choice_set":{"choice_options":[["Red","r"],["Green","g"],["Blue","b"]]}},
        {"id":52,"text":"Boxes with placeholder","answer_widget":"Check Box","placeholder":"Pick colours","sort_order":3,
         "choice_set":{"choice_options":[["Red","r"]]}},
        {"id":53,"text":"Prompted","answer_widget":"Popup","sort_order":4,
         "choice_set":{"choice_options":[["Choose a build",-1],["14A1","14A1"]]}},
        {"id":54,"text":"Radio","answer_widget":"Radio Button","sort_order":5,
         "choice_set":{"choice_options":[["One","1"]]}}]}])"));
    auto label = [&](long row) {
        auto cell = std::dynamic_pointer_cast<PLXQuestionTableCell>(
            m_form->tableViewCellForRowAtIndexPath(*m_form->tableView(), { 0, row }));
        EXPECT_TRUE(cell && cell->answerLabel());
        return cell->answerLabel();
    };
    const auto grey = vyra::Color::gray();
    const auto dark = vyra::Color::black();
    struct Case {
        const char* name;
        long row;
        std::vector<Value> values;
        const char* text;
        vyra::Color color;
    };
    // Grey marks a prompt and black a real answer. An unanswered pop-up takes its prompt from the
    // option with value -1, a check box from its placeholder if it has one, and the rest fall back
    // to a fixed text. Ticked boxes are listed in the order of the stored values: b, r gives Blue
    // before Red although Red is the first option.
    const Case cases[] = {
        { "text unanswered", 0, {}, "Tap to answer", grey },
        { "text answered", 0, { Value("It broke") }, "It broke", dark },
        { "boxes unanswered", 1, {}, "Tap to choose", grey },
        { "boxes in value order", 1, { Value("b"), Value("r") }, "• Blue\n• Red", dark },
        { "boxes placeholder", 2, {}, "Pick colours", grey },
        { "prompt title", 3, {}, "Choose a build", grey },
        { "pop-up answered", 3, { Value("14A1") }, "14A1", dark },
        { "radio without prompt", 4, {}, "Tap to choose", grey },
        { "radio answered", 4, { Value("1") }, "One", dark },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ids run from 50 in row order, so row 3 is question 53. An empty list also wipes what an
        // earlier case left.
        answer(50 + c.row)->setValue(Value(vyra::Array(c.values)));
        auto shown = label(c.row);
        EXPECT_EQ(shown->text(), c.text);
        EXPECT_EQ(shown->textColor(), c.color);
    }
}

TEST_F(FormModelTest, StartUpFailuresKeepTheOverlayAndInstallNoResponse)
{
    struct Case {
        const char* name;
        bool stubForm;
        int start;
        int details;
        bool installed;
    };
    // The last column tells whether the form ends up holding a response. When only the project
    // details fail, the start itself succeeds: the response is there, yet the overlay stays and
    // submitting stays off.
    const Case cases[] = {
        // The form's own fetch fails: no response may be started for the stub.
        { "form refresh fails", true, 200, 200, false },
        { "response start fails", false, 500, 200, false },
        { "project details fail", false, 200, 500, true },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshData();
        // Cleared after freshData, since taking the old form off the screen may still send
        // requests that would count against this case.
        m_portal.clearRequests();
        std::shared_ptr<PLXBugForm> form;
        // The stub is listed without question_groups, so the form has to fetch its own record, and
        // that request fails with 500.
        if (c.stubForm) {
            import <PLXProject>("Project", json(R"({"id":1,"project_name":"P","forms":[{"id":8,"is_active":1}]})"));
            ASSERT_TRUE(m_context->save().ok());
            form = std::dynamic_pointer_cast<PLXBugForm>(
                PLXData::sharedInstance()->fetchEntityWithRemoteID(PLXBugForm::entityName(), 8));
            m_portal.answer("GET", "/sp/feedback/forms/8.json", TestPortal::json(500, ""));
        } else {
            form = importForm(R"([{"id":1,"title":"A","questions":[{"id":30,"answer_widget":"Text Field"}]}])");
        }
        // The start would succeed in the stub case too, so the empty request list below shows that
        // the form did not ask.
        m_portal.answer("GET", kStart, TestPortal::json(c.start, R"({"id":101,"form_id":8,"answers":[]})"));
        m_portal.answer("GET", kDetails, TestPortal::json(c.details, R"({"id":1})"));
        auto controller = open(form);
        EXPECT_TRUE(controller->loadingView());
        EXPECT_FALSE(controller->submitButton()->isEnabled());
        EXPECT_FALSE(controller->attachmentCollector());
        if (c.stubForm) {
            EXPECT_TRUE(m_portal.requestsTo(kStart).empty());
            EXPECT_FALSE(controller->formResponse());
        }
        EXPECT_EQ(controller->formResponse() != nullptr, c.installed);
        // Only cancelling is left; without a response it only dismisses.
        controller->dismiss(nullptr);
        settle();
        EXPECT_FALSE(formIsPresented());
        // With a response installed, cancelling calls that response's own path. Its answers are
        // not saved in these cases, because nothing was answered.
        EXPECT_EQ(m_portal.requestsTo("/sp/feedback/form_responses/101.json").empty(), !c.installed);
        EXPECT_TRUE(m_portal.requestsTo("/sp/feedback/form_responses/101/answers.json").empty());
    }
}

TEST_F(FormModelTest, TheAutoFillButtonShowsOnlyWhenTheDefaultAsks)
{
    for (bool shows : { false, true }) {
        SCOPED_TRACE(shows);
        freshData();
        ASSERT_TRUE(vyra::PrefsDomainStore::standard()->setBoolForKey(shows, PLXShowsAutoFillButtonKey).ok());
        answerStart(kAnswers);
        auto form = open(importForm(kGroups));
        EXPECT_EQ(form->navigationController()->isToolbarHidden(), !shows);
        EXPECT_EQ(form->toolbarItems().size(), shows ? 1u : 0u);
    }
}

TEST_F(FormModelTest, TheAutoFillAidFillsOneQuestionPerRunAndStopsWhenARunFillsNothing)
{
    answerStart(R"([{"id":1,"question_id":30,"values":[]},{"id":2,"question_id":31,"values":[]}])");
    auto form = open(importForm(R"([{"id":1,"title":"A","questions":[
        {"id":30,"text":"Title","answer_widget":"Text Field","sort_order":1},
        {"id":31,"text":"Only a prompt","answer_widget":"Popup","sort_order":2,
         "choice_set":{"choice_options":[["Pick one",-1]]}}]}])"));
    // The first run fills the title. It also counts as an attempt to submit and makes the form
    // dirty.
    form->fillInAnswers();
    EXPECT_TRUE(form->attemptedSubmission());
    EXPECT_TRUE(form->isDirty());
    ASSERT_TRUE(answer(30)->value().isString());
    EXPECT_NE(answer(30)->value().string().find(" PLX Auto Fill"), std::string::npos);
    // The next run finds only the pop-up it cannot fill, and then no run is due any more.
    m_environment.advance(PLXBugFormTableViewController::kAutoFillInterval);
    m_environment.runUntilIdle();
    // The only option is the prompt with value -1, which is no choice, so the answer stays blank.
    EXPECT_TRUE(PLXIsBlankString(answer(31)->value()));
    settle();
    // A run that scheduled the next one without regard to its result would leave a delayed task
    // here.
    EXPECT_EQ(m_environment.pendingDelayedCount(), 0u);
}

TEST(PLXIsBlankStringTest, BlankTexts)
{
    struct Case {
        Value value;
        bool blank;
    };
    // Blank covers a missing value, an empty text and texts of whitespace alone, among them the
    // no-break space, the line separator and the ideographic space. Zero and false are answers, so
    // they are not blank.
    const Case cases[]
        = { { Value(), true }, { Value(""), true }, { Value(" \t\n\r "), true }, { Value("\u00A0\u2028\u3000"), true },
              { Value(" a "), false }, { Value(int64_t(0)), false }, { Value(false), false } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.value.toString());
        EXPECT_EQ(PLXIsBlankString(c.value), c.blank);
    }
    EXPECT_EQ(PLXTrimmedText("\u00A0 two words \n"), "two words");
}

}
