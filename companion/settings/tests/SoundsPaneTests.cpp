/*
 * Tests the sounds pane against a simulated watch, in both directions. Script lines change the
 * watch, and after a short settling time the pane's glyphs, sliders and mute row are read; in
 * return, the pane's setters are called and the watch's values are checked. What a script line
 * sets stays in force for the rest of the test, so later steps build on earlier ones.
 */
#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVSoundsController.h"
#include "platform/alerts/AlertToneCatalog.h"
#include "platform/watch/SimulatedWatchScript.h"

using namespace vyra;

namespace {

class SoundsPaneTest : public vyra::testing::PairedPaneTest<BRVSoundsController> {
protected:
    void open()
    {
        pane = BRVSoundsController::create();
        showPage(pane);
    }
    SpecifierPtr row(const char* identifier) { return pane->specifierForID(identifier); }
    void watchSays(const std::string& line)
    {
        // A rejected line fails the test but returns only from this helper, so the caller still
        // runs on.
        ASSERT_TRUE(SimulatedWatchScript::execute("watch " + line).ok()) << line;
        driver->settle(0.1);
    }
};

TEST_F(SoundsPaneTest, TheLeftGlyphsLightUpOnlyAboveTheirThresholds)
{
    struct Case {
        const char* name;
        const char* line;
        bool volumeLit;
        bool hapticLit;
    };
    // The cases share one pane and run in order. Volume stays at 0.0636 after the second, which is
    // why its glyph is lit in the haptic cases too. Both limits are exclusive: 0.0635 and 0.001
    // stay dark.
    const Case cases[] = {
        { "volume exactly at the threshold", "volume 0.0635", false, true },
        { "volume just above", "volume 0.0636", true, true },
        { "haptics at zero", "haptic 0", true, false },
        { "haptics exactly at the threshold", "haptic 0.001", true, false },
        { "haptics just above", "haptic 0.0011", true, true },
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        watchSays(c.line);
        EXPECT_EQ(pane->isVolumeGlyphHighlighted(), c.volumeLit);
        EXPECT_EQ(pane->isHapticGlyphHighlighted(), c.hapticLit);
    }
    // Volume is still 0.0636, above its threshold, so only the lost control can darken the glyph.
    watchSays("volume-control off");
    EXPECT_FALSE(pane->isVolumeGlyphHighlighted()) << "no control, no highlight";
    EXPECT_FALSE(row(BRVSoundsController::kAudioSliderID)->enabled());
}

TEST_F(SoundsPaneTest, TheVolumeSliderStartsDisabledAndFollowsTheAvailability)
{
    pane = BRVSoundsController::create();
    // Loading the rows without showing the page lets the slider be seen before any report has
    // arrived.
    auto rows = pane->loadedSpecifiers();
    EXPECT_FALSE(row(BRVSoundsController::kAudioSliderID)->enabled()) << "disabled until the watch reports";
    showPage(pane);
    EXPECT_TRUE(row(BRVSoundsController::kAudioSliderID)->enabled());
}

TEST_F(SoundsPaneTest, WithoutVolumeControlNothingIsSentAndTheSlidersShowTheWatchsValues)
{
    open();
    watchSays("volume 0.4");
    watchSays("haptic 0.3");
    watchSays("volume-control off");
    pane->setAudioVolumeSpecifier(Value(0.9), *row(BRVSoundsController::kAudioSliderID));
    // Zero would darken the haptic glyph if the pane went by the move, so the glyph check below
    // can tell the two apart.
    pane->setHapticIntensitySpecifier(Value(0.0), *row(BRVSoundsController::kHapticSliderID));
    EXPECT_FLOAT_EQ(watch->volume().volume(), 0.4f);
    EXPECT_FLOAT_EQ(watch->volume().hapticIntensity(), 0.3f);
    // The expected value is a float widened to double, about 0.400000006. A plain 0.4 would differ
    // by too much for this comparison.
    EXPECT_DOUBLE_EQ(pane->valueForSpecifier(row(BRVSoundsController::kAudioSliderID)).toReal(), 0.4f);
    EXPECT_DOUBLE_EQ(pane->valueForSpecifier(row(BRVSoundsController::kHapticSliderID)).toReal(), 0.3f);
    EXPECT_TRUE(pane->isHapticGlyphHighlighted()) << "the haptic glyph shows the watch's strength, not the move";

    watchSays("volume-control on");
    // The same move as before now reaches the watch, so the missing control was what held it back.
    pane->setAudioVolumeSpecifier(Value(0.9), *row(BRVSoundsController::kAudioSliderID));
    EXPECT_FLOAT_EQ(watch->volume().volume(), 0.9f);
}

TEST_F(SoundsPaneTest, MuteChangesOnTheWatchShowWhileThePaneIsVisible)
{
    open();
    auto mute = row(BRVSoundsController::kAudioMuteSwitchID);
    watchSays("mute on");
    EXPECT_EQ(pane->valueForSpecifier(mute), Value(true));
    EXPECT_EQ(mute->value(), Value(true));
    pane->viewWillDisappear(false);
    watchSays("mute off");
    EXPECT_EQ(mute->value(), Value(true)) << "no callbacks once the pane stopped observing";
    // The watch was unmuted just before, so finding it muted shows that the setter still sends
    // after the pane has disappeared.
    pane->setAudioMutedSpecifier(Value(true), *mute);
    EXPECT_TRUE(watch->volume().systemMuted());
}

TEST_F(SoundsPaneTest, ProminentHapticsIsTheToneCatalogsFlag)
{
    open();
    auto rows = pane->loadedSpecifiers();
    auto prominent = pane->specifierForID("prominent_haptic_switch");
    ASSERT_TRUE(prominent);
    EXPECT_EQ(pane->valueForSpecifier(prominent), Value(false));
    pane->setProminentHapticsEnabledSpecifier(Value(true), *prominent);
    EXPECT_TRUE(AlertToneCatalog::watchPrefersSalientToneAndVibration());
}

}
