/*
 * Drives an open display pane on a paired simulated watch and compares three things: what the pane
 * shows, what is stored in the watch's preference domains, and which keys were pushed to the
 * watch. Writes go in through the pane's setters, while outside changes are stored separately and
 * then announced by a notification or made by a watch script. The push log is cleared once the
 * pane is open, so a test counts just the pushes that it caused itself. Work is queued, so the
 * environment or the driver has to run before a result is read.
 */
#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVDisplayAndBrightnessController.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ContentSizeCategory.h"
#include "platform/ui/Image.h"
#include "platform/watch/SimulatedWatchScript.h"

using namespace vyra;

namespace {

using Pane = BRVDisplayAndBrightnessController;

class DisplayAndBrightnessPaneTest : public vyra::testing::SettingsHostTest {
protected:
    void SetUp() override
    {
        SettingsHostTest::SetUp();
        pairWatch();
        pane = std::make_shared<Pane>();
        showPage(pane);
        // Work queued by opening the pane finishes before the log is cleared; otherwise its pushes
        // could be counted against the test.
        environment.runUntilIdle();
        WatchPrefsSync::clearPushLog();
    }
    void TearDown() override
    {
        pane.reset();
        SettingsHostTest::TearDown();
    }
    // Uses an accessor of its own instead of asking the pane, so a test can tell a stored value
    // from one that is merely displayed. The result is null when the key is absent.
    Value stored(const char* domain, const char* key)
    {
        auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(domain);
        (void)accessor->synchronize();
        return accessor->objectForKey(key);
    }
    // Returns void because the fatal ASSERT macros require it. They leave only this helper, so the
    // calling test carries on after a failure here.
    void store(const char* domain, const char* key, const Value& value)
    {
        auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(domain);
        ASSERT_TRUE(accessor->setObjectForKey(value, key).ok());
        ASSERT_TRUE(accessor->synchronize().ok());
    }
    SpecifierPtr row(const char* id)
    {
        // A missing row is reported with its ID, but the null pointer is still returned, since a
        // function with a result cannot use ASSERT.
        auto found = pane->specifierForID(id);
        EXPECT_TRUE(found) << id;
        return found;
    }
    std::string text(const std::string& key) { return pane->localizedString(key, "DisplayAndBrightness"); }

    std::shared_ptr<Pane> pane;
};

TEST_F(DisplayAndBrightnessPaneTest, TheStoredCategoryGivesTheSliderIndex)
{
    using namespace ContentSizeCategoryName;
    struct Case {
        const char* name;
        Value stored;
        int64_t index;
    };
    // The slider has six stops, 0 to 5, and medium is not one of them: small is 1 and large is 2.
    // Medium and values that are not category names fall back to 1, the same as an absent key.
    const Case cases[] = {
        { "nothing stored is small", Value(), 1 },
        { "extra small", Value(kExtraSmall), 0 },
        { "large follows small", Value(kLarge), 2 },
        { "the largest", Value(kExtraExtraExtraLarge), 5 },
        { "medium, set on the watch, shows as small", Value(kMedium), 1 },
        { "not a name shows as small", Value(int64_t(3)), 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null value stands for no entry, so the key is removed instead of being written as
        // null.
        if (c.stored.isNull()) {
            auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(Pane::kTextSizeDomain);
            (void)accessor->removeObjectForKey(Pane::kTextSizeKey);
            (void)accessor->synchronize();
        } else {
            store(Pane::kTextSizeDomain, Pane::kTextSizeKey, c.stored);
        }
        EXPECT_EQ(pane->valueForSpecifier(row(Pane::kTextSizeRowID)).toInteger(), c.index);
    }
    EXPECT_TRUE(WatchPrefsSync::pushLog().empty()) << "showing a category writes nothing";
    // Relies on the integer 3 being the last row of the table. Showing it as small must not
    // replace it with the name for small.
    EXPECT_EQ(stored(Pane::kTextSizeDomain, Pane::kTextSizeKey), Value(int64_t(3))) << "left as the watch wrote it";
}

TEST_F(DisplayAndBrightnessPaneTest, EachTextSizeWriteStoresOneOfTheSixAndPushesTheOneKey)
{
    using namespace ContentSizeCategoryName;
    struct Case {
        const char* name;
        Value slider;
        const char* category;
    };
    // The position is cut to an integer and then kept within 0 to 5: 3.7 gives 3, extra large,
    // where rounding would give 4; 9 gives 5 and -3.0 gives 0.
    const Case cases[] = {
        { "index 2 is large: medium cannot be chosen", Value(2.0), kLarge },
        { "index 0", Value(int64_t(0)), kExtraSmall },
        { "past the end is clamped", Value(int64_t(9)), kExtraExtraExtraLarge },
        { "below the start is clamped", Value(-3.0), kExtraSmall },
        { "between stops takes the integer", Value(3.7), kExtraLarge },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so the count of one below belongs to this write alone.
        WatchPrefsSync::clearPushLog();
        pane->setValueForSpecifier(c.slider, row(Pane::kTextSizeRowID));
        EXPECT_EQ(stored(Pane::kTextSizeDomain, Pane::kTextSizeKey), Value(c.category));
        auto pushes = WatchPrefsSync::pushLog();
        // Fatal, because the lines below index the first push and an empty log would be read out
        // of bounds.
        ASSERT_EQ(pushes.size(), 1u);
        EXPECT_EQ(pushes[0].domain, Pane::kTextSizeDomain);
        EXPECT_EQ(pushes[0].keys, std::set<std::string> { Pane::kTextSizeKey });
    }
}

// Turning bold text on first raises an alert, and nothing is stored until the user continues. Both
// answers are tried in one test, so the second half also shows that a cancelled attempt does not
// stop a new one.
TEST_F(DisplayAndBrightnessPaneTest, BoldTextCancelWritesNothingAndContinuePushesTheOneKey)
{
    pane->setValueForSpecifier(Value(true), row(Pane::kBoldTextRowID));
    driver->settle();
    ASSERT_TRUE(driver->currentAlert());
    EXPECT_EQ(driver->currentAlert()->title(), text("BOLD_TEXT_ALERT_RESTART_TITLE"));
    ASSERT_TRUE(driver->chooseAlertAction(text("CANCEL")).ok());
    driver->settle();
    // Null is stricter than false: cancelling must not create the key at all.
    EXPECT_TRUE(stored(Pane::kAccessibilityDomain, Pane::kBoldTextKey).isNull());
    EXPECT_TRUE(WatchPrefsSync::pushLog().empty());
    EXPECT_EQ(pane->valueForSpecifier(row(Pane::kBoldTextRowID)), Value(false));

    pane->setValueForSpecifier(Value(true), row(Pane::kBoldTextRowID));
    driver->settle();
    ASSERT_TRUE(driver->chooseAlertAction(text("CONTINUE")).ok());
    driver->settle();
    EXPECT_EQ(stored(Pane::kAccessibilityDomain, Pane::kBoldTextKey), Value(true));
    auto pushes = WatchPrefsSync::pushLog();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].domain, Pane::kAccessibilityDomain);
    EXPECT_EQ(pushes[0].keys, std::set<std::string> { Pane::kBoldTextKey });
}

TEST_F(DisplayAndBrightnessPaneTest, EventsFromElsewhereReloadWhatTheyName)
{
    // Keeps the current row list. An equal list later means that the rows stayed, and a different
    // one means that they were rebuilt.
    auto before = pane->cachedSpecifiers();
    store(Pane::kAccessibilityDomain, Pane::kBoldTextKey, Value(true));
    // The value is stored before the event is posted, so the reload it triggers finds the new
    // value.
    ASSERT_TRUE(CrossProcessNotify::post(Pane::kAccessibilityDefaultsChangedNotification).ok());
    environment.runUntilIdle();
    EXPECT_EQ(pane->cachedSpecifiers(), before) << "the bold-text event reloads only its row";
    EXPECT_EQ(pane->valueForSpecifier(row(Pane::kBoldTextRowID)), Value(true));

    ASSERT_TRUE(CrossProcessNotify::post(Pane::kContentSizeChangedNotification).ok());
    environment.runUntilIdle();
    EXPECT_NE(pane->cachedSpecifiers(), before) << "the text-size event rebuilds the rows";
    // The pane keeps its own reference to the brightness row, which must point to the new row
    // after a rebuild and not to the discarded one.
    EXPECT_EQ(pane->brightnessSlider(), pane->specifierForID(Pane::kBrightnessRowID));
}

TEST_F(DisplayAndBrightnessPaneTest, TheSlidersCarryTheirEndImagesAndTheBrightnessIsOurs)
{
    auto brightness = row(Pane::kBrightnessRowID);
    EXPECT_TRUE(brightness->objectProperty<Image>("leftImage"));
    EXPECT_TRUE(brightness->objectProperty<Image>("rightImage"));
    auto textSize = row(Pane::kTextSizeRowID);
    auto small = textSize->objectProperty<Image>("leftImage");
    auto large = textSize->objectProperty<Image>("rightImage");
    // Both images must exist before their sizes are read. The right one has to be wider, as it
    // marks the large end of the slider.
    ASSERT_TRUE(small && large);
    EXPECT_GE(small->size().height, 20);
    EXPECT_GT(large->size().width, small->size().width);

    // Nothing has been stored yet, so the getter supplies the default; the write that follows
    // stores 0.8 and pushes the brightness key alone.
    EXPECT_DOUBLE_EQ(pane->valueForSpecifier(brightness).toReal(), Pane::kDefaultBrightness);
    pane->setValueForSpecifier(Value(0.8), brightness);
    EXPECT_DOUBLE_EQ(stored(Pane::kBrightnessDomain, Pane::kBrightnessKey).toReal(), 0.8);
    auto pushes = WatchPrefsSync::pushLog();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].keys, std::set<std::string> { Pane::kBrightnessKey });
}

}

namespace {

// Unlike the event test above, this one posts no notification itself: running the watch command
// must be enough to update the open pane.
TEST_F(DisplayAndBrightnessPaneTest, ChangesOnTheWatchShowInTheOpenPane)
{
    auto bold
        = SimulatedWatchScript::execute("watch set-pref com.quelm.Accessibility EnhancedTextLegibilityEnabled on");
    ASSERT_TRUE(bold.ok()) << bold.error().description();
    environment.runUntilIdle();
    EXPECT_EQ(pane->valueForSpecifier(row(Pane::kBoldTextRowID)), Value(true));

    auto size = SimulatedWatchScript::execute(
        std::string("watch set-pref com.quelm.Framble PreferredContentSizeCategoryName ")
        + ContentSizeCategoryName::kExtraLarge);
    ASSERT_TRUE(size.ok()) << size.error().description();
    environment.runUntilIdle();
    // Extra large is the fourth stop, counted from 0.
    EXPECT_EQ(pane->valueForSpecifier(row(Pane::kTextSizeRowID)).toInteger(), 3);
    // A change that came from the watch must not be pushed back to it.
    EXPECT_TRUE(WatchPrefsSync::pushLog().empty());
}

}
