/*
 * Keeps 21 ring groups, seven for each of three weeks, and draws them shifted by the offset of a
 * hidden scroll view. The group order, the centres and m_weekStartingDates must stay in step:
 * index 0 to 6 is the week before, 7 to 13 the shown one, 14 to 20 the one after. Loading a week
 * only asks the cache; its notification later brings the values, which are matched to a week by
 * start date. When a scroll rests on an outer page, the weeks shift by one, the offset returns to
 * the middle, and the delegate hears of it if a finger started the move.
 */
#include "activity/navigation/PaletteScrollViewController.h"

#include "activity/data/FitnessDayViewCache.h"
#include "activity/util/FitnessViewAdditions.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/PanGestureRecognizer.h"

#include <algorithm>
#include <cmath>

using namespace vyra;

namespace FitnessWeeks {

int firstWeekday()
{
    // The fallback must agree with the 2 in startOfFitnessWeek, or the weekday letters and the
    // rings would begin on different days.
    auto store = FitnessDayViewCache::healthStore();
    return store ? store->firstWeekdayForWeeklyGoals() : 2;
}

Date startOfFitnessWeek(Date date)
{
    Calendar calendar = Calendar::current();
    if (auto store = FitnessDayViewCache::healthStore())
        return store->startOfFitnessWeekBeforeDate(date, calendar);
    Date day = calendar.startOfDay(date);
    // Adding 7 before the remainder keeps the step back between 0 and 6: weekday 2 gives 0, while
    // weekday 1 gives (1 - 2 + 7) % 7 = 6.
    return calendar.dateByAddingDays(day, -((calendar.components(day).weekday - 2 + 7) % 7));
}

}

void PaletteRingsView::drawRect(GraphicsContext& context, const Rect&)
{
    Point middle { bounds().width() / 2, bounds().height() / 2 };
    // Groups and centres pair up by index, so the loop ends with the shorter list if they are not
    // yet the same length.
    for (size_t i = 0; i < m_groups.size() && i < m_centers.size(); ++i)
        m_groups[i].draw(context, { middle.x + m_centers[i].x, middle.y + m_centers[i].y });
}

PaletteScrollViewController::PaletteScrollViewController() = default;

std::shared_ptr<PaletteScrollViewController> PaletteScrollViewController::create()
{
    auto controller = std::make_shared<PaletteScrollViewController>();
    // The observer holds only a weak pointer, so the event center does not keep the controller
    // alive, and an update that comes too late finds nothing to call.
    std::weak_ptr<PaletteScrollViewController> weak = controller;
    EventCenter::defaultCenter().addObserver(
        controller, kFitnessActivityCacheUpdatedNotification, [weak](const Notification& notification) {
            if (auto self = weak.lock())
                self->activityCacheUpdated(notification);
        });
    return controller;
}

PaletteScrollViewController::~PaletteScrollViewController()
{
    EventCenter::defaultCenter().removeObserver(this);
}

double PaletteScrollViewController::viewWidth() const
{
    // Asking for the width must not load the view, so an unloaded controller answers 0.
    auto v = viewIfLoaded();
    return v ? v->frame().width() : 0;
}

void PaletteScrollViewController::viewDidLoad()
{
    auto& groups = m_ringsView->groups();
    groups.clear();
    for (int i = 0; i < kGroupCount; ++i) {
        auto group = ActivityRingGroup::threeRing(std::floor(kRingDiameter * 0.1), kRingSpacing);
        // Groups start without values, so a day shows no progress until the cache has delivered
        // its week.
        for (size_t ring = 0; ring < 3; ++ring)
            group.setPercentage(ring, ActivityRingGroup::kNoRingValue);
        groups.push_back(std::move(group));
    }
    m_ringsView->setBackgroundColor(std::nullopt);
    m_ringsView->setFrame(view()->bounds());
    view()->addSubview(m_ringsView);

    // The scroll view shows nothing: the rings view carries its pan, so a drag on the rings pages it.
    m_scrollView = std::make_shared<ScrollView>(m_ringsView->bounds());
    m_scrollView->setHidden(true);
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setScrollDelegate(sharedAs<PaletteScrollViewController>());
    m_ringsView->addSubview(m_scrollView);
    m_ringsView->addGestureRecognizer(m_scrollView->panGestureRecognizer());
    m_wasTouched = false;
    recenterGroups();
}

void PaletteScrollViewController::viewWillLayoutSubviews()
{
    Rect bounds = view()->bounds();
    m_ringsView->setFrame(bounds);
    m_scrollView->setFrame(m_ringsView->bounds());
    // A pass that changes nothing leaves a running slide alone: it ends on its page and shifts the weeks.
    if (bounds.size == m_laidOutSize)
        return;
    m_laidOutSize = bounds.size;
    m_scrollView->setContentSize({ 3 * m_ringsView->bounds().width(), bounds.height() });
    // The middle page is the resting place, which leaves one page to scroll to on either side. The
    // offset is then copied to m_panAmount so that the centres below are worked out for the new
    // width.
    m_scrollView->setContentOffset({ viewWidth(), 0 });
    m_panAmount = m_scrollView->contentOffset();
    recenterGroups();
}

Point PaletteScrollViewController::centerForRingAtIndexWithRingDiameter(int index, double diameter) const
{
    auto v = viewIfLoaded();
    if (!v)
        return {};
    double w = v->frame().width();
    double x = FitnessViewAdditions::scaledValueForSmallWidthBigWidth(*v, 3.5, 19) + diameter / 2 - w / 2
        + (index / 7) * w + FitnessViewAdditions::scaledValueForSmallWidthBigWidth(*v, 45.5, 56) * (index % 7)
        - m_panAmount.x;
    return { x, 10 };
}

void PaletteScrollViewController::recenterGroups()
{
    auto& centers = m_ringsView->centers();
    centers.resize(m_ringsView->groups().size());
    for (size_t i = 0; i < centers.size(); ++i)
        centers[i] = centerForRingAtIndexWithRingDiameter(static_cast<int>(i), kRingDiameter);
    m_ringsView->setNeedsDisplay();
}

void PaletteScrollViewController::reloadViewDataAtDate(Date date)
{
    // The dates are set before the load, because fillRingsInWeekStartingDate drops weeks that are
    // not among the three.
    Date start = FitnessWeeks::startOfFitnessWeek(date);
    Calendar calendar = Calendar::current();
    m_weekStartingDates = { calendar.dateByAddingDays(start, -7), start, calendar.dateByAddingDays(start, 7) };
    refreshData();
}

void PaletteScrollViewController::refreshData()
{
    for (Date start : m_weekStartingDates)
        FitnessThreeRingCache::loadWeekFromStartDate(start);
}

void PaletteScrollViewController::scrollWeekViewToTargetAnimated(Point target, bool animated)
{
    if (!m_scrollView)
        return;
    m_scrollView->setContentOffsetAnimated(target, animated);
    // An animated scroll is completed by scrollViewDidEndScrollingAnimation, which also turns
    // touches back on. A plain jump is adjusted right here.
    if (animated)
        prepareForScrollAnimationStart();
    else
        readjustOffsetIfNecessary();
}

// Returns 0, 7 or 14, or -1 for a week not held. The comparison is exact, so the date must be the
// very start of the week and not just a day within it.
int PaletteScrollViewController::findStartingIndexOfGroupForDate(Date date) const
{
    for (size_t i = 0; i < m_weekStartingDates.size(); ++i)
        if (m_weekStartingDates[i] == date)
            return static_cast<int>(i) * 7;
    return -1;
}

void PaletteScrollViewController::activityCacheUpdated(const Notification& notification)
{
    auto start = notification.userInfo.find("startDate");
    if (start == notification.userInfo.end() || !start->second.ifDate())
        return;
    fillRingsInWeekStartingDate(
        FitnessThreeRingCache::slotsFromUserInfo(notification.userInfo), *start->second.ifDate());
}

void PaletteScrollViewController::fillRingsInWeekStartingDate(const WeekSummarySlots& slots, Date startDate)
{
    // An answer for a week that has been scrolled away in the meantime ends here, so it cannot
    // overwrite the rings of another week.
    int k = findStartingIndexOfGroupForDate(startDate);
    if (k < 0)
        return;
    auto& groups = m_ringsView->groups();
    if (groups.empty())
        return;
    auto& centers = m_ringsView->centers();
    for (int j = 0; j < 7; ++j) {
        int index = k + j;
        if (index < 0 || index >= kGroupCount)
            continue;
        auto& group = groups[static_cast<size_t>(index)];
        if (static_cast<size_t>(index) < centers.size())
            centers[static_cast<size_t>(index)] = centerForRingAtIndexWithRingDiameter(index, kRingDiameter);
        auto& summary = slots[static_cast<size_t>(j)];
        // A day without a summary is set back to no value, since its group may still hold the
        // numbers of a week it showed earlier.
        group.setPercentage(0, summary ? summary->activeHoursGoalFraction() : ActivityRingGroup::kNoRingValue);
        group.setPercentage(1, summary ? summary->briskMinutesGoalFraction() : ActivityRingGroup::kNoRingValue);
        group.setPercentage(2, summary ? summary->energyBurnedGoalFraction() : ActivityRingGroup::kNoRingValue);
    }
    m_ringsView->setNeedsDisplay();
}

void PaletteScrollViewController::scrollViewDidScroll(ScrollView& scrollView)
{
    m_panAmount = scrollView.contentOffset();
    recenterGroups();
}

void PaletteScrollViewController::scrollViewWillBeginDecelerating(ScrollView&)
{
    prepareForScrollAnimationStart();
    // Marks the move as the user's. Slides started by code never pass here, so
    // readjustOffsetIfNecessary does not report them to the delegate.
    m_wasTouched = true;
}

void PaletteScrollViewController::scrollViewDidEndDecelerating(ScrollView&)
{
    // Must run before the flag is cleared, because it reads the flag to decide whether to tell the
    // delegate.
    scrollAnimationFinished();
    m_wasTouched = false;
}

void PaletteScrollViewController::scrollViewDidEndScrollingAnimation(ScrollView&)
{
    scrollAnimationFinished();
}

void PaletteScrollViewController::prepareForScrollAnimationStart()
{
    // No taps on rings that are still moving.
    view()->setUserInteractionEnabled(false);
}

void PaletteScrollViewController::scrollAnimationFinished()
{
    readjustOffsetIfNecessary();
    view()->setUserInteractionEnabled(true);
}

bool PaletteScrollViewController::representsOffscreenPage(double x) const
{
    // With a width of 375 the outer pages rest at 0 and 750, and 375 is the middle, where nothing
    // needs to shift.
    return x == 0 || x == 2 * viewWidth();
}

void PaletteScrollViewController::readjustOffsetIfNecessary()
{
    double x = m_scrollView->contentOffset().x;
    if (!representsOffscreenPage(x))
        return;
    // The jump back by one page and the shift of the groups in add cancel out, so the same week
    // stays in view. The old x is kept, as it still tells the direction.
    m_scrollView->setContentOffset({ viewWidth(), 0 });
    add(x == 0);
    if (!m_wasTouched)
        return;
    if (auto delegate = m_delegate.lock())
        delegate->paletteScrolledInDirection(x == 0 ? -1 : 1);
}

// Reuses the seven groups of the week that drops out for the new one. Going back, weeks A, B, C
// become new, A, B, and groups 14 to 20 move to the front; going forward they become B, C, new,
// and groups 0 to 6 move to the end. It needs the groups made in viewDidLoad.
void PaletteScrollViewController::add(bool back)
{
    auto& groups = m_ringsView->groups();
    Calendar calendar = Calendar::current();
    if (back) {
        std::rotate(groups.begin(), groups.end() - 7, groups.end());
        Date start = calendar.dateByAddingDays(m_weekStartingDates[0], -7);
        m_weekStartingDates = { start, m_weekStartingDates[0], m_weekStartingDates[1] };
    } else {
        std::rotate(groups.begin(), groups.begin() + 7, groups.end());
        Date start = calendar.dateByAddingDays(m_weekStartingDates[2], 7);
        m_weekStartingDates = { m_weekStartingDates[1], m_weekStartingDates[2], start };
    }
    recenterGroups();
    // Only the new outer week has to be loaded, as the other two brought their rings along.
    FitnessThreeRingCache::loadWeekFromStartDate(back ? m_weekStartingDates[0] : m_weekStartingDates[2]);
}

std::optional<Date> PaletteScrollViewController::dayWithTouches(const TouchList& touches) const
{
    auto v = viewIfLoaded();
    if (touches.empty() || !v || v->bounds().width() <= 0)
        return std::nullopt;
    double x = touches.front().locationInView(v.get()).x;
    // Each day owns a seventh of the width: at 350 wide, a touch at x = 120 gives floor(120 / 50)
    // = 2, the third day of the shown week.
    int column = static_cast<int>(std::floor(x / (v->bounds().width() / 7)));
    return Calendar::current().dateByAddingDays(m_weekStartingDates[1], column);
}

void PaletteScrollViewController::touchesBegan(const TouchList& touches)
{
    // The day is fixed where the touch begins, so a finger that strays before lifting still
    // selects the first day.
    m_dateTouched = dayWithTouches(touches);
}

void PaletteScrollViewController::touchesEnded(const TouchList&)
{
    if (!m_dateTouched)
        return;
    if (auto delegate = m_delegate.lock())
        delegate->paletteDateSelected(*m_dateTouched);
}
