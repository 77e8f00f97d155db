/*
 * Tests the undo manager alone and as a text field uses it, together with the field's selection,
 * delegate, layout and clear button. The fixture puts a field into a key window, gives it focus
 * and records undo, redo and text notices in the order they are posted. Edits made as a user would
 * make them register undo steps, and the tests step back and forth through these while checking
 * text and caret.
 */
#include "platform/runtime/EventCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UndoManager.h"
#include "platform/ui/tests/UIToolkitTestSupport.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

class UndoTextFieldTests : public vyra::testing::UIToolkitTest {
protected:
    void SetUp() override
    {
        window->makeKeyAndVisible();
        field->setFrame({ 10, 10, 200, 31 });
        window->addSubview(field);
        for (const char* name : { kUndoManagerDidUndoChangeNotification, kUndoManagerDidRedoChangeNotification,
                 kTextFieldTextDidChangeNotification }) {
            observations.push_back(EventCenter::defaultCenter().observe(name, [this](const Notification& n) {
                // Only notices posted by this field's own undo manager get the mark. Text notices
                // stay unmarked, so the comparisons show who sent what.
                notices.push_back(n.name + (n.object == field->undoManager() ? " (field's)" : ""));
            }));
        }
        // A fatal failure here keeps the test body from running with a field that has no focus.
        ASSERT_TRUE(field->becomeFirstResponder());
    }

    std::shared_ptr<TextField> field = std::make_shared<TextField>();
    std::vector<EventCenter::TokenPtr> observations;
    std::vector<std::string> notices;
};

}

TEST(UndoManagerTests, StepsRunBackAndForthWithinTheLevelLimit)
{
    auto manager = std::make_shared<UndoManager>();
    int value = 0;
    // Sets the value and registers its own reversal. When an undo runs it, the nested registration
    // becomes the redo step, and the other way round. The old value is captured by copy because
    // the variable changes right after.
    std::function<void(int)> set = [&](int next) {
        int before = value;
        manager->registerUndo([&, before] { set(before); });
        value = next;
    };
    manager->setLevelsOfUndo(2);
    set(1);
    set(2);
    set(3);
    // Three steps were registered, but the limit of two drops the oldest, the one leading back to
    // 0. Undoing therefore goes from 3 to 2 to 1 and stops there.
    EXPECT_EQ(manager->undoStepCount(), 2u);
    manager->undo();
    EXPECT_EQ(value, 2);
    manager->undo();
    EXPECT_EQ(value, 1);
    // The oldest step went over the limit.
    EXPECT_FALSE(manager->canUndo());
    // With nothing left to undo, the call changes nothing.
    manager->undo();
    EXPECT_EQ(value, 1);
    manager->redo();
    manager->redo();
    EXPECT_EQ(value, 3);
    EXPECT_FALSE(manager->canRedo());
    // A new step clears what could be redone.
    manager->undo();
    set(7);
    EXPECT_FALSE(manager->canRedo());
    // Lowering the limit trims steps already stored: there were two, one kept from before and one
    // from setting 7.
    manager->setLevelsOfUndo(1);
    EXPECT_EQ(manager->undoStepCount(), 1u);
    manager->removeAllActions();
    EXPECT_FALSE(manager->canUndo());
}

TEST_F(UndoTextFieldTests, ATypedRunIsOneStepAndUndoPostsItsNotices)
{
    field->insertText("abc");
    field->deleteBackward();
    EXPECT_EQ(field->text(), "ab");
    auto manager = field->undoManager();
    // The inserted run is one step and the deletion another.
    EXPECT_EQ(manager->undoStepCount(), 2u);
    notices.clear();
    manager->undo();
    EXPECT_EQ(field->text(), "abc");
    // The text notice comes first, since the text changes while the undo is still running. The
    // manager's own notice follows once the step is done.
    EXPECT_EQ(notices,
        (std::vector<std::string> {
            kTextFieldTextDidChangeNotification, std::string(kUndoManagerDidUndoChangeNotification) + " (field's)" }));
    manager->undo();
    // The whole run goes at once, not letter by letter.
    EXPECT_EQ(field->text(), "");
    notices.clear();
    manager->redo();
    EXPECT_EQ(field->text(), "abc");
    // Redoing places the caret behind the restored text, with nothing selected.
    EXPECT_EQ(field->selectedRange(), (TextRange { 3, 0 }));
    EXPECT_EQ(notices.back(), std::string(kUndoManagerDidRedoChangeNotification) + " (field's)");
}

TEST_F(UndoTextFieldTests, TypingGoesToTheCaretAndAMovedCaretStartsANewStep)
{
    field->insertText("held");
    // Moves the caret between "he" and "ld", which also closes the typing run.
    field->setSelectedRange({ 2, 0 });
    field->insertText("XY");
    EXPECT_EQ(field->text(), "heXYld");
    // The caret moves along with the typed text, from 2 to 2 + 2 = 4.
    EXPECT_EQ(field->selectedRange(), (TextRange { 4, 0 }));
    field->undoManager()->undo();
    EXPECT_EQ(field->text(), "held");
    // Undo removes only "XY" and puts the caret back where that typing began.
    EXPECT_EQ(field->selectedRange(), (TextRange { 2, 0 }));
    // Out of range selections are clamped; a selection is replaced by typing.
    field->setSelectedRange({ 99, 5 });
    // The text has four characters, so the start is pulled back to 4 and no length remains.
    EXPECT_EQ(field->selectedRange(), (TextRange { 4, 0 }));
    field->setSelectedRange({ 1, 2 });
    // Deletes the two selected characters, "el", and not just the one before the caret.
    field->deleteBackward();
    EXPECT_EQ(field->text(), "hd");
}

TEST_F(UndoTextFieldTests, ALevelLimitOfOneKeepsOnlyTheLastStep)
{
    field->undoManager()->setLevelsOfUndo(1);
    field->insertText("one");
    field->clear();
    field->insertText("two");
    auto manager = field->undoManager();
    manager->undo();
    // Only the step for "two" is still stored, and undoing it returns to the state after clear. If
    // the clear step had been kept as well, the second undo would bring back "one".
    EXPECT_EQ(field->text(), "");
    manager->undo();
    EXPECT_EQ(field->text(), "");
}

TEST_F(UndoTextFieldTests, AChangeTheDelegateRefusesRegistersNothing)
{
    struct Refuser : TextFieldDelegate {
        // Asked before the change is made, so a refusal leaves neither new text nor an undo step.
        bool textFieldShouldChangeCharactersInRangeReplacementString(TextField&, TextRange, const std::string&) override
        {
            return false;
        }
    };
    auto refuser = std::make_shared<Refuser>();
    field->setDelegate(refuser);
    field->insertText("x");
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(field->undoManager()->canUndo());
}

namespace {

// Moves the text, as an owner's own field look does.
class InsetField : public TextField {
public:
    Rect textRectForBounds(const Rect& bounds) const override
    {
        // The width depends on the clear button's position, so text ends before it: 255 - 13 = 242
        // wide from x 7 reaches 249. The height leaves 2 points free above and below.
        return { 7, 2, clearButtonRectForBounds(bounds).x() - 13, bounds.height() - 4 };
    }
    Rect placeholderRectForBounds(const Rect& bounds) const override
    {
        // Goes through the overridden text rectangle, so both keep the same size and only the left
        // edge differs.
        Rect r = textRectForBounds(bounds);
        return { 9, r.y(), r.width(), r.height() };
    }
};

}

TEST_F(UndoTextFieldTests, RectanglesAreOverridableAndTheClearButtonShowsByItsMode)
{
    auto inset = std::make_shared<InsetField>();
    inset->setFrame({ 0, 0, 280, 33 });
    Rect bounds = inset->bounds();
    Rect clear = inset->clearButtonRectForBounds(bounds);
    // In a field of 280 by 33 the button ends 6 points from the right edge, 280 - 6 - 19 = 255,
    // and is centred vertically, (33 - 19) / 2 = 7.
    EXPECT_EQ(clear, Rect(255, 7, 19, 19));
    // Not overridden, yet it follows the overridden text rectangle.
    EXPECT_EQ(inset->editingRectForBounds(bounds), Rect(7, 2, 242, 29));
    EXPECT_EQ(inset->placeholderRectForBounds(bounds), Rect(9, 2, 242, 29));

    // Each row gives a mode, the field's state and whether the button should show. The row without
    // text stays hidden although its mode and focus would allow the button.
    struct Case {
        TextFieldViewMode mode;
        bool editing;
        bool text;
        bool shown;
    } cases[] = {
        { TextFieldViewMode::Never, true, true, false },
        { TextFieldViewMode::WhileEditing, true, true, true },
        { TextFieldViewMode::WhileEditing, false, true, false },
        { TextFieldViewMode::WhileEditing, true, false, false },
        { TextFieldViewMode::UnlessEditing, false, true, true },
        { TextFieldViewMode::Always, false, true, true },
    };
    window->addSubview(inset);
    for (auto& c : cases) {
        inset->setClearButtonMode(c.mode);
        inset->setText(c.text ? "abc" : "");
        if (c.editing)
            inset->becomeFirstResponder();
        else
            inset->resignFirstResponder();
        // The streamed values identify the failing row.
        EXPECT_EQ(inset->isClearButtonShown(), c.shown) << static_cast<int>(c.mode) << c.editing << c.text;
    }
    // A tap on the shown button clears through the delegate path, as one undo step.
    inset->setClearButtonMode(TextFieldViewMode::Always);
    inset->setText("abc");
    // The point (260, 12) lies inside the button's rectangle.
    inset->tapEndedInside({ clear.x() + 5, clear.y() + 5 });
    EXPECT_EQ(inset->text(), "");
    inset->undoManager()->undo();
    EXPECT_EQ(inset->text(), "abc");
}

TEST_F(UndoTextFieldTests, BackgroundAlignmentAndTheAccessibilityMark)
{
    // The 7 point wide image keeps 3 points on the left unstretched, and the field drawn below is
    // far wider than that.
    field->setBackground(Image::solid(Color::white(1), { 7, 33 })->stretchableImageWithLeftCapWidthTopCapHeight(3, 0));
    field->setContentVerticalAlignment(ControlContentVerticalAlignment::Top);
    field->setText("name");
    auto context = GraphicsContext::createImageContext({ 200, 31 });
    // The drawn pixels are not compared. The call only has to complete with a stretched background
    // and top alignment.
    field->drawRect(*context, field->bounds());
    EXPECT_EQ(field->contentVerticalAlignment(), ControlContentVerticalAlignment::Top);
    // The field counts as editing because the fixture gave it focus.
    EXPECT_EQ(field->screenTextLine(), "TextField \"name\" (editing)");
    field->setAccessibilityEnabled(false);
    EXPECT_EQ(field->screenTextLine(), "TextField \"name\" (editing) (not accessible)");
}
