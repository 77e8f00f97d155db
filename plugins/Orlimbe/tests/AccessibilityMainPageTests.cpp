/*
 * Drives the accessibility main page through its own rows and compares what the page shows, what
 * the preference store holds and which keys were pushed to the watch. The fixture opens the page
 * and then empties the push log, so a test starts with no recorded pushes. Writes go in through
 * the page's setters or straight into the store; after a direct write the page needs a reload or
 * the defaults-changed notification before its rows are read. The push log outlives a single
 * write, so loops over several writes clear it in each round.
 */
#include "OrlimbeTestSupport.h"

#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Slider.h"
#include "plugins/Orlimbe/AXBridgeShared.h"
#include "plugins/Orlimbe/AccessibilityBridgeSettingsController.h"

#include <cmath>

using namespace vyra;

namespace {

constexpr const char* kDomain = "com.quelm.Accessibility";

class AccessibilityMainPageTest : public orlimbe::testing::OrlimbeTest {
protected:
    // The base SetUp uses fatal assertions, which leave only that function, so the failure flag
    // has to be checked here before a page is opened on a half-built environment. The push log is
    // cleared last, so that pushes made while opening the page don't count in a test.
    void SetUp() override
    {
        OrlimbeTest::SetUp();
        if (HasFatalFailure())
            return;
        page = openPage<AccessibilityBridgeSettingsController>("AccessibilityBridgeSettingsController");
        ASSERT_TRUE(page);
        WatchPrefsSync::clearPushLog();
    }
    void TearDown() override
    {
        // Let go of the page while the base fixture's environment still exists; the base teardown
        // comes after.
        page.reset();
        OrlimbeTest::TearDown();
    }
    // Uses EXPECT because a fatal assertion can't be used in a function that returns a value. An
    // unknown id is recorded as a failure and comes back as null.
    SpecifierPtr row(const std::string& id)
    {
        auto found = page->specifierForID(id);
        EXPECT_TRUE(found) << id;
        return found;
    }
    // Asks the page for the row's value instead of reading the store, so the page's own defaults
    // and conversions are part of what is tested.
    Value shown(const std::string& id) { return page->valueForSpecifier(row(id)); }
    std::string text(const std::string& key, const std::string& table = "Orlimbe")
    {
        return settingsLocString(key, table);
    }
    std::shared_ptr<AccessibilityBridgeSettingsController> page;
};

TEST_F(AccessibilityMainPageTest, AFreshWatchShowsEverythingOffTheBalanceCentredAndNoShortcut)
{
    // These rows give a localized ON or OFF text, while the switch rows in the next loop give a
    // plain boolean, so the two groups are compared differently.
    for (const char* id : { "SENDRIK", "ZOOM", "ReduceTransparency", "ReduceMotion" }) {
        SCOPED_TRACE(id);
        EXPECT_EQ(shown(id).toString(), text("OFF"));
    }
    for (const char* id : { "OnOffLabels", "Grayscale", "BoldTextEnabled", "MonoAudio" }) {
        SCOPED_TRACE(id);
        EXPECT_EQ(shown(id), Value(false));
    }
    // The slider runs from 0 to 1, so 0.5 is its centre and stands for a stored balance of 0.
    EXPECT_DOUBLE_EQ(shown("LeftRightBalance").toReal(), 0.5);
    EXPECT_EQ(shown("TripleClick").toString(), text("TRIPLE_CLICK_OFF", "TripleClickSettings"));
    ASSERT_TRUE(page->leftRightSlider()) << "the balance row's cell hands over its slider";
    EXPECT_EQ(page->leftRightSlider()->className(), "AXTickMarkSlider");
    EXPECT_EQ(page->leftRightSlider()->minimumTrackTintColor(), Color::rgb255(167, 167, 167))
        << "the balance is grey on both sides once shown";
    EXPECT_TRUE(driver->isShowing(text("ACCESSIBILITY")));
}

TEST_F(AccessibilityMainPageTest, EachSwitchWritesAndPushesExactlyItsKey)
{
    struct Case {
        const char* row;
        const char* key;
    };
    const Case cases[] = {
        { "OnOffLabels", "IncreaseButtonLegibilityEnabled" },
        { "Grayscale", "GrayscaleDisplay" },
        { "MonoAudio", "MonoAudioEnabled" },
    };
    // The log is cleared for each row, so the expected list is one push holding one key. A second
    // push, or another key in the same push, would fail the comparison.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        WatchPrefsSync::clearPushLog();
        page->setValueForSpecifier(Value(true), row(c.row));
        EXPECT_EQ(stored(kDomain, c.key), Value(true));
        EXPECT_EQ(pushedKeys(kDomain), (std::vector<std::set<std::string>> { { c.key } }));
        EXPECT_EQ(shown(c.row), Value(true));
    }
    WatchPrefsSync::clearPushLog();
    // These two setters are called directly with a blank specifier, so they must not depend on the
    // row they are given. The two writes have to arrive as two separate pushes in call order, not
    // as one push with both keys.
    Specifier unused;
    page->setZoomEnabledSpecifier(Value(true), unused);
    page->setReduceMotionEnabledSpecifier(Value(true), unused);
    EXPECT_EQ(
        pushedKeys(kDomain), (std::vector<std::set<std::string>> { { "KwellinEnabled" }, { "ReduceMotionEnabled" } }));
    EXPECT_EQ(shown("ZOOM").toString(), text("ON"));
}

TEST_F(AccessibilityMainPageTest, BalanceWritesFollowTheLogarithmicScaleAndSnapToTheCentreUntracked)
{
    struct Case {
        const char* name;
        double position;
        bool tracking;
        double balance;
        double sliderAfter;
    };
    // The balance is log10(1 + 99 * d) / 2, where d is the distance from the centre scaled to
    // 0..1, and the left side is negative. For 0.75, d is 0.5, which gives log10(50.5) / 2, about
    // 0.85. For 0.52, d is 0.04, which gives log10(4.96) / 2, about 0.35, but only while a finger
    // holds the slider; untracked, the same position becomes balance 0 and the slider jumps to
    // 0.5.
    const Case cases[] = {
        { "near the centre, untracked, snaps", 0.52, false, 0.0, 0.5 },
        { "near the centre while tracked keeps", 0.52, true, std::log10(4.96) / 2, 0.52 },
        { "all right", 1.0, false, 1.0, 1.0 },
        { "three quarters", 0.75, false, std::log10(50.5) / 2, 0.75 },
        { "left side is negative", 0.25, false, -std::log10(50.5) / 2, 0.25 },
    };
    auto slider = page->leftRightSlider();
    ASSERT_TRUE(slider);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A touch that has begun puts the slider into its tracking state. The point is half way
        // along the slider, converted to window coordinates because a touch is located in its
        // window.
        if (c.tracking) {
            Touch touch;
            touch.locationInWindow = slider->convertPointToView(Point { slider->bounds().width() / 2, 1 }, nullptr);
            slider->touchesBegan({ touch });
        }
        // Set after the touch began, so the position under test stands whatever the touch did to
        // the value. The slider is set as well as the row because the snap is checked on the
        // slider itself.
        slider->setValue(c.position);
        WatchPrefsSync::clearPushLog();
        page->setValueForSpecifier(Value(c.position), row("LeftRightBalance"));
        if (c.tracking)
            slider->touchesCancelled({});
        EXPECT_NEAR(stored(kDomain, "LeftRightBalance").toReal(), c.balance, 1e-6);
        EXPECT_NEAR(slider->value(), c.sliderAfter, 1e-9);
        EXPECT_EQ(pushedKeys(kDomain), (std::vector<std::set<std::string>> { { "LeftRightBalance" } }));
    }
}

TEST_F(AccessibilityMainPageTest, StoredBalancesPlaceTheSlider)
{
    struct Case {
        const char* name;
        Value stored;
        double position;
    };
    // This is the inverse of the write scale: the distance from the centre is (10^(2b) - 1) / 198
    // for a balance b. For 0.5 that is (10 - 1) / 198, about 0.045, so the slider stands at about
    // 0.545. A string in place of a number is read as balance 0.
    const Case cases[] = {
        { "half right", Value(0.5), 0.5 + 9.0 / 198 },
        { "all left", Value(-1.0), 0.0 },
        { "all right", Value(1.0), 1.0 },
        { "not a number counts as centre", Value("left"), 0.5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(kDomain, "LeftRightBalance", c.stored);
        // The value was stored behind the page's back, so the page is reloaded before its row is
        // asked.
        page->reload();
        EXPECT_NEAR(shown("LeftRightBalance").toReal(), c.position, 1e-6);
    }
}

TEST_F(AccessibilityMainPageTest, TheShortcutTextFollowsTheFirstStoredOption)
{
    struct Case {
        const char* name;
        Value stored;
        const char* key;
    };
    // The option is read only from an array: 4 inside an array means zoom, while a bare 4 counts
    // as off, just like an empty array.
    const Case cases[] = {
        { "zoom", Value(Array { Value(int64_t(4)) }), "TRIPLE_CLICK_ZOOM_LONG" },
        { "screen reader", Value(Array { Value(int64_t(1)) }), "TRIPLE_CLICK_SENDRIK_LONG" },
        { "off", Value(Array { Value(int64_t(0)) }), "TRIPLE_CLICK_OFF" },
        { "a number instead of an array", Value(int64_t(4)), "TRIPLE_CLICK_OFF" },
        { "empty", Value(Array {}), "TRIPLE_CLICK_OFF" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(kDomain, "TripleClickOptions", c.stored);
        page->reload();
        EXPECT_EQ(shown("TripleClick").toString(), text(c.key, "TripleClickSettings"));
    }
}

TEST_F(AccessibilityMainPageTest, BoldTextCancelWritesNothingAndContinuePushesTheOneKey)
{
    // Setting this switch only raises the question; the value is written once the user continues.
    // The page must settle before the alert can be found.
    page->setValueForSpecifier(Value(true), row("BoldTextEnabled"));
    driver->settle();
    ASSERT_TRUE(driver->currentAlert());
    EXPECT_EQ(driver->currentAlert()->title(), text("BoldTextRestartTitle"));
    EXPECT_EQ(driver->currentAlert()->preferredStyle(), AlertControllerStyle::ActionSheet) << "a phone";
    ASSERT_TRUE(driver->chooseAlertAction(text("CANCEL")).ok());
    driver->settle();
    // The key must still be null, not false: cancelling leaves the preference unset. The log is
    // also still empty from SetUp, which the single push expected at the end relies on.
    EXPECT_TRUE(stored(kDomain, "EnhancedTextLegibilityEnabled").isNull());
    EXPECT_TRUE(WatchPrefsSync::pushLog().empty());
    EXPECT_EQ(shown("BoldTextEnabled"), Value(false));

    page->setValueForSpecifier(Value(true), row("BoldTextEnabled"));
    driver->settle();
    ASSERT_TRUE(driver->chooseAlertAction(text("CONTINUE")).ok());
    driver->settle();
    EXPECT_EQ(stored(kDomain, "EnhancedTextLegibilityEnabled"), Value(true));
    EXPECT_EQ(pushedKeys(kDomain), (std::vector<std::set<std::string>> { { "EnhancedTextLegibilityEnabled" } }));
}

TEST_F(AccessibilityMainPageTest, TheWatchsDefaultsChangedEventShowsItsNewValues)
{
    // The value has to be in the store before the notification is posted, since the page reads it
    // again on receipt. The queues are then run to deliver the notification, and the driver
    // settles so the new text is on screen as well as in the getter.
    store(kDomain, "SendrikTouchEnabled", Value(true));
    ASSERT_TRUE(CrossProcessNotify::post(AXBridge::kDefaultsChangedNotification).ok());
    environment.runUntilIdle();
    driver->settle();
    EXPECT_EQ(shown("SENDRIK").toString(), text("ON"));
    EXPECT_TRUE(driver->isShowing(text("ON")));
}

}
