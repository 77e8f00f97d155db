/*
 * Tiles a scroll view with a fixed set of week rows and keeps one ring group per day in a separate
 * view. m_weekViews and m_groups run in parallel: the group at row * 7 + column belongs to that
 * row's day, so both must be reordered together. Scrolling away from the home offset shifts the
 * rows back and may recycle one. Dating a row asks the cache for its week, and a notification
 * later fills the rings. Ring centres are measured from the middle of the view.
 */
#include "activity/month/MonthScrollViewController.h"

#include "activity/data/FitnessDayViewCache.h"
#include "activity/data/FitnessThreeRingCache.h"
#include "activity/util/FitnessViewAdditions.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/Transaction.h"

#include <cmath>

using namespace vyra;

namespace {

// These indices must match the colour order in createRingVC, where ring 2 takes the calorie
// colours.
constexpr size_t kStandRing = 0;
constexpr size_t kExerciseRing = 1;
constexpr size_t kMoveRing = 2;
constexpr double kRingDiameter = MonthScrollViewController::kGroupSize * 0.5;
// Where a ring centre lies below the top of its line of cells: the row's cell origin plus the ring's offset.
constexpr double kPlainCellOriginY = 30;

Date startOfFitnessWeek(Date date, const Calendar& calendar)
{
    // Without a health store, the start of the given day stands in for the start of its week.
    auto store = FitnessDayViewCache::healthStore();
    return store ? store->startOfFitnessWeekBeforeDate(date, calendar) : calendar.startOfDay(date);
}

Date firstOfMonth(Date date, const Calendar& calendar)
{
    DateComponents c = calendar.components(date);
    c.day = 1;
    // Clearing the time as well as the day turns 24 March 15:30 into 1 March 00:00.
    c.hour = c.minute = c.second = 0;
    return calendar.dateFromComponents(c);
}

}

MonthScrollViewController::MonthScrollViewController()
    : m_scrollView(std::make_shared<ScrollView>())
{
    m_scrollView->setContentInset({});
    setAutomaticallyAdjustsScrollViewInsets(false);
}

std::shared_ptr<MonthScrollViewController> MonthScrollViewController::create()
{
    auto controller = std::make_shared<MonthScrollViewController>();
    std::weak_ptr<MonthScrollViewController> weak = controller;
    controller->m_cacheToken = EventCenter::defaultCenter().observe(
        kFitnessActivityCacheUpdatedNotification, [weak](const Notification& notification) {
            if (auto self = weak.lock())
                self->activityCacheUpdated(notification);
        });
    // A weak pointer to the controller needs an existing shared owner, so the delegate is set here
    // and not in the constructor.
    controller->m_scrollView->setScrollDelegate(std::weak_ptr<ScrollViewDelegate>(controller));
    return controller;
}

MonthScrollViewController::~MonthScrollViewController()
{
    if (m_cacheToken)
        m_cacheToken->remove();
}

double MonthScrollViewController::scaled(double small, double big) const
{
    return FitnessViewAdditions::scaledValueForSmallWidthBigWidth(*m_scrollView, small, big);
}

Date MonthScrollViewController::startOfFitnessWeekOfFirstOfMonth(Date date)
{
    Calendar calendar = Calendar::current();
    return startOfFitnessWeek(firstOfMonth(date, calendar), calendar);
}

Date MonthScrollViewController::earliestDateToTileForMonth(Date date)
{
    // One week earlier than the month's first, which gives the tiling a spare row above the month.
    return Calendar::current().dateByAddingDays(startOfFitnessWeekOfFirstOfMonth(date), -7);
}

void MonthScrollViewController::createRingVC()
{
    const ActivityColorSet colors[]
        = { ActivityColorSet::sedentary(), ActivityColorSet::brisk(), ActivityColorSet::calorie() };
    m_groups.clear();
    for (size_t i = 0; i < kGroupCount; ++i) {
        auto group = ActivityPlacedRingGroup::create(3, kRingDiameter, 1.5, std::floor(kRingDiameter * 0.1));
        for (size_t ring = 0; ring < 3; ++ring) {
            group->setTopColorBottomColorOfRing(ring, colors[ring].gradientDark, colors[ring].gradientLight);
            // Rings hold the no-value marker until activityCacheUpdated brings figures for their
            // day.
            group->setPercentageOfRing(ring, ActivityRingGroup::kNoRingValue);
            group->setDotPercentageOfRing(ring, ActivityRingGroup::kNoRingValue);
        }
        group->setBackingOrigin(0);
        m_groups.push_back(group);
    }
    m_ringsVC = std::make_shared<ActivityRingGroupsViewController>(m_groups, 3, 7, kRingDiameter * 1.1);
    addChildViewController(m_ringsVC);
    m_ringsVC->setRunsWhenPaused(true);
}

void MonthScrollViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    Rect bounds = view()->bounds();
    createRingVC();
    auto ringsView = m_ringsVC->view();
    ringsView->setBackgroundColor(Color::clear());
    ringsView->setFrame(bounds);

    auto self = std::static_pointer_cast<MonthScrollViewController>(shared_from_this());
    std::weak_ptr<FitMonthWeekViewDelegate> rowDelegate = std::static_pointer_cast<FitMonthWeekViewDelegate>(self);
    m_weekViews.clear();
    for (size_t i = 0; i < kRowCount; ++i) {
        auto row = MonthWeekView::create();
        row->setDelegate(rowDelegate);
        if (i == 0) {
            row->setMonthWeekStart(earliestDateToTileForMonth(Clock::currentDate()));
            row->setFrame({ 0, 0, bounds.size.width, row->preferredHeight() });
            // Scrolls past the first row and its gap, so the week holding the first of the month
            // begins at the top edge.
            m_scrollView->setContentOffset({ 0, row->preferredHeight() + kRowGap });
        } else {
            auto& above = m_weekViews.back();
            row->setMonthWeekStart(above->nextWeekStartDate());
            row->setFrame({ 0, above->frame().maxY() + kRowGap, bounds.size.width, row->preferredHeight() });
            // A row is loaded once the row below it exists, because the call also clears that
            // neighbour's previous goal. The last row has no such neighbour and gets its own call
            // after the loop.
            updateDataForWeekAdjacentWeekAscending(*above, row, true);
        }
        m_scrollView->addSubview(row);
        m_weekViews.push_back(row);
    }
    updateDataForWeekAdjacentWeekAscending(*m_weekViews.back(), nullptr, true);

    // The offset can travel 2 * kHomeOffset, the content height less the view height, so
    // kHomeOffset is the middle and leaves equal room both ways.
    m_scrollView->setContentSize({ bounds.size.width, bounds.size.height + 2 * kHomeOffset });
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setFrame(bounds);
    view()->addSubview(ringsView);
    view()->addSubview(m_scrollView);
    m_ringsVC->didMoveToParentViewController(self);
    relayoutRingGroups();
}

double MonthScrollViewController::heightOffsetForWeekRow(size_t row) const
{
    double sum = 0;
    // For row 2 this adds the heights and gaps of rows 0 and 1; the row's own cell origin follows
    // below. Rows can differ in height, so a plain multiplication would not do.
    for (size_t i = 0; i < row && i < m_weekViews.size(); ++i)
        sum += m_weekViews[i]->preferredHeight() + kRowGap;
    if (row < m_weekViews.size())
        sum += m_weekViews[row]->cellOriginY();
    return sum;
}

void MonthScrollViewController::relayoutRingGroups()
{
    double left = scaled(3.5, 19);
    double step = scaled(45.5, 56);
    double halfWidth = view()->frame().size.width / 2;
    double halfHeight = view()->frame().size.height / 2;
    for (size_t i = 0; i < m_groups.size(); ++i) {
        // Group 16 is row 2, column 2.
        size_t row = i / 7;
        int column = static_cast<int>(i % 7);
        auto& group = *m_groups[i];
        // Taking off half the view height converts a distance from the content's top into one from
        // the view's middle.
        group.setBackingOrigin(heightOffsetForWeekRow(row) - halfHeight);
        group.setAdditionalSpacing(m_weekViews[row]->heightForCellAtIndexOneTime(column, true));
        // The vertical part is liveCenterY without m_incrementAmount, so it suits rows freshly
        // laid out from zero, before any recentring shift.
        group.setCenter({ left + (kGroupSize * 0.25 - halfWidth) + step * column,
            group.backingOrigin() - m_panAmount.y + group.additionalSpacing() });
    }
    m_ringsVC->setNeedsRedraw();
}

void MonthScrollViewController::updateDataForWeekAdjacentWeekAscending(
    MonthWeekView& week, const std::shared_ptr<MonthWeekView>& adjacent, bool ascending)
{
    week.setCalorieGoal(std::nullopt);
    if (adjacent) {
        // When ascending, the neighbour is the later week, and its previous goal is unknown until
        // this week's data arrives. Otherwise the neighbour is the earlier week, and the goal it
        // already holds can be copied.
        if (ascending)
            adjacent->setPreviousCalorieGoal(std::nullopt);
        else
            week.setPreviousCalorieGoal(adjacent->calorieGoal());
    }
    // Weeks that have not begun have nothing to show.
    Date start = week.currentWeekStartDate();
    if (start.seconds - Clock::currentDate().seconds <= 0)
        FitnessThreeRingCache::loadWeekFromStartDate(start);
}

void MonthScrollViewController::resetDataToEmptyState(size_t first, size_t count)
{
    // Stops at the end of m_groups if the range runs past it. Redrawing is left to the caller.
    for (size_t i = first; i < first + count && i < m_groups.size(); ++i) {
        for (size_t ring : { kMoveRing, kExerciseRing, kStandRing })
            m_groups[i]->setPercentageOfRing(ring, ActivityRingGroup::kNoRingValue);
    }
}

void MonthScrollViewController::refreshData()
{
    for (size_t i = 0; i < m_weekViews.size(); ++i)
        updateDataForWeekAdjacentWeekAscending(
            *m_weekViews[i], i + 1 < m_weekViews.size() ? m_weekViews[i + 1] : nullptr, true);
}

std::shared_ptr<MonthWeekView> MonthScrollViewController::weekWithStartDate(Date date) const
{
    for (auto& row : m_weekViews) {
        // Matches the exact instant, so the date must already be a week start and not just a day
        // within the week.
        if (row->currentWeekStartDate() == date)
            return row;
    }
    return nullptr;
}

void MonthScrollViewController::activityCacheUpdated(const Notification& notification)
{
    auto start = notification.userInfo.find("startDate");
    if (start == notification.userInfo.end() || !start->second.ifDate())
        return;
    Date startDate = *start->second.ifDate();
    size_t row = 0;
    // A week may have been scrolled away since it was requested; it then matches no row and its
    // data is dropped.
    while (row < m_weekViews.size() && m_weekViews[row]->currentWeekStartDate() != startDate)
        ++row;
    if (row == m_weekViews.size())
        return;
    auto slots = FitnessThreeRingCache::slotsFromUserInfo(notification.userInfo);
    std::optional<double> goal;
    for (size_t s = 0; s < slots.size(); ++s) {
        // Slot 3 of row 2 fills group 2 * 7 + 3 = 17.
        auto& group = *m_groups[row * 7 + s];
        auto& summary = slots[s];
        if (!summary) {
            for (size_t ring : { kStandRing, kExerciseRing, kMoveRing })
                group.setPercentageOfRing(ring, ActivityRingGroup::kNoRingValue);
            continue;
        }
        group.setPercentageOfRing(kMoveRing, summary->energyBurnedGoalFraction());
        group.setPercentageOfRing(kExerciseRing, summary->briskMinutesGoalFraction());
        group.setPercentageOfRing(kStandRing, summary->activeHoursGoalFraction());
        // Later days overwrite earlier ones, so the week's goal is that of its last day with a
        // summary. With no summary at all, the goals stay as they are.
        goal = summary->energyBurnedGoal;
    }
    if (goal) {
        m_weekViews[row]->setCalorieGoal(goal);
        // The row below compares against this week, so it needs the same goal as its previous one.
        if (row + 1 < m_weekViews.size())
            m_weekViews[row + 1]->setPreviousCalorieGoal(goal);
    }
    m_ringsVC->setNeedsRedraw();
}

double MonthScrollViewController::liveCenterY(const ActivityPlacedRingGroup& group) const
{
    // The backing origin stays fixed while the user scrolls; the pan moves the ring, and
    // m_incrementAmount sums all recentring shifts. If a recentring lowers the offset from 300 to
    // 100, the shift is -200 and the two changes cancel, leaving the ring still on screen.
    return m_incrementAmount - m_panAmount.y + group.backingOrigin() + group.additionalSpacing();
}

void MonthScrollViewController::scrollViewDidScroll(ScrollView& scrollView)
{
    m_panAmount = scrollView.contentOffset();
    double y = std::trunc(m_panAmount.y);
    // Small drifts are left alone. Setting the offset home below may call back into this method,
    // and this test then keeps it from recentring again.
    if (std::abs(y - kHomeOffset) > kRecentringTolerance) {
        scrollView.setContentOffset({ 0, kHomeOffset });
        // Scrolled 120 past home, the shift is -120: every row moves up by as much as the offset
        // went back, so nothing jumps on screen.
        double shift = kHomeOffset - y;
        double third = scrollView.contentSize().height / 3;
        auto delegate = m_monthScrollDelegate.lock();
        for (auto& row : m_weekViews) {
            Rect frame = row->frame();
            frame.origin.y += shift;
            row->setFrame(frame);
            // Checks the row's shifted position against a band around one third of the content
            // height. The delegate therefore hears of a month only during a recentring, when a
            // title row lies in that band.
            if (delegate && frame.origin.y > third - kMonthTitleBandHalfWidth
                && frame.origin.y < third + kMonthTitleBandHalfWidth && row->weekContainsMonthTitle())
                delegate->scrolledPastMonthWithDate(row->nextWeekStartDate());
        }
        // Must be added before the recycling step, which uses the total to place a moved row's
        // rings.
        m_incrementAmount += shift;
        addAndRearrangeWeekviewsAndGroups();
    }
    // Only y follows the scroll; x belongs to the column and the palette transition.
    for (auto& group : m_groups) {
        Point center = group->center();
        group->setCenter({ center.x, liveCenterY(*group) });
    }
    // The rings controller does not exist until viewDidLoad has run createRingVC.
    if (m_ringsVC)
        m_ringsVC->setNeedsRedraw();
}

void MonthScrollViewController::placeGroupsOfRow(size_t row, double backingOrigin)
{
    auto& week = *m_weekViews[row];
    for (int column = 0; column < 7; ++column) {
        auto& group = *m_groups[row * 7 + static_cast<size_t>(column)];
        // Backing origin and spacing must both be set before liveCenterY reads them. The x stays
        // valid because groups change rows seven at a time and so keep their column.
        group.setBackingOrigin(backingOrigin);
        group.setAdditionalSpacing(week.heightForCellAtIndexOneTime(column, false));
        group.setCenter({ group.center().x, liveCenterY(group) });
    }
}

void MonthScrollViewController::addAndRearrangeWeekviewsAndGroups()
{
    auto first = m_weekViews.front();
    auto last = m_weekViews.back();
    double halfHeight = view()->frame().size.height / 2;
    // A recycled row's rings stand where its frame puts them, counted like a row without a title band above
    // its cells (the band is in its cells' own offsets), whatever band its neighbour has.
    auto backingOriginForRowAt
        = [&](double rowTop) { return rowTop - m_incrementAmount - halfHeight + kPlainCellOriginY; };
    // There is more than a row's height of empty space above the first row, so the last row is
    // re-dated and put on top. This branch returns, so one call moves at most one row.
    if (first->frame().origin.y > first->frame().size.height) {
        auto moved = last;
        m_weekViews.pop_back();
        // The new week has to be set before the height is read, since a title band can make weeks
        // differ in height.
        moved->setMonthWeekStart(first->previousWeekStartDate());
        double height = moved->preferredHeight();
        moved->setFrame({ first->frame().origin.x, first->frame().origin.y - (height + kRowGap),
            first->frame().size.width, height });
        m_weekViews.insert(m_weekViews.begin(), moved);
        // Brings the last seven groups to the front to match the moved row; without it every ring
        // would show under the wrong week.
        std::rotate(m_groups.begin(), m_groups.end() - 7, m_groups.end());
        resetDataToEmptyState(0, 7);
        updateDataForWeekAdjacentWeekAscending(*moved, first, true);
        // The frame already contains all shifts and liveCenterY adds them again, so they are taken
        // out here. A row top of 50, a shift total of 200 and a half height of 300 give 50 - 200 -
        // 300 + 30 = -420.
        placeGroupsOfRow(0, backingOriginForRowAt(moved->frame().origin.y));
        return;
    }
    // The last row starts less than its own height below the view's bottom edge, so the first row
    // is re-dated and appended.
    if (last->frame().origin.y < view()->frame().size.height + last->frame().size.height) {
        auto moved = first;
        m_weekViews.erase(m_weekViews.begin());
        moved->setMonthWeekStart(last->nextWeekStartDate());
        double height = moved->preferredHeight();
        moved->setFrame({ last->frame().origin.x, last->frame().origin.y + last->frame().size.height + kRowGap,
            last->frame().size.width, height });
        m_weekViews.push_back(moved);
        std::rotate(m_groups.begin(), m_groups.begin() + 7, m_groups.end());
        resetDataToEmptyState(kGroupCount - 7, 7);
        // Here the neighbour is the earlier week, so its goal is copied to the moved row as the
        // previous goal.
        updateDataForWeekAdjacentWeekAscending(*moved, last, false);
        placeGroupsOfRow(kRowCount - 1, backingOriginForRowAt(moved->frame().origin.y));
    }
}

void MonthScrollViewController::scrollToDateWindowHeight(Date date, double windowHeight)
{
    Calendar calendar = Calendar::current();
    Date monthWeek = startOfFitnessWeekOfFirstOfMonth(date);
    auto row = weekWithStartDate(monthWeek);
    double halfHeight = view()->frame().size.height / 2;
    // Rounding absorbs clock changes: three weeks less one hour are 20.96 days, which round to 21
    // and give 21 / 7 + 1 = 4 weeks.
    double days = (startOfFitnessWeek(date, calendar).seconds - monthWeek.seconds) / 86400;
    double weeks = std::floor(std::round(days) / 7) + 1;
    bool tall = MonthWeekView::kTitleBandHeight + MonthWeekView::kLineHeight * weeks > windowHeight;
    double inset = scaled(10, 30);
    // The month's first week is already tiled, so scrolling there is enough; otherwise all rows
    // are re-dated below and the offset jumps without animation.
    if (row) {
        double y = row->frame().origin.y - inset;
        if (tall)
            y += halfHeight - inset;
        m_scrollView->setContentOffsetAnimated({ 0, y }, true);
        return;
    }
    double width = view()->bounds().size.width;
    // Every row gets another week: the rings it showed belong to none of them.
    resetDataToEmptyState(0, m_groups.size());
    for (size_t i = 0; i < m_weekViews.size(); ++i) {
        auto& week = m_weekViews[i];
        if (i == 0) {
            week->setMonthWeekStart(earliestDateToTileForMonth(date));
            week->setFrame({ 0, 0, width, week->preferredHeight() });
            // Rows are laid out afresh from zero, so shifts from earlier recentrings no longer
            // apply.
            m_incrementAmount = 0;
            m_scrollView->setContentOffset({ 0, week->preferredHeight() + kRowGap });
            m_panAmount.y = week->preferredHeight() + kRowGap;
        } else {
            auto& above = m_weekViews[i - 1];
            week->setMonthWeekStart(above->nextWeekStartDate());
            week->setFrame({ 0, above->frame().maxY() + kRowGap, width, week->preferredHeight() });
        }
        week->setNeedsLayout();
        // The row below still has its old week at this point, but the call only clears its
        // previous goal and loads the week of this row.
        updateDataForWeekAdjacentWeekAscending(*week, i + 1 < m_weekViews.size() ? m_weekViews[i + 1] : nullptr, true);
    }
    relayoutRingGroups();
    if (tall) {
        Point offset = m_scrollView->contentOffset();
        offset.y -= halfHeight;
        // The scroll callback may re-centre at once; the rings follow the offset the scroller really has.
        m_scrollView->setContentOffset(offset);
        m_panAmount.y = m_scrollView->contentOffset().y;
    }
}

double MonthScrollViewController::centerXForRingAtPercent(size_t index, double percent) const
{
    double d = static_cast<double>(index % 7);
    double left = scaled(3.5, 19);
    double step = scaled(45.5, 56);
    double paletteLeft = scaled(78, 88);
    double paletteStep = scaled(30, 40);
    auto shown = viewIfLoaded();
    // Without a loaded view the half width counts as zero, and asking does not force the view to
    // load.
    double halfWidth = shown ? shown->frame().size.width / 2 : 0;
    double start = step * d + left + (kGroupSize * 0.25 - halfWidth);
    double end = (left + paletteLeft) + (d * (paletteStep + 6) - halfWidth);
    // Blends from the month column to the palette column. With the larger value of each pair,
    // column 2 goes from 2 * 56 + 19 = 131 plus a quarter of the group size to 19 + 88 + 2 * 46 =
    // 199, both less half the view width.
    return start + (end - start) * percent;
}

void MonthScrollViewController::setUpdatedPropertiesIndex(ActivityPlacedRingGroup& group, size_t index)
{
    double t = m_transitionPercent;
    for (size_t ring : { kStandRing, kExerciseRing })
        group.setOpacityOfRing(ring, (1 - t) * 0.8 + 0.2);
    group.setCenter({ centerXForRingAtPercent(index, t), group.center().y });
    group.setRingScale(1 - 0.2 * t);
}

void MonthScrollViewController::animateGroupToStartIndex(ActivityPlacedRingGroup& group, size_t index)
{
    ActivityPlacedRingGroup::Changes changes;
    // Percent 0 is the month layout, so a released transition returns each group to its own column
    // whatever percent it had reached.
    changes.center = Point { centerXForRingAtPercent(index, 0), group.center().y };
    changes.ringScale = 1.0;
    changes.opacities = { { kStandRing, 1.0 }, { kExerciseRing, 1.0 } };
    group.animate(kTransitionDuration, TimingFunction::named(TimingFunction::Name::Default), std::move(changes));
}

void MonthScrollViewController::transitionPercentFinal(double percent, bool final)
{
    // A final call ignores the percent and goes back to 0, and it runs even when nothing has
    // changed. Other steps under 0.01 are skipped, measured from the last applied value, so slow
    // movement still adds up.
    double t = final ? 0 : std::clamp(percent, 0.0, 1.0);
    if (!final && std::abs(t - m_transitionPercent) < 0.01)
        return;
    m_transitionPercent = t;
    Transaction::begin();
    Transaction::setAnimationDuration(kTransitionDuration + 0.1);
    // While the percent is being tracked, layers must jump to each value at once; only the final
    // return is animated.
    Transaction::setDisableActions(!final);
    for (auto& row : m_weekViews)
        row->animateWeekFinal(t, final);
    Transaction::commit();
    for (size_t i = 0; i < m_groups.size(); ++i) {
        if (final)
            animateGroupToStartIndex(*m_groups[i], i);
        else
            setUpdatedPropertiesIndex(*m_groups[i], i);
    }
    m_ringsVC->setNeedsRedraw();
}

void MonthScrollViewController::animateRingOnTouchCompletion(bool down, std::function<void(bool)> completion)
{
    // With no pressed group there is nothing to animate, but the completion still runs so that a
    // selection waiting on it is not lost.
    if (!m_pressedRingGroup) {
        if (completion)
            completion(true);
        return;
    }
    double opacity = down ? 0.7 : 1.0;
    ActivityPlacedRingGroup::Changes changes;
    changes.ringScale = down ? 0.93 : 1.0;
    changes.opacities = { { kStandRing, opacity }, { kExerciseRing, opacity }, { kMoveRing, opacity } };
    m_pressedRingGroup->animate(kPressDuration, TimingFunction::named(TimingFunction::Name::EaseInEaseOut),
        std::move(changes), std::move(completion));
    m_ringsVC->setNeedsRedraw();
}

void MonthScrollViewController::weekPressedOnDayDown(MonthWeekView& week, int32_t day, bool down)
{
    auto found
        = std::find_if(m_weekViews.begin(), m_weekViews.end(), [&](const auto& row) { return row.get() == &week; });
    if (found == m_weekViews.end())
        return;
    // Day 3 in the third row gives 3 + 7 * 2 = 17. The signed type lets a negative result be
    // rejected before the cast to size_t.
    auto index = static_cast<int64_t>(day) + 7 * (found - m_weekViews.begin());
    if (index < 0 || index >= static_cast<int64_t>(m_groups.size()))
        return;
    // Remembered after the press so that weekCellSelected can animate the same group back.
    m_pressedRingGroup = m_groups[static_cast<size_t>(index)];
    animateRingOnTouchCompletion(down, {});
}

void MonthScrollViewController::weekCellSelected(MonthWeekView&, Date date)
{
    std::weak_ptr<MonthScrollViewDelegate> weakDelegate = m_monthScrollDelegate;
    // The delegate learns of the selection from the animation's completion, not at the tap. The
    // weak pointer keeps a pending animation from extending the delegate's life.
    animateRingOnTouchCompletion(false, [weakDelegate, date](bool) {
        if (auto delegate = weakDelegate.lock())
            delegate->dateSelected(date);
    });
}
