/*
 * Shows one calendar week as seven day cells, with a month title where a month begins and two goal
 * texts parked beyond the left edge. setMonthWeekStart dates the cells and finds the one holding
 * the 1st; that index then decides the row's height, which cells drop to a second line and where
 * the title sits. layoutSubviews gives each cell a full and a narrow frame, and animateWeekFinal
 * drives the peek by a fraction while m_animating holds layout off. Touches are mapped to a
 * column, shown as pressed on its cell and passed to the delegate, with the cell's date at the
 * end.
 */
#include "activity/month/MonthWeekView.h"

#include "activity/month/MonthNames.h"
#include "activity/util/FitnessStrings.h"
#include "activity/util/FitnessViewAdditions.h"
#include "platform/foundation/ComposedText.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"
#include "platform/ui/ActivityRingsKit/ActivityFonts.h"
#include "platform/ui/ActivityRingsKit/ActivityTexts.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Transaction.h"

#include <cmath>

using namespace vyra;

namespace {

constexpr double kTitleBandHalf = MonthWeekView::kTitleBandHeight / 2;
constexpr double kGoalTextWidth = 50;
constexpr double kTransitionDuration = 0.4 + 0.1;

double screenScale()
{
    // A screen reporting no usable scale counts as 1, so layers are not given a contents scale of
    // 0.
    double scale = Screen::mainScreen().scale();
    return scale > 0 ? scale : 1;
}

}

void MonthWeekTextLayer::drawInContext(GraphicsContext& context)
{
    if (m_string.empty())
        return;
    context.drawText(m_string, { 0, 0 }, m_font, m_color);
}

MonthWeekView::MonthWeekView()
    : m_monthTitle(std::make_shared<Label>())
    , m_topBorderLineOnDrag(Layer::create())
    , m_weeklyGoalLayer(MonthWeekTextLayer::create())
    , m_weekPercentImprovementLayer(MonthWeekTextLayer::create())
{
}

std::shared_ptr<MonthWeekView> MonthWeekView::create()
{
    auto row = std::make_shared<MonthWeekView>();
    // The cells are layers, not subviews, so touches arrive at the row itself and dayCellAtPoint
    // has to work out the column.
    for (auto& cell : row->m_dayCells) {
        cell = MonthDayCellLayer::create();
        row->layer()->addSublayer(cell);
    }
    row->m_monthTitle->setTextColor(Color::rgb(1.0, 39 / 255.0, 82 / 255.0, 1));
    row->m_monthTitle->setTextAlignment(TextAlignment::Center);
    row->m_monthTitle->setHidden(true);
    row->addSubview(row->m_monthTitle);

    row->m_topBorderLineOnDrag->setContentsScale(screenScale());
    row->m_topBorderLineOnDrag->setBackgroundColor(Color::whiteColor());
    row->m_topBorderLineOnDrag->setOpacity(0);
    row->layer()->addSublayer(row->m_topBorderLineOnDrag);
    for (auto& text : { row->m_weeklyGoalLayer, row->m_weekPercentImprovementLayer }) {
        text->setContentsScale(screenScale());
        text->setFont(ActivityFonts::displayFont(13));
        row->layer()->addSublayer(text);
    }
    row->m_weeklyGoalLayer->setForegroundColor(Color::whiteColor());
    // With both goals empty the texts start as dashes, so a row has something to show before its
    // data arrives.
    row->setCalorieGoal(std::nullopt);
    row->setPreviousCalorieGoal(std::nullopt);
    return row;
}

std::string MonthWeekView::monthStringFromDate(Date date)
{
    return ComposedText::upperCased(MonthNames::nameForDate(date, MonthNames::sharedStandaloneNames(true)),
        LocaleServices::currentLocaleIdentifier());
}

void MonthWeekView::setMonthWeekStart(Date date)
{
    // Rows are reused for other weeks, so the old index must go first: a week without a 1st would
    // otherwise keep the last week's title and height.
    m_firstDayOfMonthCellIndex = -1;
    for (int i = 0; i < 7; ++i) {
        auto& cell = m_dayCells[static_cast<size_t>(i)];
        cell->setHidden(false);
        // A result of 1 marks the first day of a month. A week of 29, 30, 31, 1, 2, 3, 4 gives
        // index 3.
        if (cell->setWeekStartIndex(date, i) == 1)
            m_firstDayOfMonthCellIndex = i;
    }
    m_monthTitle->setHidden(!weekContainsMonthTitle());
    if (weekContainsMonthTitle())
        m_monthTitle->setText(monthStringFromDate(m_dayCells[static_cast<size_t>(m_firstDayOfMonthCellIndex)]->date()));
    setNeedsLayout();
}

double MonthWeekView::preferredHeight() const
{
    // Valid once setMonthWeekStart has run. A week with the 1st at index 3 is split: cells 0 to 2
    // on one line, then the title band, then cells 3 to 6 on a second line.
    if (weekStartsOnFirstOfMonth())
        return kTitleBandHeight + kLineHeight;
    if (weekIsSplitBetweenMonths())
        return kTitleBandHeight + 2 * kLineHeight;
    return kLineHeight;
}

double MonthWeekView::cellOriginY() const
{
    return weekStartsOnFirstOfMonth() ? kTitleBandHeight + 30 : 30;
}

double MonthWeekView::heightForCellAtIndexOneTime(int column, bool oneTime) const
{
    // The result is 14 below the top of the line holding the column's cell, matching the cell
    // origins set in layoutSubviews. In a split week with the 1st at index 3, column 2 gets 14 and
    // column 3 gets kTitleBandHeight + kLineHeight + 14. oneTime drops the band only when the week
    // starts on the 1st.
    if (weekStartsOnFirstOfMonth())
        return oneTime ? 14 : kTitleBandHeight + 14;
    if (weekIsSplitBetweenMonths() && column >= m_firstDayOfMonthCellIndex)
        return kTitleBandHeight + kLineHeight + 14;
    return 14;
}

Date MonthWeekView::currentWeekStartDate() const
{
    return m_dayCells.front()->date();
}

Date MonthWeekView::previousWeekStartDate() const
{
    // Steps in calendar days, not seconds, because a week with a daylight-saving change is not 168
    // hours long.
    return Calendar::current().dateByAddingDays(currentWeekStartDate(), -7);
}

Date MonthWeekView::nextWeekStartDate() const
{
    return Calendar::current().dateByAddingDays(m_dayCells.back()->date(), 1);
}

void MonthWeekView::setCalorieGoal(std::optional<double> kilocalories)
{
    m_calorieGoal = kilocalories;
    std::string unit = FitnessStrings::localized("cal");
    if (!m_calorieGoal) {
        m_weeklyGoalLayer->setString("- " + unit);
        return;
    }
    m_weeklyGoalLayer->setString(ActivityTexts::numberText(std::round(*m_calorieGoal), 0) + unit);
    // The two goals may be set in either order; whichever setter runs second finds both values and
    // works out the change.
    if (m_previousCalorieGoal)
        calculatePercentChangeFromGoal();
}

void MonthWeekView::setPreviousCalorieGoal(std::optional<double> kilocalories)
{
    m_previousCalorieGoal = kilocalories;
    if (!m_previousCalorieGoal) {
        setChangeText("-", Color::gray());
        return;
    }
    if (m_calorieGoal)
        calculatePercentChangeFromGoal();
}

void MonthWeekView::setChangeText(std::string text, Color color)
{
    m_weekPercentImprovementLayer->setString(std::move(text));
    m_weekPercentImprovementLayer->setForegroundColor(color);
}

void MonthWeekView::calculatePercentChangeFromGoal()
{
    // Whole kilocalories on both sides; a goal missing on either side leaves nothing to compare.
    auto g = static_cast<int64_t>(std::llround(m_calorieGoal.value_or(0)));
    auto q = static_cast<int64_t>(std::llround(m_previousCalorieGoal.value_or(0)));
    // A zero previous goal would divide by zero, and a zero current goal would read as a full
    // drop, so both show a dash.
    if (g == 0 || q == 0) {
        setChangeText("-", Color::gray());
        return;
    }
    auto change = static_cast<float>(static_cast<double>(g) / static_cast<double>(q) - 1);
    std::string text = ActivityTexts::percentText(change);
    // Separates a visible fall from one that rounds away: 1800 after 2000 gives -10 and the
    // calorie colour, 1999 after 2000 gives 0 and gray.
    auto k = std::lround(static_cast<double>(change) * 100);
    if (change > 0)
        setChangeText("+" + text, ActivityColorSet::brisk().textColor);
    else if (k != 0)
        setChangeText(text, ActivityColorSet::calorie().textColor);
    else
        setChangeText(text, Color::gray());
}

void MonthWeekView::layoutSubviews()
{
    View::layoutSubviews();
    // In a peek the cells stand between their two layouts, and laying out now would throw them
    // back to full width.
    if (m_animating != 0)
        return;
    double width = bounds().size.width;
    double left = FitnessViewAdditions::scaledValueForSmallWidthBigWidth(*this, 3.5, 19);
    double step = FitnessViewAdditions::scaledValueForSmallWidthBigWidth(*this, 45.5, 56);
    double narrowLeft = FitnessViewAdditions::scaledValueForSmallWidthBigWidth(*this, 81.5, 107);
    double narrowStep = FitnessViewAdditions::scaledValueForSmallWidthBigWidth(*this, 30, 40) + 6;
    Size cellSize = MonthDayCellLayer::kPreferredSize;

    Transaction::begin();
    // Layers animate frame changes by themselves; with actions off, a reused row takes its new
    // places at once.
    Transaction::setDisableActions(true);
    // The first pass sets only the columns, since the title needs its cell's horizontal centre;
    // the second pass moves cells down to their lines.
    for (size_t i = 0; i < m_dayCells.size(); ++i)
        m_dayCells[i]->setFrame({ left + static_cast<double>(i) * step, 0, cellSize.width, cellSize.height });
    if (weekContainsMonthTitle()) {
        auto& first = m_dayCells[static_cast<size_t>(m_firstDayOfMonthCellIndex)];
        m_monthTitle->setHidden(false);
        m_monthTitle->sizeToFit();
        Size size = m_monthTitle->frame().size;
        double y = kTitleBandHalf - size.height / 2 + (weekStartsOnFirstOfMonth() ? 0 : kLineHeight);
        double x = first->position().x - size.width / 2;
        // The amount taken off x to keep the title inside the row, kept for animateWeekFinal to
        // reuse. In a row 320 wide, a title 60 wide centred at 300 would end at 330, so 10 is
        // taken off. At the left edge the value is negative and lines the title's left side up
        // with the cell's.
        m_monthTitleXPositionAdjustment = 0;
        if (x + size.width > width)
            m_monthTitleXPositionAdjustment = x + size.width - width;
        else if (x < 0)
            m_monthTitleXPositionAdjustment = (cellSize.width - size.width) / 2;
        m_monthTitle->setFrame({ x - m_monthTitleXPositionAdjustment, y, size.width, size.height });
    }
    for (size_t i = 0; i < m_dayCells.size(); ++i) {
        auto& cell = m_dayCells[i];
        Rect frame = cell->frame();
        if (weekStartsOnFirstOfMonth())
            frame.origin.y = kTitleBandHeight;
        else if (weekIsSplitBetweenMonths() && static_cast<int32_t>(i) >= m_firstDayOfMonthCellIndex)
            frame.origin.y = kTitleBandHeight + kLineHeight;
        cell->setFrame(frame);
        cell->setFullFrame(frame);
        // This is a centre, not a left edge, hence the half width taken off below. With the
        // small-width values the centres run from 83.5 to 299.5 in steps of 36.
        double cx = narrowLeft + static_cast<double>(i) * narrowStep + 2;
        cell->setNarrowFrame({ cx - cellSize.width / 2, frame.origin.y + 5, cellSize.width - 5, cellSize.height });
        // Called directly, inside the transaction, so the cell's own sublayers move without
        // animation too.
        cell->layoutSublayers();
    }
    Transaction::commit();

    m_topBorderLineOnDrag->setFrame({ 3, 0, width - 3, 1 });
    m_weeklyGoalLayer->setFrame({ -kGoalTextWidth, 2, kGoalTextWidth, 14 });
    m_weekPercentImprovementLayer->setFrame({ -kGoalTextWidth, 16, kGoalTextWidth, 14 });
}

void MonthWeekView::animateWeekFinal(double t, bool final)
{
    // Stays set between the steps of a drag; only a call with final set clears it, so each peek
    // must end with one.
    m_animating = 1;
    // The cells go first because the title's new x is read from its cell's position afterwards.
    for (auto& cell : m_dayCells)
        cell->setDayScalingWithinMainMonthAnimated(t, true, true);
    if (weekContainsMonthTitle()) {
        auto& first = m_dayCells[static_cast<size_t>(m_firstDayOfMonthCellIndex)];
        auto titleLayer = m_monthTitle->layer();
        if (final) {
            Point to { first->position().x - m_monthTitleXPositionAdjustment, titleLayer->position().y };
            auto animation = BasicAnimation::create("position");
            // The start value must be read before setPosition below overwrites it; setting the
            // position as well keeps the title in place when the animation ends.
            animation->setFromValue(AnimationValue { titleLayer->position() });
            animation->setToValue(AnimationValue { to });
            animation->setDuration(kTransitionDuration);
            titleLayer->addAnimation(animation, "position");
            titleLayer->setPosition(to);
        } else {
            Rect frame = m_monthTitle->frame();
            frame.origin.x = first->position().x - frame.size.width / 2 - m_monthTitleXPositionAdjustment;
            m_monthTitle->setFrame(frame);
        }
    }
    for (auto& text : { m_weekPercentImprovementLayer, m_weeklyGoalLayer }) {
        Rect frame = text->frame();
        double w = m_weekPercentImprovementLayer->frame().size.width;
        // Slides the texts in from the left: with a width of 50, t of 0 gives -50 (just out of
        // view), 0.5 gives -23.5 and 1 gives 3.
        frame.origin.x = (w + 3) * t - w;
        text->setFrame(frame);
    }
    Rect line = m_topBorderLineOnDrag->frame();
    line.origin.x = (t - 1) * 3;
    m_topBorderLineOnDrag->setFrame(line);
    m_topBorderLineOnDrag->setOpacity(t / 6);
    if (final)
        m_animating = 0;
}

std::shared_ptr<MonthDayCellLayer> MonthWeekView::dayCellAtPoint(Point point)
{
    double columnWidth = std::floor(bounds().size.width / 7);
    if (columnWidth <= 0)
        return nullptr;
    // Only x matters, as a column holds one cell whichever line it is on. In a row 375 wide
    // columns are 53 wide, so x of 100 gives column 1, while 0 and anything past 371 give no cell.
    auto column = static_cast<int32_t>(std::ceil(point.x / columnWidth)) - 1;
    if (column < 0 || column >= 7)
        return nullptr;
    // Remembered for the delegate calls in touchesBegan and touchesMoved, which report the column
    // by number.
    m_pressedDayOfWeek = column;
    return m_dayCells[static_cast<size_t>(column)];
}

std::shared_ptr<MonthDayCellLayer> MonthWeekView::dayCellWithTouches(const TouchList& touches)
{
    if (touches.empty())
        return nullptr;
    return dayCellAtPoint(touches.front().locationInView(this));
}

void MonthWeekView::touchesBegan(const TouchList& touches)
{
    // A touch that misses the columns stores null, so the later events of that touch do nothing.
    m_pressedDayCell = dayCellWithTouches(touches);
    if (!m_pressedDayCell)
        return;
    m_pressedDayCell->pressToTransition(true);
    if (auto delegate = m_delegate.lock())
        delegate->weekPressedOnDayDown(*this, m_pressedDayOfWeek, true);
}

void MonthWeekView::touchesMoved(const TouchList&)
{
    if (!m_pressedDayCell)
        return;
    // Any movement ends the pressed look, but the cell is kept. A cancelled touch comes through
    // here too and selects nothing.
    m_pressedDayCell->pressToTransition(false);
    if (auto delegate = m_delegate.lock())
        delegate->weekPressedOnDayDown(*this, m_pressedDayOfWeek, false);
}

void MonthWeekView::touchesCancelled(const TouchList& touches)
{
    touchesMoved(touches);
}

void MonthWeekView::touchesEnded(const TouchList&)
{
    // The pressed cell stays until the next touch begins, so a touch that moved still picks its day.
    if (!m_pressedDayCell)
        return;
    m_pressedDayCell->pressToTransition(false);
    // No weekPressedOnDayDown with false is sent on this path; weekCellSelected is what tells the
    // delegate that the press is over.
    if (auto delegate = m_delegate.lock())
        delegate->weekCellSelected(*this, m_pressedDayCell->date());
}
