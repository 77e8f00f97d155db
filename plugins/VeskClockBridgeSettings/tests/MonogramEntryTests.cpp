// The monogram page on a paired watch: entries cut to four letters and upper-cased, emoji kept out, and a
// refused entry replaced in the field by the stored monogram.
#include "plugins/VeskClockBridgeSettings/VCBSEntryText.h"
#include "plugins/VeskClockBridgeSettings/VCBSMonogramEntryViewController.h"

#include "platform/foundation/LocaleServices.h"
#include "platform/ui/TableView.h"
#include "platform/watch/WatchFaceSettings.h"
#include "plugins/testing/PlugInPaneTest.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Shows the page as a directly made object, with no bundle installed, and drives its text field as
// a user would.
class MonogramEntryTest : public vyra::testing::PlugInPaneTest {
protected:
    void SetUp() override
    {
        PlugInPaneTest::SetUp();
        // A fixed locale keeps upper-casing from varying with the machine the tests run on. The
        // setting outlives the page, so TearDown puts the default back for later tests.
        LocaleServices::setCurrentLocaleIdentifier("en_US");
        page = std::make_shared<VCBSMonogramEntryViewController>();
        show(page);
    }
    void TearDown() override
    {
        page.reset();
        LocaleServices::resetToDefaults();
        PlugInPaneTest::TearDown();
    }

    // Types `text` into the field and ends editing the way the keyboard's return does.
    void enter(const std::string& text)
    {
        auto field = page->monogramEntry();
        ASSERT_TRUE(field);
        // The field must be editing first, since it is the end of editing that makes the page
        // check and store the entry.
        ASSERT_TRUE(field->becomeFirstResponder());
        field->setText(text);
        ASSERT_TRUE(field->resignFirstResponder());
    }

    std::shared_ptr<VCBSMonogramEntryViewController> page;
};

// The entry is cut to four letters before it is upper-cased, and its length counts again
// afterwards: "abcde" becomes "abcd" and then "ABCD", while three sharp s letters pass the cut,
// grow to "SSSSSS" and are refused. The emoji case sets the text in one go, so the end of editing
// must refuse it too.
TEST_F(MonogramEntryTest, EntriesAreNormalisedAndRefusedOnesShowTheStoredMonogram)
{
    struct Case {
        const char* name;
        const char* typed;
        // The monogram expected afterwards; "XY" marks a refused entry, as no accepted entry in
        // the table yields it.
        const char* stored;
    };
    // Each case starts from the stored monogram "XY".
    const Case cases[] = {
        { "two letters", "ab", "AB" },
        { "five letters keep four", "abcde", "ABCD" },
        { "accented", "\xC3\xA9l", "\xC3\x89L" },
        { "grown past four by upper-casing", "\xC3\x9F\xC3\x9F\xC3\x9F", "XY" },
        { "cleared field", "", "XY" },
        { "emoji", "A\xF0\x9F\x98\x80", "XY" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ASSERT_TRUE(WatchFaceSettings::shared().setCustomMonogram("XY").ok());
        enter(entry.typed);
        EXPECT_EQ(WatchFaceSettings::shared().customMonogram(), entry.stored);
        EXPECT_EQ(page->monogramEntry()->text(), entry.stored) << "the field shows what is stored";
    }
}

TEST_F(MonogramEntryTest, TheFieldRefusesEmojiAndAlwaysOffersItsClearButton)
{
    auto field = page->monogramEntry();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->clearButtonMode(), TextFieldViewMode::Always);
    // Calls the field's delegate method directly with an empty range, which stands for an
    // insertion at the start.
    EXPECT_TRUE(page->textFieldShouldChangeCharactersInRangeReplacementString(*field, {}, "Q"));
    EXPECT_FALSE(page->textFieldShouldChangeCharactersInRangeReplacementString(*field, {}, "\xF0\x9F\x98\x80"));
}

TEST_F(MonogramEntryTest, StoringPushesTheMonogramOnce)
{
    WatchPrefsSync::clearPushLog();
    enter("ab");
    auto pushes = WatchPrefsSync::pushLog();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].keys, (std::set<std::string> { WatchFaceSettings::kCustomMonogramKey }));
}

TEST_F(MonogramEntryTest, ReturnEndsEditingSoOnlyTheNormalisedEntryIsStored)
{
    auto field = page->monogramEntry();
    ASSERT_TRUE(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    WatchPrefsSync::clearPushLog();
    // The line break plays the return key. A single push in the log then shows that typing the
    // letters stored nothing on the way.
    ASSERT_TRUE(driver->type("ab\n").ok());
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(WatchFaceSettings::shared().customMonogram(), "AB") << "never the typed \"ab\"";
    EXPECT_EQ(WatchPrefsSync::pushLog().size(), 1u);
}

// One to three letters are valid. The last entry has only two characters, so it is the emoji and
// not the length that rules it out.
TEST(CityAbbreviationTextTest, ValidityTable)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[]
        = { { "", false }, { "P", true }, { "PAR", true }, { "PARI", false }, { "P\xF0\x9F\x98\x80", false } };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(VCBSEntryText::isValidCityAbbreviation(entry.text), entry.valid);
    }
}

}
