/*
 * Tests the wrist selection view by itself: the mode changes it accepts, the subviews it fades,
 * the calls it makes to its delegate and host, and the frame and file name of its video. A test
 * makes a view, moves it through modes and then reads alphas, the delegate's records and the
 * host's lists. After setMode() the clock is advanced before alphas are read, while an unanimated
 * setModeAnimated() is checked at once. The views of one test share one host and one delegate, so
 * their records add up.
 */
#include "SetupFlowTestSupport.h"

#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "companion/setup/flow/BRVWatchView.h"
#include "companion/setup/pages/wrist/BRVPindleWristSelectionView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Keeps the wrist picks in order and counts the other calls, except returnToRestoreChoice(), which
// leaves no trace. Because picks is a list, a test can tell no pick at all from a pick of the
// right arm.
class RecordingWristDelegate : public BRVPindleWristSelectionViewDelegate {
public:
    void donePickedLeftArm(bool left) override { picks.push_back(left); }
    void selectedRestoreChoice() override { ++restoreChoices; }
    void returnToRestoreChoice() override { }
    void proceedToRestore() override { ++restores; }
    void selectedUpdateChoice() override { ++updates; }
    std::vector<bool> picks;
    int restoreChoices = 0;
    int restores = 0;
    int updates = 0;
};

class WristSelectionViewTest : public ::testing::Test {
protected:
    std::shared_ptr<BRVPindleWristSelectionView> makeView()
    {
        auto view = BRVPindleWristSelectionView::create(Screen::mainScreen().bounds(), host);
        view->setDelegate(delegate);
        return view;
    }
    // Members are destroyed in reverse order, so the task environment, declared first, outlives
    // the root, the host and the delegate.
    vyra::testing::TaskEnvironment env;
    vyra::testing::ScopedRoot root;
    std::shared_ptr<vyra::testing::TestSetupFlowHost> host = std::make_shared<vyra::testing::TestSetupFlowHost>();
    std::shared_ptr<RecordingWristDelegate> delegate = std::make_shared<RecordingWristDelegate>();
};

TEST_F(WristSelectionViewTest, TheTransitionTableRefusesWhatItDoesNotShow)
{
    using M = BRVWristSelectionMode;
    // path lists the modes to walk through before the change under test; an empty path leaves the
    // new view in its initial mode.
    struct Case {
        const char* name;
        std::vector<M> path;
        M to;
        bool accepted;
    };
    const Case cases[] = {
        { "initial to insignia", {}, BRVWristSelectionModeInsignia, true },
        { "initial to restore-or-new", {}, BRVWristSelectionModeRestoreOrNew, true },
        { "initial to update", {}, BRVWristSelectionModeUpdate, true },
        { "initial to wrist", {}, BRVWristSelectionModeWrist, true },
        { "insignia to update", { BRVWristSelectionModeInsignia }, BRVWristSelectionModeUpdate, true },
        { "insignia to wrist", { BRVWristSelectionModeInsignia }, BRVWristSelectionModeWrist, true },
        { "restore-or-new to wrist", { BRVWristSelectionModeRestoreOrNew }, BRVWristSelectionModeWrist, true },
        { "wrist back to restore-or-new", { BRVWristSelectionModeRestoreOrNew, BRVWristSelectionModeWrist },
            BRVWristSelectionModeRestoreOrNew, true },
        { "update to restore-or-new", { BRVWristSelectionModeUpdate }, BRVWristSelectionModeRestoreOrNew, true },
        { "update to wrist is refused", { BRVWristSelectionModeUpdate }, BRVWristSelectionModeWrist, false },
        { "restore-or-new to insignia is refused", { BRVWristSelectionModeRestoreOrNew }, BRVWristSelectionModeInsignia,
            false },
        { "back to initial is refused", { BRVWristSelectionModeInsignia }, BRVWristSelectionModeInitial, false },
        { "insignia to insignia is refused", { BRVWristSelectionModeInsignia }, BRVWristSelectionModeInsignia, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = makeView();
        // Each step must be accepted, or the row would test the change from the wrong mode; the
        // assertion ends the test in that case.
        for (M step : c.path)
            ASSERT_TRUE(view->setModeAnimated(step, false));
        M before = view->mode();
        // Taken before the change so that a refusal can be shown to leave the screen alone. For
        // update to wrist, the mode stays at update and the left button keeps this alpha.
        double wristAlpha = view->leftButton()->alpha();
        EXPECT_EQ(view->setModeAnimated(c.to, false), c.accepted);
        // A refused change leaves the stored mode equal to what is on the screen.
        EXPECT_EQ(view->mode(), c.accepted ? c.to : before);
        if (!c.accepted) {
            EXPECT_EQ(view->leftButton()->alpha(), wristAlpha);
        }
    }
}

TEST_F(WristSelectionViewTest, StagesFadeTheirViewsInAndOut)
{
    auto view = makeView();
    view->setMode(BRVWristSelectionModeInsignia);
    env.advance(1);
    EXPECT_EQ(view->pairedTitleLabel()->alpha(), 1);
    EXPECT_EQ(view->watchView()->alpha(), 1);
    EXPECT_EQ(view->player()->rate(), 1);
    view->setMode(BRVWristSelectionModeRestoreOrNew);
    env.advance(1);
    // No backups: the single set-up button.
    EXPECT_EQ(view->setupDevice()->alpha(), 1);
    EXPECT_EQ(view->setupAsNewDevice()->alpha(), 0);
    // One call does two things: it moves the view to the wrist mode and reports to the delegate
    // through selectedRestoreChoice().
    view->selectedSetupNewDevice();
    env.advance(1);
    EXPECT_EQ(view->mode(), BRVWristSelectionModeWrist);
    EXPECT_EQ(delegate->restoreChoices, 1);
    EXPECT_EQ(view->pairedTitleLabel()->alpha(), 0);
    EXPECT_EQ(view->wristTitleLabel()->alpha(), 1);
    EXPECT_EQ(view->leftButton()->alpha(), 1);
    // Going back must undo the wrist stage as well as show the earlier one, so both sets of
    // buttons are checked.
    view->setMode(BRVWristSelectionModeRestoreOrNew);
    env.advance(1);
    EXPECT_EQ(view->leftButton()->alpha(), 0);
    EXPECT_EQ(view->setupDevice()->alpha(), 1);

    auto update = makeView();
    update->setMode(BRVWristSelectionModeUpdate);
    env.advance(1);
    EXPECT_EQ(update->updateDevice()->alpha(), 1);
    EXPECT_EQ(update->skipUpdate()->alpha(), 1);
    update->selectedUpdateDevice();
    EXPECT_EQ(delegate->updates, 1);
    // Declining the update ends the setup through the host, not the delegate: one reset with the
    // declined-update event, then one dismissal that is not complete (false) but animated (true).
    update->selectedSkipUpdate();
    ASSERT_EQ(host->resets.size(), 1u);
    EXPECT_EQ(host->resets[0], std::make_pair(false, uint64_t(BRVSetupResetEventUserDeclinedUpdate)));
    ASSERT_EQ(host->dismissals.size(), 1u);
    EXPECT_EQ(host->dismissals[0], std::make_pair(false, true));
}

TEST_F(WristSelectionViewTest, WithoutAPairedWatchTheWristChoiceWritesNothing)
{
    auto view = makeView();
    view->setModeAnimated(BRVWristSelectionModeWrist, false);
    // The fixture pairs no watch, so the choice stops before the delegate is told.
    view->madeWristSelection(view->leftButton());
    EXPECT_TRUE(delegate->picks.empty());
}

TEST_F(WristSelectionViewTest, TheVideoAreaFollowsScaleAndSize)
{
    // The first argument is the screen scale and the second the size. At scale 2 the frames may
    // fall on half points, which are whole pixels: 36.5 points are 73 pixels. At both scales size
    // 2 gives the smaller area, such as 118 by 147 against 135 by 169.
    EXPECT_EQ(BRVPindleWristSelectionView::deviceInsigniaFrame(3, 1), Rect(42, 106, 135, 169));
    EXPECT_EQ(BRVPindleWristSelectionView::deviceInsigniaFrame(3, 2), Rect(51, 116, 118, 147));
    EXPECT_EQ(BRVPindleWristSelectionView::deviceInsigniaFrame(2, 1), Rect(36.5, 88.5, 115.5, 144.5));
    EXPECT_EQ(BRVPindleWristSelectionView::deviceInsigniaFrame(2, 2), Rect(39.5, 92, 109, 136));
    EXPECT_EQ(BRVPindleWristSelectionView::outroVideoFileName("Outro1-1", 3), "Outro1-1@3x.mov");
    EXPECT_EQ(BRVPindleWristSelectionView::outroVideoFileName("Outro1-1", 2), "Outro1-1@2x.mov");
    // The videos are not among the app's files: loading fails, nothing is queued, the stages work all the same.
    auto view = makeView();
    // Lets the loading attempt finish first; checked earlier, assetsLoaded() could be false merely
    // because loading was still under way.
    env.runUntilIdle();
    EXPECT_FALSE(view->assetsLoaded());
    EXPECT_TRUE(view->player()->items().empty());
}

}
