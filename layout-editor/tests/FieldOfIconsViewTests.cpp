/*
 * Checks the field of icons through its public calls and through simulated touches: targeting,
 * options, the search for the closest icon, scrolling, pinching, taps and presses. Time passes
 * only through m_env.advance, so flings, springs and animations run to a chosen moment without
 * real waiting. makeField sets up a field with given options, so views are looked up after it.
 * Content points have cell (0, 0) at their origin and (1, 0) at x = 47.631397, while touches use
 * window points, where the field's centre is (160, 284). Positions read from views need a layout
 * pass first, hence the calls to layoutNow.
 */
#include "layout-editor/tests/FieldTestSupport.h"
#include "platform/ui/Application.h"

#include <cmath>

using namespace layouttest;

namespace {

class FieldOfIconsViewTest : public FieldTest { };

TEST_F(FieldOfIconsViewTest, CreationTargetsTheCentreAppWhoseViewLiesBehind)
{
    EXPECT_EQ(m_field->targetBundleIdentifier(), nameOf({ 0, 0 }));
    EXPECT_EQ(m_field->targetHex(), (MRW::Hex { 0, 0 }));
    auto& subviews = m_field->contentView()->subviews();
    ASSERT_EQ(subviews.size(), m_graph->count());
    // The first subview is drawn first, so the centre app's view lies behind all the others.
    EXPECT_EQ(subviews.front(), m_field->iconViewForBundleIdentifier(nameOf({ 0, 0 })));
    // The origin is half of 320 × 568, which puts content point (0, 0) in the middle of the field
    // while the offset is zero.
    EXPECT_EQ(m_field->contentView()->frame(), vyra::Rect(160, 284, 320, 568));
    // Every view on its cell, on whole pixels, carrying its app as identifier.
    for (const auto& node : *m_graph) {
        SCOPED_TRACE(node->bundleIdentifier());
        auto view = m_field->iconViewForBundleIdentifier(node->bundleIdentifier());
        ASSERT_TRUE(view);
        EXPECT_EQ(view->node(), node);
        EXPECT_EQ(view->accessibilityIdentifier(), node->bundleIdentifier());
        // The layout gives the exact position, and the view may differ from it by the rounding to
        // whole pixels.
        auto a = m_field->layout()->layoutAttributesForItemAtHex(node->hex());
        EXPECT_NEAR(view->center().x, a.x, 0.25);
        EXPECT_NEAR(view->center().y, a.y, 0.25);
        EXPECT_EQ(m_field->iconViewAtHexPoint(node->hex()), view);
    }
    EXPECT_FALSE(m_field->iconViewAtHexPoint({ 5, 5 }));
    int seen = 0;
    m_field->enumerateIconViewsWithBlock([&](const MRWUIHexIconViewPtr&) { ++seen; });
    // A null block is accepted and visits nothing, so the count below still comes from the first
    // call alone.
    m_field->enumerateIconViewsWithBlock(nullptr);
    EXPECT_EQ(seen, static_cast<int>(m_graph->count()));
}

// Options build on each other: long press and editing both bring the tap with them, and editing
// also brings the long press and shortens it from 0.75 to 0.4 seconds. Zoom controls the pinch
// alone.
TEST_F(FieldOfIconsViewTest, OptionBitsSwitchTheRecognisers)
{
    struct Case {
        const char* name;
        uint32_t options;
        bool tap, longPress, pinch;
        double longPressTime;
    };
    const Case cases[] = {
        { "nothing", 0, false, false, false, 0.75 },
        { "long press", MRWFieldOptionLongPress, true, true, false, 0.75 },
        { "zoom", MRWFieldOptionZoom, false, false, true, 0.75 },
        { "tap", MRWFieldOptionTap, true, false, false, 0.75 },
        { "editing", MRWFieldOptionEditing, true, true, false, 0.4 },
        { "the pane's", MRWFieldOptionEditing | MRWFieldOptionZoom, true, true, true, 0.4 },
        { "tap and long press", MRWFieldOptionTap | MRWFieldOptionLongPress, true, true, false, 0.75 },
        { "recenter alone", MRWFieldOptionRecenter, false, false, false, 0.75 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeField(c.options);
        EXPECT_TRUE(m_field->recognizersEnabled());
        // Panning depends on no option: it is on even for options 0.
        EXPECT_TRUE(m_field->panRecognizer()->isEnabled());
        EXPECT_EQ(m_field->tapRecognizer()->isEnabled(), c.tap);
        EXPECT_EQ(m_field->tapRecognizer()->longPressEnabled(), c.longPress);
        EXPECT_EQ(m_field->pinchRecognizer()->isEnabled(), c.pinch);
        EXPECT_DOUBLE_EQ(m_field->tapRecognizer()->longPressDuration(), c.longPressTime);
        EXPECT_EQ(m_field->isEditing(), (c.options & MRWFieldOptionEditing) != 0);
    }
}

TEST_F(FieldOfIconsViewTest, AFractionalPercentTurnsEveryRecogniserOff)
{
    auto layout = m_field->layout();
    // Layout and options stay as they are, so the percentage alone is what turns the recognisers
    // off here and on again at 1.
    m_field->setLayoutPercentCompleteAnimatedOptions(layout, 0.5f, false, m_field->options());
    EXPECT_FALSE(m_field->recognizersEnabled());
    EXPECT_FALSE(m_field->panRecognizer()->isEnabled());
    EXPECT_FALSE(m_field->tapRecognizer()->isEnabled());
    EXPECT_FALSE(m_field->pinchRecognizer()->isEnabled());
    // The percentage is kept by the layout object, not just by the field.
    EXPECT_FLOAT_EQ(layout->percentComplete(), 0.5f);
    m_field->setLayoutPercentCompleteAnimatedOptions(layout, 1, false, m_field->options());
    EXPECT_TRUE(m_field->panRecognizer()->isEnabled());
    EXPECT_TRUE(m_field->tapRecognizer()->isEnabled());
    EXPECT_TRUE(m_field->pinchRecognizer()->isEnabled());
    EXPECT_FLOAT_EQ(layout->percentComplete(), 1);
}

TEST_F(FieldOfIconsViewTest, TheSameLayoutAgainChangesOnlyTheOptions)
{
    auto layout = m_field->layout();
    // One cell to the right, which centres (1, 0). Setting the offset does not itself choose a
    // target; that happens when editing ends below.
    m_field->setContentOffset({ 47.631397, 0 });
    m_window->layoutNow();
    // Leaving editing retargets to the centred cell; jiggling reaches every icon but the centre one.
    m_field->setLayoutPercentCompleteAnimatedOptions(layout, 0, true, MRWFieldOptionTap | MRWFieldOptionJiggling);
    EXPECT_EQ(m_field->layout(), layout);
    // Compared exactly: even with animation asked for, setting the same layout must not touch the
    // offset.
    EXPECT_EQ(m_field->contentOffset().x, 47.631397) << "the offset stays";
    EXPECT_EQ(m_field->targetBundleIdentifier(), nameOf({ 1, 0 }));
    EXPECT_DOUBLE_EQ(m_field->tapRecognizer()->longPressDuration(), 0.75);
    EXPECT_FALSE(m_field->tapRecognizer()->longPressEnabled());
    m_field->enumerateIconViewsWithBlock([](const MRWUIHexIconViewPtr& view) {
        // The icon at rest is the one on cell (0, 0), although the target is (1, 0) by now.
        EXPECT_EQ(view->isJiggling(), !view->node()->hex().isZero()) << view->node()->bundleIdentifier();
    });
    // The same call without the jiggling bit stops all icons again.
    m_field->setLayoutPercentCompleteAnimatedOptions(layout, 0, false, MRWFieldOptionTap);
    m_field->enumerateIconViewsWithBlock([](const MRWUIHexIconViewPtr& view) { EXPECT_FALSE(view->isJiggling()); });
}

TEST_F(FieldOfIconsViewTest, TargetRulesAndTheirLogLines)
{
    // Locked: no change, one log line naming both apps.
    m_field->lockTargetHex();
    // While locked, the request is dropped rather than kept for later: after unlocking, the target
    // has to be set again.
    m_field->setTargetBundleIdentifier(nameOf({ 1, 0 }));
    EXPECT_EQ(m_field->targetBundleIdentifier(), nameOf({ 0, 0 }));
    EXPECT_TRUE(logged("cannot change locked target " + m_graph->nodeAtHex({ 0, 0 })->description() + " to "
        + m_graph->nodeAtHex({ 1, 0 })->description()));
    m_field->unlockTargetHex();
    m_field->setTargetBundleIdentifier(nameOf({ 1, 0 }));
    EXPECT_EQ(m_field->targetHex(), (MRW::Hex { 1, 0 }));
    // The field hands its target on to the layout, so both must name the same cell.
    EXPECT_EQ(m_field->layout()->targetHex(), (MRW::Hex { 1, 0 }));

    // The centred cell is empty: the nearest icon becomes the target.
    m_field->setContentOffset(m_field->contentOffsetToCenterHex({ 4, -1 }));
    // (4, -1) lies beyond ring 2 and holds no icon, so the search goes from there to the nearest
    // one, (2, 0).
    m_field->setTargetHexToScrolledCenter();
    EXPECT_TRUE(logged("ERROR: no icon at hex {4,-1} (scrolling did not settle with icon centered)"));
    EXPECT_EQ(m_field->targetHex(), (MRW::Hex { 2, 0 }));

    // Removing the target app retargets to the app at the centred cell.
    m_field->setContentOffset(m_field->contentOffsetToCenterHex({ 0, 1 }));
    // Builds on the step before, which left (2, 0) as the target. The new target comes from the
    // scroll position, not from the neighbours of the removed app.
    m_graph->removeNode(m_graph->nodeAtHex({ 2, 0 }));
    EXPECT_EQ(m_field->targetBundleIdentifier(), nameOf({ 0, 1 }));
    EXPECT_FALSE(m_field->iconViewForBundleIdentifier(nameOf({ 2, 0 })));
}

TEST_F(FieldOfIconsViewTest, AnAppWithoutAViewIsSkippedAndLogged)
{
    // Set before makeField, because the field asks for its icon views while it is being set up.
    m_factory->missing = { nameOf({ 1, 0 }) };
    makeField(MRWFieldOptionTap);
    EXPECT_FALSE(m_field->iconViewForBundleIdentifier(nameOf({ 1, 0 })));
    // The app stays in the graph and just its view is absent, hence one subview fewer than apps.
    EXPECT_EQ(m_field->contentView()->subviews().size(), m_graph->count() - 1);
    // Removing an app that never had a view must work as well, and leaves a log line with its
    // name.
    m_graph->removeNode(m_graph->nodeAtHex({ 1, 0 }));
    EXPECT_TRUE(logged("ERROR: no view for '1,0'"));
}

TEST_F(FieldOfIconsViewTest, ClosestIconWalk)
{
    struct Case {
        const char* name;
        vyra::Point point;
        MRW::Hex expected;
    };
    // The points are content points. A step in r goes down and half a cell to the right, so (-1,
    // 2) lies straight below the centre: -1 + 2 × 0.5 = 0. That is why the point far below ends
    // there.
    const Case cases[] = {
        { "on an icon", { 0, 0 }, { 0, 0 } },
        { "just outside ring 2, to the right", { 3 * 47.631397, 0 }, { 2, 0 } },
        { "far out below", { 0, 600 }, { -1, 2 } },
        { "between two cells: the nearer centre wins", { 120, -60 }, { 2, -1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_field->closestIconHexToPoint(c.point), c.expected);
    }
    // The same search started from a cell: (3, 0) is empty, and (2, 0) is the icon next to it.
    EXPECT_EQ(m_field->closestIconHexToHex({ 3, 0 }), (MRW::Hex { 2, 0 }));
}

TEST_F(FieldOfIconsViewTest, ClosestIconWithoutAnyIconIsTheCentreAtOnce)
{
    m_factory->missing.clear();
    // The graph keeps all its apps but none of them gets a view. The search looks for views, so it
    // has nothing to find.
    for (const auto& node : *m_graph)
        m_factory->missing.insert(node->bundleIdentifier());
    makeField(MRWFieldOptionTap);
    // With no icon to stop at, the search must give (0, 0) instead of going on outward.
    EXPECT_EQ(m_field->closestIconHexToPoint({ 500, 500 }), (MRW::Hex { 0, 0 }));
    EXPECT_EQ(m_field->closestIconHexToHex({ -7, 3 }), (MRW::Hex { 0, 0 }));
}

TEST_F(FieldOfIconsViewTest, AFlingRestsWithAnIconCentred)
{
    struct Case {
        const char* name;
        vyra::Point velocity;
    };
    const Case cases[] = {
        { "left, fast", { -900, 0 } },
        { "up and right", { 400, -500 } },
        { "slow", { 0, 150 } },
    };
    // All cases run on the same field, so each fling starts where the one before came to rest.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_driver.fling({ 160, 284 }, c.velocity).ok());
        m_env.advance(5);
        // Five seconds must be enough to settle; a field still moving would make the position
        // checks below meaningless.
        EXPECT_FALSE(m_field->inertialUpdater()->isDecelerating());
        MRW::Hex centred = m_field->centeredHex();
        // Required rather than expected, since the node is used further down.
        ASSERT_TRUE(m_graph->nodeAtHex(centred)) << centred.toString();
        vyra::Point rest = m_field->contentOffsetToCenterHex(centred);
        // The offset must be the one that centres this cell, not merely one that lies somewhere
        // within it.
        EXPECT_NEAR(m_field->contentOffset().x, rest.x, 0.25);
        EXPECT_NEAR(m_field->contentOffset().y, rest.y, 0.25);
        EXPECT_EQ(m_field->targetHex(), centred);
        // The icon's view is at the field's centre within half a device pixel.
        auto centre = iconCentreInField(m_graph->nodeAtHex(centred)->bundleIdentifier());
        m_window->layoutNow();
        // Read after the layout pass, when the views have taken the places that belong to the
        // final offset.
        centre = iconCentreInField(m_graph->nodeAtHex(centred)->bundleIdentifier());
        EXPECT_NEAR(centre.x, 160, 0.5);
        EXPECT_NEAR(centre.y, 284, 0.5);
    }
}

TEST_F(FieldOfIconsViewTest, RecenterAlwaysComesBackAndKeepsTheTarget)
{
    makeField(MRWFieldOptionTap | MRWFieldOptionRecenter);
    ASSERT_TRUE(m_driver.fling({ 160, 284 }, { -900, 300 }).ok());
    m_env.advance(0.1);
    // Shows that the fling did move the field; otherwise the return to zero below would prove
    // nothing.
    EXPECT_NE(m_field->contentOffset(), (vyra::Point { 0, 0 }));
    m_env.advance(5);
    EXPECT_NEAR(m_field->contentOffset().x, 0, 0.25);
    EXPECT_NEAR(m_field->contentOffset().y, 0, 0.25);
    // The field passes over other icons on its way, but the target stays with the centre app.
    EXPECT_EQ(m_field->targetBundleIdentifier(), nameOf({ 0, 0 }));
}

TEST_F(FieldOfIconsViewTest, ATouchDownStopsADeceleration)
{
    ASSERT_TRUE(m_driver.fling({ 160, 284 }, { -900, 0 }).ok());
    m_env.advance(0.05);
    // Required, so that the touch below really has a movement to stop.
    ASSERT_TRUE(m_field->inertialUpdater()->isDecelerating());
    m_window->sendTouches(vyra::TouchPhase::Began, { { 1, { 100, 100 } } });
    EXPECT_FALSE(m_field->inertialUpdater()->isDecelerating());
    vyra::Point stopped = m_field->contentOffset();
    // The finger stays down for a second, and the exact comparison shows that nothing moves the
    // offset any more.
    m_env.advance(1);
    EXPECT_EQ(m_field->contentOffset(), stopped);
    // Lifts the finger by cancelling, so that the second half starts with no touch left over.
    m_window->sendTouches(vyra::TouchPhase::Cancelled, { { 1, { 100, 100 } } });

    // And a running offset animation.
    m_field->setContentOffsetAnimated({ 100, 0 }, true);
    m_env.advance(0.1);
    ASSERT_TRUE(m_field->isAnimatingContentOffset());
    m_window->sendTouches(vyra::TouchPhase::Began, { { 1, { 100, 100 } } });
    EXPECT_FALSE(m_field->isAnimatingContentOffset());
    m_window->sendTouches(vyra::TouchPhase::Ended, { { 1, { 100, 100 } } });
}

TEST_F(FieldOfIconsViewTest, APanMovesTheContentWithTheFinger)
{
    auto before = windowPointOfHex({ 1, 0 });
    // The finger goes 50 points left and 20 up, and the content has to follow it.
    vyra::testing::UIDriver::TouchPath path { { 200, 300 }, { 150, 280 }, 0, 5, 0.05, 0.2, false, nullptr };
    ASSERT_TRUE(m_driver.touchAlongPath(path).ok());
    // A slow release still snaps an icon onto the centre.
    m_env.advance(5);
    m_window->layoutNow();
    auto after = windowPointOfHex({ 1, 0 });
    // Just the direction is checked, because snapping changes the distance after the release.
    EXPECT_LT(after.x, before.x);
    EXPECT_TRUE(m_graph->nodeAtHex(m_field->centeredHex()));
}

TEST_F(FieldOfIconsViewTest, TheHarnessPanCirclesAndReturns)
{
    // The event list belongs to the application and not to the field, so entries from earlier
    // tests could still be in it.
    vyra::Application::clearRecordedHarnessEvents();
    // A start other than zero tells a return to the starting offset from a plain reset.
    m_field->setContentOffset({ 10, 20 });
    m_field->KWLPanAroundPanDistancePanCount("FieldPan", 100, 3);
    m_env.advance(0.5 + 1.0 / 60);
    EXPECT_EQ(vyra::Application::recordedHarnessEvents(), (std::vector<std::string> { "start FieldPan" }));
    // The pan distance of 100 is added to the start, 10 + 100 = 110, while y is level with the
    // start again.
    EXPECT_NEAR(m_field->contentOffset().x, 110, 1) << "a quarter turn";
    EXPECT_NEAR(m_field->contentOffset().y, 20, 1);
    m_env.advance(2.6);
    EXPECT_FALSE(m_field->isRunningHarnessPan());
    EXPECT_EQ(
        vyra::Application::recordedHarnessEvents(), (std::vector<std::string> { "start FieldPan", "end FieldPan" }));
    // Compared exactly: the pan must put back the starting offset itself, not a point close to it.
    EXPECT_EQ(m_field->contentOffset(), (vyra::Point { 10, 20 }));
}

TEST_F(FieldOfIconsViewTest, ThePinchZoomsThePictureOnly)
{
    auto view = m_field->iconViewForBundleIdentifier(nameOf({ 1, 0 }));
    auto cellBefore = m_field->hexForPoint({ 47.631397, 0 });
    // The fingers go from 80 to 160 points apart around an unmoving midpoint at x = 160, so there
    // is nothing for a pan to follow.
    m_window->sendTouches(vyra::TouchPhase::Began, { { 1, { 120, 284 } }, { 2, { 200, 284 } } });
    m_window->sendTouches(vyra::TouchPhase::Moved, { { 1, { 100, 284 } }, { 2, { 220, 284 } } });
    m_window->sendTouches(vyra::TouchPhase::Moved, { { 1, { 80, 284 } }, { 2, { 240, 284 } } });
    // The zoom is a transform of the field's view. The offset, the cell lookup and the layout
    // below must not notice it.
    EXPECT_GT(m_field->transform().a, 1.2);
    EXPECT_EQ(m_field->contentOffset(), (vyra::Point { 0, 0 }));
    EXPECT_EQ(m_field->hexForPoint({ 47.631397, 0 }), cellBefore);
    EXPECT_EQ(m_field->layout()->layoutAttributesForItemAtHex({ 1, 0 }).x, 47.631397f);
    m_window->sendTouches(vyra::TouchPhase::Ended, { { 1, { 80, 284 } }, { 2, { 240, 284 } } });
    m_env.advance(1);
    // Letting go drops the zoom: within a second the field is back at its normal size.
    EXPECT_TRUE(m_field->transform().isIdentity());
    EXPECT_TRUE(view->transform().isIdentity());
}

TEST_F(FieldOfIconsViewTest, TapsAreReported)
{
    makeField(MRWFieldOptionTap | MRWFieldOptionTapEmptyHex);
    m_driver.tapAt(windowPointOfHex({ 1, -1 }));
    // (3, -1) lies beyond ring 2 and has no icon, so this tap is reported as a cell and not as an
    // app.
    m_driver.tapAt(windowPointOfHex({ 3, -1 }));
    m_env.advance(1);
    EXPECT_EQ(m_actions->events, (std::vector<std::string> { "tapped 1,-1", "empty hex {3,-1}" }));
    // The tap on the icon made it the target, and the tap on the empty cell afterwards left that
    // alone.
    EXPECT_EQ(m_field->targetBundleIdentifier(), nameOf({ 1, -1 }));
    EXPECT_EQ(m_field->lastTouchedNode(), nullptr);

    // Forgets the events of the first field, so that the empty list below speaks for the second
    // one.
    m_actions->events.clear();
    makeField(MRWFieldOptionTap);
    m_driver.tapAt(windowPointOfHex({ 3, -1 }));
    m_env.advance(1);
    EXPECT_TRUE(m_actions->events.empty()) << "an empty cell only under its option";
}

TEST_F(FieldOfIconsViewTest, APressShrinksTheIconOutsideEditing)
{
    makeField(MRWFieldOptionTap);
    auto view = m_field->iconViewForBundleIdentifier(nameOf({ 0, 1 }));
    m_window->sendTouches(vyra::TouchPhase::Began, { { 1, windowPointOfHex({ 0, 1 }) } });
    // Waits three spring durations, so that the scale has settled when it is read.
    m_env.advance(3 * m_field->pressApplier()->springDuration());
    m_window->layoutNow();
    EXPECT_TRUE(m_field->pressApplier()->isEnabled());
    // While the finger is down the icon is held at about 0.884 of its size and at half opacity.
    EXPECT_NEAR(view->transform().a, 0.884, 0.01);
    EXPECT_DOUBLE_EQ(view->alpha(), 0.5);
    m_window->sendTouches(vyra::TouchPhase::Ended, { { 1, windowPointOfHex({ 0, 1 }) } });
    m_env.advance(m_field->pressApplier()->springDuration() + 0.1);
    m_window->layoutNow();
    // After the release the applier switches itself off once the spring is over, and size and
    // opacity are back to normal.
    EXPECT_FALSE(m_field->pressApplier()->isEnabled());
    EXPECT_TRUE(view->transform().isIdentity());
    EXPECT_DOUBLE_EQ(view->alpha(), 1);

    // Editing: the fade but no spring.
    makeField(MRWFieldOptionEditing);
    m_window->sendTouches(vyra::TouchPhase::Began, { { 1, windowPointOfHex({ 0, 1 }) } });
    EXPECT_FALSE(m_field->pressApplier()->isEnabled());
    // Ends the touch, so that the test does not finish with a finger down.
    m_window->sendTouches(vyra::TouchPhase::Ended, { { 1, windowPointOfHex({ 0, 1 }) } });
}

}
