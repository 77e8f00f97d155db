/*
 * Checks the form's cells and text views one at a time, without opening a form: when placeholders
 * show, how rows grow, where the caret ends up, and which accessory an attachment row gets. Views
 * are built in code, changed, and then read back through their frames, flags and subviews.
 * m_environment stands for the run loop and the clock, so a test calls runUntilIdle or advance
 * where an effect comes later. The caret test alone puts a cell into a real table and window. The
 * last two tests cover a sound's length and a label's text inset.
 */
#include "feedback/core/tests/FeedbackStoreFixture.h"
#include "feedback/ui/form/PLXAttachmentTableCell.h"
#include "feedback/ui/form/PLXBugFormLabel.h"
#include "feedback/ui/form/PLXExpandingTextView.h"
#include "feedback/ui/form/PLXPlaceholderTextView.h"
#include "feedback/ui/form/PLXQuestionTableCell.h"
#include "feedback/ui/form/PLXTextViewTableCell.h"
#include "platform/media/SystemSounds.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

class FormCellTest : public FeedbackStoreTest { };

TEST_F(FormCellTest, AnExpandingTextViewShowsItsPlaceholderOnlyWhileEmpty)
{
    auto cell = PLXTextViewTableCell::create();
    auto view = cell->expandingTextView();
    view->setPlaceholderText("Describe it");
    EXPECT_EQ(view->placeholderText(), "Describe it");
    // The cell is in no window, so the layout is run by hand.
    view->layoutSubviews();
    EXPECT_FALSE(view->placeholderLabel()->isHidden());
    view->insertText("a");
    // The label is checked once the environment is idle, both after typing and after deleting.
    m_environment.runUntilIdle();
    EXPECT_TRUE(view->placeholderLabel()->isHidden());
    view->deleteBackward();
    m_environment.runUntilIdle();
    EXPECT_FALSE(view->placeholderLabel()->isHidden());
}

// The insets differ by axis, 8 above and below but 4 at the sides, so a mix-up of the two would
// show in the frame.
TEST_F(FormCellTest, APlaceholderTextViewPlacesItsPlaceholderWhereTheTextStarts)
{
    auto view = std::make_shared<PLXPlaceholderTextView>(vyra::Rect { { 0, 0 }, { 200, 100 } });
    view->setTextContainerInset({ 8, 4, 8, 4 });
    auto label = view->placeholderLabel();
    label->setText("Say more");
    view->layoutSubviews();
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->frame().x(), 4 + view->lineFragmentPadding());
    EXPECT_EQ(label->frame().y(), 8 + PLXPlaceholderTextView::kPlaceholderTopOffset);
    // Inset and line padding come off at both sides. With a padding of 5, for example, the label
    // starts at x 9 and is 200 - 2 * 9 = 182 wide.
    EXPECT_EQ(label->frame().width(), 200 - 2 * (4 + view->lineFragmentPadding()));
    view->setText("typed");
    EXPECT_TRUE(label->isHidden());
    view->deleteBackward();
    // Clears whatever deleteBackward has left, so the label comes back through an edit that
    // empties the text, not through setText.
    view->replaceRange({ 0, view->text().size() }, "");
    EXPECT_FALSE(label->isHidden());
}

// Two minimums are tried to show that the floor follows the setting. An empty cell wants exactly
// its minimum, although its frame was set to 44, and 3000 letters at a width of 320 need more than
// either.
TEST_F(FormCellTest, TheTextRowIsNeverLowerThanItsMinimumAndGrowsWithItsText)
{
    for (double minimum : { 100.0, 200.0 }) {
        SCOPED_TRACE(minimum);
        auto cell = PLXTextViewTableCell::create();
        cell->setFrame({ { 0, 0 }, { 320, 44 } });
        cell->setMinimumHeight(minimum);
        EXPECT_GE(cell->expandingTextView()->frame().height(), minimum);
        EXPECT_EQ(cell->desiredHeight(), minimum);
        cell->setText(std::string(3000, 'w'));
        EXPECT_GT(cell->desiredHeight(), minimum);
    }
}

// A table controller holding one text row, in a window, so the caret can leave the visible part.
class TextRowController : public vyra::TableViewController {
public:
    // Public, so the test can type into the very cell that the table shows.
    std::shared_ptr<PLXTextViewTableCell> cell = PLXTextViewTableCell::create();
    long tableViewNumberOfRowsInSection(vyra::TableView&, long) override { return 1; }
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override
    {
        // The same cell is returned on every request, so the text and the caret survive a reload
        // of the table.
        return cell;
    }
    double tableViewHeightForRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override
    {
        // The row takes its height from the cell, so it grows as text is typed. With a fixed
        // height the content would never become long enough to scroll.
        return cell->desiredHeight();
    }
};

// Types far more lines than fit on the screen and then compares the caret with the visible part of
// the table.
TEST_F(FormCellTest, TypingKeepsTheCaretInSightWithEightPointsAroundIt)
{
    auto controller = std::make_shared<TextRowController>();
    auto window = std::make_shared<vyra::Window>(vyra::Screen::mainScreen().bounds());
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    controller->cell->setMinimumHeight(100);
    m_environment.runUntilIdle();
    auto text = controller->cell->expandingTextView();
    ASSERT_TRUE(text->becomeFirstResponder());
    for (int i = 0; i < 80; ++i)
        text->insertText("line\n");
    // Lets a second pass on the clock, so that a scroll that takes time is over before the offset
    // is read.
    m_environment.advance(1);
    m_environment.runUntilIdle();
    auto table = controller->tableView();
    // The caret is converted to the table's coordinates, because the offset and the content size
    // below are measured there.
    auto caret = text->convertRectToView(text->caretRectForPosition(text->text().size()), table.get());
    EXPECT_TRUE(controller->cell->rectVisible(caret));
    auto offset = table->contentOffset().y;
    // The bottom inset covers part of the table and doesn't count as visible. An offset of 900, a
    // height of 568 and an inset of 216 put the visible bottom at 1252.
    auto visibleBottom = offset + table->bounds().height() - table->contentInset().bottom;
    // Proves that the table did scroll; a short content would meet the next check without moving.
    EXPECT_GT(offset, 0);
    // Eight points below the caret, unless the content ends sooner.
    EXPECT_GE(
        visibleBottom + 0.5, std::min(caret.maxY() + PLXTextViewTableCell::kCaretMargin, table->contentSize().height));
    // The window is released and its remaining work run while the test's environment is still
    // there.
    window.reset();
    m_environment.runUntilIdle();
}

TEST_F(FormCellTest, TheErrorArrowIsAddedOnceAndRemoved)
{
    auto cell = std::make_shared<PLXQuestionTableCell>();
    auto question = std::make_shared<vyra::Label>();
    auto answer = std::make_shared<vyra::Label>();
    cell->contentView()->addSubview(question);
    cell->contentView()->addSubview(answer);
    // This cell comes from code and not from a storyboard, so its two labels are connected by
    // outlet name through the method table. Both names must be registered there, as the result of
    // find is used at once.
    vyra::MethodTarget& target = *cell;
    target.methodTable().find("questionLabel", vyra::MethodTable::Kind::Outlet)->send(target, question);
    target.methodTable().find("answerLabel", vyra::MethodTable::Kind::Outlet)->send(target, answer);
    ASSERT_TRUE(cell->errorArrow()->image());
    cell->setShowError(true);
    // The repeated call is the point of the test: a second request must not add a second arrow.
    cell->setShowError(true);
    auto& subviews = cell->contentView()->subviews();
    EXPECT_EQ(std::count(subviews.begin(), subviews.end(), cell->errorArrow()), 1);
    cell->setShowError(false);
    EXPECT_FALSE(cell->errorArrow()->superview());
}

TEST_F(FormCellTest, TheAttachmentAccessoryFollowsStateAndType)
{
    // Disclosure and Nothing both leave the accessory view null and differ only in the accessory
    // type, so those two cases check the type as well.
    enum Shows { Button, Spinner, Disclosure, Required, Done, Nothing };
    struct Case {
        PLXAttachmentType type;
        PLXGatherState state;
        Shows shows;
        bool image;
    };
    // Type and state decide together: a requirement not yet gathered offers the button, while a
    // computer requirement in the same state shows the "Required" label.
    const Case cases[] = {
        { PLXAttachmentTypeRequirement, PLXGatherStateNotGathered, Button, true },
        { PLXAttachmentTypeRequirement, PLXGatherStateGathering, Spinner, true },
        { PLXAttachmentTypeRequirement, PLXGatherStateGathered, Disclosure, true },
        { PLXAttachmentTypeRequirement, PLXGatherStateFailed, Done, true },
        { PLXAttachmentTypeComputerRequirement, PLXGatherStateNotGathered, Required, true },
        { PLXAttachmentTypeScreenshot, PLXGatherStateGathered, Disclosure, true },
        { PLXAttachmentTypeVideo, PLXGatherStateGathering, Spinner, true },
        { PLXAttachmentTypeAddButton, PLXGatherStateButton, Nothing, true },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.state));
        // A new cell for each case keeps an accessory or a running spinner from carrying over.
        auto cell = std::make_shared<PLXAttachmentTableCell>();
        cell->setAttachmentType(c.type);
        cell->setGatherState(c.state);
        auto accessory = cell->accessoryView();
        switch (c.shows) {
        case Button:
            EXPECT_EQ(accessory, cell->gatherButton());
            break;
        case Spinner:
            EXPECT_EQ(accessory, cell->spinner());
            EXPECT_TRUE(cell->spinner()->isAnimating());
            break;
        case Disclosure:
            EXPECT_FALSE(accessory);
            EXPECT_EQ(cell->accessoryType(), vyra::TableViewCellAccessoryType::DisclosureIndicator);
            break;
        case Required:
            EXPECT_EQ(accessory, cell->gatherOnTolvexLabel());
            EXPECT_EQ(cell->gatherOnTolvexLabel()->text(), "Required");
            break;
        case Done:
            EXPECT_EQ(accessory, cell->doneLabel());
            EXPECT_FALSE(cell->spinner()->isAnimating());
            break;
        case Nothing:
            EXPECT_FALSE(accessory);
            EXPECT_EQ(cell->accessoryType(), vyra::TableViewCellAccessoryType::None);
            break;
        }
        EXPECT_EQ(cell->imageView()->image() != nullptr, c.image);
    }
    bool gathered = false;
    auto cell = std::make_shared<PLXAttachmentTableCell>();
    cell->setAttachmentType(PLXAttachmentTypeRequirement);
    cell->setGatherState(PLXGatherStateNotGathered);
    // The function is set after the state has already put the button in place, and a tap still
    // reaches it.
    cell->setGatherFunction([&] { gathered = true; });
    cell->gatherButton()->sendActionsForControlEvents(vyra::ControlEvents::kTouchUpInside);
    EXPECT_TRUE(gathered);
}

// Time moves only as the test advances it: the sound lasts about 0.6 seconds, so completion is
// still open at 0.5 and has been reported at 0.7.
TEST_F(FormCellTest, TheWhooshIsASoundOfOurOwnThatEndsOnTheClock)
{
    auto path = vyra::ResourceBundle::mainBundle()->pathForResource("whoosh", "caf");
    ASSERT_TRUE(path);
    // Filled in by createSystemSoundId and needed by every later call, up to the one that disposes
    // of the sound.
    vyra::SystemSounds::SoundId sound = 0;
    ASSERT_EQ(vyra::SystemSounds::createSystemSoundId(*path, sound), vyra::SystemSounds::kNoError);
    auto duration = vyra::SystemSounds::duration(sound);
    ASSERT_TRUE(duration);
    EXPECT_NEAR(*duration, 0.6, 0.01);
    bool done = false;
    vyra::SystemSounds::addSystemSoundCompletion(sound, "default", [&](vyra::SystemSounds::SoundId) { done = true; });
    vyra::SystemSounds::playSystemSound(sound);
    m_environment.advance(0.5);
    EXPECT_FALSE(done);
    m_environment.advance(0.2);
    EXPECT_TRUE(done);
    vyra::SystemSounds::disposeSystemSoundId(sound);
}

TEST_F(FormCellTest, TheTextLabelDrawsFifteenPointsIn)
{
    auto label = std::make_shared<PLXBugFormTextLabel>();
    label->setFrame({ { 0, 0 }, { 300, 40 } });
    // Only the left edge moves: 15 points in leaves 300 - 15 = 285 of the width, so the right edge
    // stays at 300.
    EXPECT_EQ(label->insetTextRect(), (vyra::Rect { { 15, 0 }, { 285, 40 } }));
}

}
