// The quick-reply editor: six text rows over the defaults, typed blanks refused, a cleared field back to the
// default reply, and fields that always offer their clear button.
#include "plugins/Tallisk/QYBSDefaultRepliesViewController.h"

#include "platform/runtime/ChatLocalization.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "plugins/Tallisk/tests/TalliskTest.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

class DefaultRepliesEditorTest : public TalliskTest {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because the editor is built on the store it provides.
        TalliskTest::SetUp();
        editor = std::make_shared<QYBSDefaultRepliesViewController>(store);
    }
    void TearDown() override
    {
        // Released before the base fixture tears down what the editor was built on.
        editor.reset();
        TalliskTest::TearDown();
    }

    // Row 0 is the group, so slot 3 is found at position 4.
    SpecifierPtr slotRow(size_t slot) { return editor->specifiers().at(slot + 1); }

    std::shared_ptr<QYBSDefaultRepliesViewController> editor;
};

TEST_F(DefaultRepliesEditorTest, OneGroupAndSixTextRowsOverTheDefaults)
{
    auto rows = editor->specifiers();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0]->cellType(), CellType::Group);
    const char* defaults[] = { "Hello", "What's up?", "OK", "Thank you", "Can't talk now", "On my way" };
    for (size_t slot = 0; slot < 6; ++slot) {
        SCOPED_TRACE(slot);
        auto& row = rows[slot + 1];
        EXPECT_EQ(row->cellType(), CellType::EditText);
        EXPECT_EQ(row->name(), "");
        EXPECT_EQ(row->property(SpecifierKey::kPlaceholder), Value(std::string(defaults[slot])));
        EXPECT_EQ(QYBSDefaultRepliesViewController::customReplyIndexOfSpecifier(*row), slot);
        // The row's value stays empty while its placeholder names the default, so a default is
        // never mistaken for a text of the user's own.
        EXPECT_EQ(row->performGetter(), Value(std::string())) << "nothing stored shows the placeholder";
    }
    // The lists hold pointers, so equality here means the very same row objects and not merely
    // equal contents.
    EXPECT_EQ(editor->specifiers(), rows) << "built once";
}

TEST_F(DefaultRepliesEditorTest, TypedTextIsStoredBlanksAreRefusedAndAClearedFieldGoesBackToTheDefault)
{
    // "shown" is expected both from the row's getter and from the store, so a refused text must
    // leave no trace in either.
    struct Case {
        const char* name;
        const char* typed;
        const char* shown;
        bool pushed;
    };
    // Each step starts from "Before" in slot 3.
    const Case cases[] = {
        { "new text", "After", "After", true },
        { "spaces", "   ", "Before", false },
        { "line ends", "\n\t ", "Before", false },
        { "cleared field", "", "", true },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // This write pushes as well, so the log is cleared after it and before the row's setter
        // runs.
        store->setCustomReply("Before", 3);
        WatchPrefsSync::clearPushLog();
        auto row = slotRow(3);
        row->performSetter(Value(std::string(entry.typed)));
        EXPECT_EQ(row->performGetter(), Value(std::string(entry.shown)));
        EXPECT_EQ(store->customReplies()[3], entry.shown);
        auto pushes = WatchPrefsSync::pushLog();
        EXPECT_EQ(pushes.size(), entry.pushed ? 1u : 0u);
        // The size check above is not fatal, so an empty log must not be indexed here.
        if (!pushes.empty()) {
            EXPECT_EQ(pushes[0].keys, (std::set<std::string> { "QYVeskCannedRepliesArray" }));
        }
    }
    // Relies on the order of the cases: the last one leaves slot 3 empty.
    EXPECT_EQ(store->cannedRepliesForLanguage("en")[3], "Thank you") << "the cleared slot is the default again";
}

TEST_F(DefaultRepliesEditorTest, ShownFieldsAlwaysOfferTheirClearButtonAndShowTheStoredText)
{
    store->setCustomReply("Running late", 1);
    // The text fields belong to table cells, so the editor has to be on screen before they can be
    // examined.
    show(editor);
    auto table = editor->table();
    ASSERT_TRUE(table);
    for (long slot = 0; slot < 6; ++slot) {
        SCOPED_TRACE(slot);
        // Index paths count rows within the group, so the slot is the row number here, without the
        // offset of one that slotRow needs.
        auto cell = std::dynamic_pointer_cast<ListTableCell>(table->cellForRowAtIndexPath(IndexPath { 0, slot }));
        ASSERT_TRUE(cell);
        auto field = cell->textField();
        ASSERT_TRUE(field);
        EXPECT_EQ(field->clearButtonMode(), TextFieldViewMode::Always);
        // Only slot 1 was stored; the other fields hold no text even though their placeholders
        // show the defaults.
        EXPECT_EQ(field->text(), slot == 1 ? "Running late" : "");
    }
}

}
