/*
 * Checks the move between the month calendar and the day pages: which pairs of controllers get the
 * custom animator, in which direction it runs, and how the palette collapses for the month and
 * grows again for a day. The tests start from the stack [month, pager] with the pager on top, so a
 * pop leads to the month, and picking a date there leads on to day pages. Time moves only through
 * settle(), which lets a test stop in the middle of a transition and look at the state there.
 */
#include "activity/day/WorkoutTableViewController.h"
#include "activity/month/MonthViewController.h"
#include "activity/navigation/MonthDayAnimator.h"
#include "activity/navigation/tests/PaletteTestFixture.h"

#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

class MonthDayTransitionTest : public PaletteTestFixture {
protected:
    // The history stack as the app opens it: [month, pager].
    void showMonthUnderPager()
    {
        m_model = FitnessModel::create();
        m_nav = FitnessNavigationController::createWithModel(m_model);
        m_nav->navigationBar()->setTranslucent(true);
        m_month = MonthViewController::createWithModel(m_model);
        m_pager = DayPagingViewController::createWithModel(m_model);
        // Both controllers are set at once and without animation, so the month lies under the
        // pager without having been the top screen first.
        m_nav->setViewControllers({ m_month, m_pager }, false);
        m_window = std::make_shared<Window>(Screen::mainScreen().bounds());
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
        settle();
    }
    // Drops the month before the base class releases the window and the stack and then drains the
    // queues, so this fixture does not keep it alive past that point.
    void TearDown() override
    {
        m_month = nullptr;
        PaletteTestFixture::TearDown();
    }
    double paletteHeight() const { return m_nav->palette()->frame().size.height; }

    std::shared_ptr<MonthViewController> m_month;
};

}

TEST_F(MonthDayTransitionTest, BackToTheMonthAndOnToADayRunTheMonthDayAnimator)
{
    showMonthUnderPager();
    ASSERT_TRUE(m_nav->animator());
    EXPECT_EQ(paletteHeight(), 70);

    m_nav->popViewControllerAnimated(true);
    EXPECT_TRUE(m_nav->animator()->reverse());
    EXPECT_TRUE(m_nav->isInTransition());
    // Stops 0.02 s short of 0.05 s plus the animator's duration, where the transition must still
    // be running. The next 0.05 s ends 0.03 s past that mark, so the two checks enclose the end of
    // the transition.
    settle(0.05 + MonthDayAnimator::kDuration - 0.02);
    EXPECT_TRUE(m_nav->isInTransition());
    settle(0.05);
    EXPECT_FALSE(m_nav->isInTransition());
    EXPECT_EQ(m_nav->topViewController(), m_month);
    EXPECT_FALSE(m_nav->paletteVC()->isExpanded());
    EXPECT_TRUE(m_nav->paletteVC()->paletteScrollVC()->view()->isHidden());
    EXPECT_EQ(paletteHeight(), 20);
    EXPECT_EQ(m_month->view()->alpha(), 1);

    m_month->dateSelected(utc(2026, 2, 20, 12));
    // Long enough for the push to start and short enough to stay inside it; the checks up to the
    // next settle look at the state in mid-transition.
    settle(0.2);
    ASSERT_TRUE(m_nav->isInTransition());
    // Taken from the stack and not from m_pager, which the pop above removed.
    auto pages = std::dynamic_pointer_cast<DayPagingViewController>(m_nav->topViewController());
    ASSERT_TRUE(pages);
    EXPECT_FALSE(m_nav->animator()->reverse());
    EXPECT_EQ(m_month->navigationItem()->titleView()->frame().origin.x, MonthDayAnimator::kTitleViewX);
    // The rings of the week come back once the strip has grown.
    EXPECT_TRUE(m_nav->paletteVC()->paletteScrollVC()->view()->isHidden());
    settle(MonthDayAnimator::kDuration);
    EXPECT_FALSE(m_nav->isInTransition());
    EXPECT_TRUE(m_nav->paletteVC()->isExpanded());
    EXPECT_FALSE(m_nav->paletteVC()->paletteScrollVC()->view()->isHidden());
    EXPECT_EQ(paletteHeight(), 70);
    EXPECT_EQ(pages->view()->alpha(), 1);
    EXPECT_EQ(day(pages->currentPage()->date()), "2026-02-20");
}

TEST_F(MonthDayTransitionTest, OnlyTheMonthAndDayPairTakesTheAnimator)
{
    showMonthUnderPager();
    auto table = WorkoutTableViewController::createWithWorkoutGoalInfo(
        std::make_shared<Workout>(), WorkoutGoalDetail("Outdoor Run", 0, ActivityColorSet::distance()));
    // One pair of controllers, whether it gets the custom animator, and the direction expected of
    // it. The direction is checked for custom pairs alone.
    struct Case {
        const char* name;
        std::shared_ptr<ViewController> from, to;
        bool custom;
        bool reverse;
    };
    const Case cases[] = {
        { "month to pages", m_month, m_pager, true, false },
        { "pages to month", m_pager, m_month, true, true },
        { "pages to the workout table", m_pager, table, false, false },
        { "the workout table to pages", table, m_pager, false, false },
        { "month to the workout table", m_month, table, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Asks the delegate method directly, so no transition runs. The operation is Push in every
        // case, even from pages to month, which shows that the direction follows from the two
        // controllers and not from the operation.
        auto animator = m_nav->navigationControllerAnimationControllerForOperation(
            *m_nav, NavigationControllerOperation::Push, c.from, c.to);
        EXPECT_EQ(animator != nullptr, c.custom);
        if (c.custom) {
            // One animator object serves both directions, so its reverse flag has to be read after
            // the call that set it.
            EXPECT_EQ(animator, m_nav->animator());
            EXPECT_EQ(m_nav->animator()->reverse(), c.reverse);
            // The expected value is the float 0.91f widened to double. It differs from the double
            // 0.91 by more than this comparison allows, so the cast must stay.
            EXPECT_DOUBLE_EQ(animator->transitionDuration(ViewControllerTransitionContext(c.from, c.to, nullptr, {})),
                static_cast<double>(0.91f));
        }
    }
}

TEST_F(MonthDayTransitionTest, ADayPickedInTheMonthReloadsThePaletteAndAPagerIgnoresIt)
{
    showMonthUnderPager();
    Date shown = m_pager->currentPage()->date();
    // The month is named as the sender. The palette must reload to the new week while the pager
    // keeps its page.
    m_model->setCurrentDateFrom(utc(2025, 11, 5, 12), m_month);
    settle();
    EXPECT_EQ(m_pager->currentPage()->date(), shown);
    // Entry 1 is the middle week, the one on show: 5 November 2025 is a Wednesday, so its week
    // starts on Monday the 3rd.
    EXPECT_EQ(weeks()[1], "2025-11-03");
    // The month shows the change as its own: its titles stay.
    EXPECT_EQ(m_month->monthTitleLabel()->text(), "March");
}

TEST_F(MonthDayTransitionTest, TheMonthTakesThePaletteAndCollapsesIt)
{
    showMonthUnderPager();
    m_nav->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(m_month->paletteVC(), m_nav->paletteVC());
    // Back from a screen without the palette, it returns collapsed.
    m_nav->detachPalette();
    // Called by hand in place of a real return to the month, since the month is already the top
    // controller.
    m_month->viewWillAppear(false);
    settle();
    EXPECT_TRUE(m_nav->palette()->isAttached());
    EXPECT_FALSE(m_nav->paletteVC()->isExpanded());
    EXPECT_EQ(paletteHeight(), 20);
}
