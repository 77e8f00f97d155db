/*
 * Checks when the navigation controller creates, attaches, detaches and collapses its week
 * palette, and that the today button pulses the selected day's circle. Apart from the first test,
 * which never shows a window, each test builds the stack with showHistory(), drives the controller
 * or pager, and then reads three things that must agree: the palette's frame, the expanded state
 * of its content and the top inset of the current day page. The palette is asked for after
 * showHistory(), because it does not exist before the first appearance.
 */
#include "activity/day/ActivityDayViewController.h"
#include "activity/day/WorkoutTableViewController.h"
#include "activity/month/WeekPaletteTappableDay.h"
#include "activity/navigation/PaletteWeekdayHeaderView.h"
#include "activity/navigation/tests/PaletteTestFixture.h"
#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/ScrollView.h"

using namespace vyra;

namespace {

class FitnessNavigationControllerTest : public PaletteTestFixture {
protected:
    // A half-hour run to push on top of the pager. The palette checks rest on the controller's
    // type, not on the figures of the workout.
    std::shared_ptr<WorkoutTableViewController> workoutTable()
    {
        auto run = std::make_shared<Workout>();
        run->activityType = WorkoutActivityType::kRunning;
        run->totalDistance = 5000;
        run->duration = 1800;
        run->startDate = utc(2026, 3, 10, 7);
        run->endDate = utc(2026, 3, 10, 7, 30);
        return WorkoutTableViewController::createWithWorkoutGoalInfo(
            run, WorkoutGoalDetail("5.00 km Outdoor Run", 0.8, ActivityColorSet::distance()));
    }
    // Runs the page's layout hook by hand first, so the inset reflects the palette as it is now
    // and not as it was at the last layout pass. The cast is unchecked and relies on the page's
    // view being a ScrollView.
    double pageInsetTop()
    {
        auto page = m_pager->currentPage();
        page->viewWillLayoutSubviews();
        return std::static_pointer_cast<ScrollView>(page->view())->contentInset().top;
    }
    double barBottom() const { return m_nav->navigationBar()->frame().maxY(); }
};

}

TEST_F(FitnessNavigationControllerTest, NothingHappensBeforeTheDayPagesFirstAppear)
{
    // This controller gets no window and no pages, so nothing has appeared yet. Attaching either
    // way and detaching must then be harmless and must not create a palette as a side effect.
    auto nav = FitnessNavigationController::createWithModel(FitnessModel::create());
    nav->attachPaletteIfNeededExpanded(true);
    nav->attachPaletteIfNeededExpanded(false);
    nav->detachPalette();
    EXPECT_EQ(nav->paletteVC(), nullptr);
    EXPECT_EQ(nav->palette(), nullptr);
    EXPECT_EQ(nav->existingPaletteForEdge(NavigationPalette::kEdgeBelowBar), nullptr);
    // Both sides are compared as delegate pointers, because a base class part can sit at another
    // address than the whole object.
    EXPECT_EQ(nav->delegate().lock().get(), static_cast<NavigationControllerDelegate*>(nav.get()));
}

TEST_F(FitnessNavigationControllerTest, ThePaletteIsMadeOnceAtTheFirstAppearanceAndKept)
{
    showHistory();
    auto palette = m_nav->palette();
    ASSERT_NE(palette, nullptr);
    auto content = m_nav->paletteVC();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(palette->boundaryEdge(), NavigationPalette::kEdgeBelowBar);
    EXPECT_TRUE(palette->isAttached());
    EXPECT_TRUE(palette->isPinned());
    // The strip starts where the bar ends, spans the 320-point screen and has the expanded height
    // of 70.
    EXPECT_EQ(palette->frame(), (Rect { 0, barBottom(), 320, 70 }));
    EXPECT_EQ(content->view()->superview(), palette);
    // The palette's content is not a child controller of the stack.
    EXPECT_EQ(content->parentViewController(), nullptr);
    EXPECT_TRUE(content->isExpanded());
    EXPECT_DOUBLE_EQ(pageInsetTop(), barBottom() + 70);

    // Later appearances neither make a second palette nor attach a detached one.
    m_nav->attachPaletteTo(m_pager);
    EXPECT_EQ(m_nav->palette(), palette);
    EXPECT_EQ(m_nav->paletteVC(), content);
    // With the palette taken off by hand, a further appearance must leave it off, so the page
    // inset drops to the bar's bottom edge alone.
    m_nav->detachPalette();
    m_nav->attachPaletteTo(m_pager);
    EXPECT_FALSE(palette->isAttached());
    EXPECT_DOUBLE_EQ(pageInsetTop(), barBottom());
}

TEST_F(FitnessNavigationControllerTest, TheWorkoutTableShowsWithoutThePaletteAndLeavesItAsItWas)
{
    showHistory();
    auto palette = m_nav->palette();
    m_nav->pushViewController(workoutTable(), true);
    // Checked before any time passes: the palette leaves as the push begins, and the settle that
    // follows shows that the end of the push does not bring it back.
    EXPECT_FALSE(palette->isAttached());
    EXPECT_EQ(palette->superview(), nullptr);
    settle(1);
    EXPECT_FALSE(palette->isAttached());
    EXPECT_DOUBLE_EQ(m_nav->topBarHeight(), barBottom());

    m_nav->popViewControllerAnimated(true);
    // The pop puts the palette back at once, before its animation has run.
    EXPECT_TRUE(palette->isAttached());
    settle(1);
    EXPECT_TRUE(m_nav->paletteVC()->isExpanded());
    EXPECT_FALSE(m_nav->paletteVC()->paletteScrollVC()->view()->isHidden());
    EXPECT_EQ(palette->frame().size.height, 70);
    EXPECT_DOUBLE_EQ(pageInsetTop(), barBottom() + 70);
}

TEST_F(FitnessNavigationControllerTest, AttachingCollapsedShowsTheLettersAloneButOnlyOnADetachedPalette)
{
    showHistory();
    auto palette = m_nav->palette();
    auto content = m_nav->paletteVC();
    // Attached: nothing changes, not even the header.
    m_nav->attachPaletteIfNeededExpanded(false);
    EXPECT_TRUE(content->isExpanded());
    EXPECT_EQ(palette->frame().size.height, 70);

    // A collapsed attach takes effect from here on, since the palette is now detached.
    m_nav->detachPalette();
    m_nav->attachPaletteIfNeededExpanded(false);
    settle();
    EXPECT_TRUE(palette->isAttached());
    EXPECT_FALSE(content->isExpanded());
    EXPECT_TRUE(content->paletteScrollVC()->view()->isHidden());
    EXPECT_EQ(palette->frame(), (Rect { 0, barBottom(), 320, 20 }));
    EXPECT_DOUBLE_EQ(m_nav->topBarHeight(), barBottom() + 20);
    EXPECT_DOUBLE_EQ(pageInsetTop(), barBottom() + 20);

    // Detached collapsed, attached expanded: it comes back collapsed, as it was.
    m_nav->detachPalette();
    m_nav->attachPaletteIfNeededExpanded(true);
    EXPECT_FALSE(content->isExpanded());
    EXPECT_EQ(palette->frame().size.height, 20);
}

TEST_F(FitnessNavigationControllerTest, TodaysButtonOnTodayPulsesTodaysCircle)
{
    showHistory();
    auto header = m_nav->paletteVC()->paletteView();
    auto circle = header->highlightedDay()->circle();
    // Makes sure that the animation found below comes from the button and was not already running.
    EXPECT_EQ(circle->animationForKey("transform"), nullptr);
    m_pager->todayButtonPressed();
    // Fetched before time advances: at 0.2 s out and the same back, the pulse would be over after
    // 0.4 s.
    auto pulse = std::dynamic_pointer_cast<BasicAnimation>(circle->animationForKey("transform"));
    ASSERT_NE(pulse, nullptr);
    EXPECT_DOUBLE_EQ(pulse->duration(), 0.2);
    EXPECT_TRUE(pulse->autoreverses());
    ASSERT_TRUE(pulse->toValue());
    EXPECT_EQ(std::get<AffineTransform>(*pulse->toValue()), AffineTransform::scale(1.1, 1.1));
}
