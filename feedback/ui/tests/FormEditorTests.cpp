/*
 * Opens the editors behind a form's rows and checks what they write into the answers: text with a
 * length limit, check boxes, and a popup with a single choice. The fixture opens a form with one
 * question of each kind, and edit() selects a row and returns the editor that came up. The tests
 * then call the editor's own callbacks and read the answer the form shares with it. Closing
 * differs by layout: in one column a single choice returns to the form, while in two columns the
 * picker stays beside it.
 */
#include "feedback/ui/form/PLXBugFormDetailTableViewController.h"
#include "feedback/ui/form/PLXBugFormLabel.h"
#include "feedback/ui/form/PLXBugFormTextTableViewController.h"
#include "feedback/ui/form/PLXChoiceCell.h"
#include "feedback/ui/form/PLXQuestionTableCell.h"
#include "feedback/ui/tests/FormTestFixture.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

namespace {

// Ids 30 to 33 are in rows 0 to 3, and the tests rely on this when they compute an id as 30 + row.
// The popup's first option, with the value -1, is a prompt and gets no row.
constexpr const char* kGroups = R"([{"id":1,"title":"A","questions":[
    {"id":30,"text":"Title","answer_widget":"Text Field","sort_order":1,"placeholder":"A short title"},
    {"id":31,"text":"Description","answer_widget":"Text Area","sort_order":2},
    {"id":32,"text":"Colours","answer_widget":"Check Box","sort_order":3,
     "choice_set":{"choice_options":[["Red","r"],["Green","g"]]}},
    {"id":33,"text":"Area","answer_widget":"Popup","sort_order":4,
     "choice_set":{"choice_options":[["Pick one",-1],["Mail","Mail"],["Maps","Maps"],["Music","Music"]]}}]}])";
constexpr const char* kAnswers = R"([{"id":1,"question_id":30,"values":[]},{"id":2,"question_id":31,"values":[]},
    {"id":3,"question_id":32,"values":[]},{"id":4,"question_id":33,"values":[]}])";

class FormEditorTest : public FormTest {
protected:
    // The base fixture is set up first, as the form is opened with what it prepares.
    void SetUp() override
    {
        FormTest::SetUp();
        answerStart(kAnswers);
        open(importForm(kGroups));
        ASSERT_TRUE(m_form->formResponse());
    }
    // Selects the question's row as a tap would; the editor opens on the form's stack (one column).
    template <typename T> std::shared_ptr<T> edit(long row)
    {
        m_form->tableView()->userSelectRowAtIndexPath({ 0, row });
        settle();
        auto navigation = m_form->navigationController();
        // Null when another kind of screen is on top, so callers assert the result before using
        // it.
        return navigation ? std::dynamic_pointer_cast<T>(navigation->topViewController()) : nullptr;
    }
};

// The title takes 254 characters and the text area 4095. Text beyond that is cut, and the footer
// shows the limit minus the typed length: 254 - 256 gives -2.
TEST_F(FormEditorTest, TextIsTakenUpToTheLimitAndTheFooterCountsFromTheLongestTextTaken)
{
    struct Case {
        long row;
        size_t length;
        size_t taken;
        const char* footer;
    };
    // The order matters, since cases for one row share an editor. Each group ends with a short
    // text to show that the footer clears again after an overflow.
    const Case cases[] = {
        { 0, 254, 254, "" },
        { 0, 255, 254, "-1 characters over the limit; the rest is not kept." },
        { 0, 256, 254, "-2 characters over the limit; the rest is not kept." },
        { 0, 10, 10, "" },
        { 1, 4095, 4095, "" },
        { 1, 4096, 4095, "-1 characters over the limit; the rest is not kept." },
        { 1, 4097, 4095, "-2 characters over the limit; the rest is not kept." },
        { 1, 4000, 4000, "" },
    };
    std::shared_ptr<PLXBugFormTextTableViewController> editor;
    long editing = -1;
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + ": " + std::to_string(c.length));
        if (editing != c.row) {
            // In one column the editor covers the form, so it is closed before the next row is
            // selected.
            if (editor)
                editor->didPressDone(nullptr);
            settle();
            editor = edit<PLXBugFormTextTableViewController>(c.row);
            ASSERT_TRUE(editor);
            editing = c.row;
        }
        // Hands the whole text to the editor's callback, which gives each case its exact length
        // without typing.
        editor->expandingTextViewDidChange(std::string(c.length, 'x'));
        EXPECT_EQ(answer(30 + c.row)->value().toString().size(), c.taken);
        EXPECT_EQ(editor->footerLabel()->text(), c.footer);
    }
}

TEST_F(FormEditorTest, TheEditorShowsTheAnswerAndItsPlaceholderAndTrimsOnClosing)
{
    // Set before the editor opens, so the text found in it must come from the answer.
    answer(30)->setValue(Value("kept"));
    auto editor = edit<PLXBugFormTextTableViewController>(0);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->textViewCell()->expandingTextView()->text(), "kept");
    EXPECT_EQ(editor->textViewCell()->expandingTextView()->placeholderText(), "A short title");
    EXPECT_EQ(editor->textViewCell()->minimumHeight(), PLXBugFormTextTableViewController::kTextFieldMinimumHeight);
    // Only the ends are trimmed, spaces, tabs and line breaks alike; the two spaces between the
    // words stay.
    editor->expandingTextViewDidChange("  \n two  words \n\t");
    editor->didPressDone(nullptr);
    settle();
    EXPECT_EQ(answer(30)->value(), Value("two  words"));
    EXPECT_EQ(m_form->navigationController()->topViewController(), m_form);
    // The closed editor told the form, which now shows the answer.
    auto cell = std::dynamic_pointer_cast<PLXQuestionTableCell>(
        m_form->tableViewCellForRowAtIndexPath(*m_form->tableView(), { 0, 0 }));
    EXPECT_EQ(cell->answerLabel()->text(), "two  words");

    auto area = edit<PLXBugFormTextTableViewController>(1);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->textViewCell()->minimumHeight(), PLXBugFormTextTableViewController::kTextAreaMinimumHeight);
}

TEST_F(FormEditorTest, ACheckBoxTapTogglesItsValueAndRemovesEveryCopy)
{
    // "r" is stored twice. The first tap must remove both copies, or the box would still count as
    // checked, and the second tap adds one back at the end.
    answer(32)->setValue(Value(vyra::Array { Value("r"), Value("g"), Value("r") }));
    auto picker = edit<PLXBugFormDetailTableViewController>(2);
    ASSERT_TRUE(picker);
    auto& table = *picker->tableView();
    EXPECT_EQ(picker->tableViewTitleForFooterInSection(table, 0), "Choose all that apply.");
    picker->tableViewDidSelectRowAtIndexPath(table, { 0, 0 });
    EXPECT_EQ(answer(32)->values(), (std::vector<Value> { Value("g") }));
    picker->tableViewDidSelectRowAtIndexPath(table, { 0, 0 });
    EXPECT_EQ(answer(32)->values(), (std::vector<Value> { Value("g"), Value("r") }));
    // Check boxes keep the picker open.
    EXPECT_EQ(m_form->navigationController()->topViewController(), picker);
}

TEST_F(FormEditorTest, ASingleChoiceMarksOneRowAndClosesThePickerInOneColumn)
{
    auto picker = edit<PLXBugFormDetailTableViewController>(3);
    ASSERT_TRUE(picker);
    auto& table = *picker->tableView();
    // The prompt is no choice.
    EXPECT_EQ(picker->tableViewNumberOfRowsInSection(table, 0), 3);
    // Without the prompt the rows are Mail, Maps and Music, so row 1 is "Maps".
    picker->tableViewDidSelectRowAtIndexPath(table, { 0, 1 });
    settle();
    EXPECT_EQ(answer(33)->values(), (std::vector<Value> { Value("Maps") }));
    EXPECT_EQ(m_form->navigationController()->topViewController(), m_form);
    EXPECT_EQ(m_form->isDirty(), true);
}

TEST_F(FormEditorTest, ASingleChoiceInTwoColumnsLeavesThePickerInTheDetailColumn)
{
    vyra::Screen::setMainScreenModel(vyra::Screen::Model::Tablet);
    // SetUp has already opened the form in one column. It is dismissed and its window dropped, so
    // that the form can open again under the tablet model.
    m_root->dismissViewController(false);
    settle();
    m_window.reset();
    answerStart(kAnswers);
    open(m_bugForm);
    ASSERT_FALSE(m_stack->isCollapsed());
    m_form->tableView()->userSelectRowAtIndexPath({ 0, 3 });
    settle();
    auto detail = std::dynamic_pointer_cast<vyra::NavigationController>(m_stack->viewControllers().back());
    ASSERT_TRUE(detail);
    auto picker = std::dynamic_pointer_cast<PLXBugFormDetailTableViewController>(detail->topViewController());
    ASSERT_TRUE(picker);
    // Row 2 is "Music", counted without the prompt.
    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), { 0, 2 });
    settle();
    EXPECT_EQ(answer(33)->value(), Value("Music"));
    // The picker is still on top of the detail column, and the form keeps its place in its own.
    EXPECT_EQ(detail->topViewController(), picker);
    EXPECT_EQ(m_form->navigationController()->topViewController(), m_form);
}

// Scrolling ignores letter case, while the checkmark needs an exact match. "maps" therefore leads
// to row 1, "Maps", but leaves it unmarked.
TEST_F(FormEditorTest, AValueOfOtherLetterCaseIsScrolledToButNotMarked)
{
    answer(33)->setValue(Value("maps"));
    auto picker = edit<PLXBugFormDetailTableViewController>(3);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->getPathToScrollTo(), (vyra::IndexPath { 0, 1 }));
    auto cell = std::dynamic_pointer_cast<PLXChoiceCell>(
        picker->tableViewCellForRowAtIndexPath(*picker->tableView(), { 0, 1 }));
    EXPECT_EQ(cell->accessoryType(), vyra::TableViewCellAccessoryType::None);
    answer(33)->setValue(Value("Maps"));
    // The cell is requested again, because the mark is worked out from the answer when the cell is
    // made.
    cell = std::dynamic_pointer_cast<PLXChoiceCell>(
        picker->tableViewCellForRowAtIndexPath(*picker->tableView(), { 0, 1 }));
    EXPECT_EQ(cell->accessoryType(), vyra::TableViewCellAccessoryType::Checkmark);
}

TEST_F(FormEditorTest, AnAttachmentRowAsSegueSenderLeavesTheEditorEmpty)
{
    auto stack = m_storyboard->instantiateViewControllerWithIdentifier("PLXBugFormDetailStack");
    ASSERT_TRUE(stack.ok());
    // The segue is put together by hand so that the sender can be chosen freely.
    vyra::StoryboardSegue segue(
        PLXBugFormTableViewController::kDetailSegue, vyra::Storyboard::SegueKind::ShowDetail, m_form, stack.value());
    // A plain table cell stands for no question, so the picker is left without one and reports
    // zero rows.
    m_form->prepareForSegueSender(segue, std::make_shared<vyra::TableViewCell>());
    auto picker = std::dynamic_pointer_cast<PLXBugFormDetailTableViewController>(
        std::dynamic_pointer_cast<vyra::NavigationController>(stack.value())->topViewController());
    ASSERT_TRUE(picker);
    EXPECT_FALSE(picker->question());
    EXPECT_EQ(picker->tableViewNumberOfRowsInSection(*picker->tableView(), 0), 0);
}

}
