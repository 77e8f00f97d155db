/*
 * Extends the plain workout row with resting and total calories. The active amount is remembered
 * because the total is worked out again when the resting amount comes in, but the resting amount
 * itself is not kept. The layout lets the base row place its title and value first, then aligns
 * the two columns to them and narrows both so that they end before the resting column.
 */
#include "activity/day/WorkoutCaloriesCell.h"

#include "activity/day/DayViewStyle.h"
#include "activity/util/FitnessStrings.h"
#include "platform/ui/ActivityRingsKit/ActivityTexts.h"

using namespace vyra;
using FitnessStrings::localized;

WorkoutCaloriesCell::WorkoutCaloriesCell()
    : WorkoutCell("calorieCell")
    , m_totalTitleLabel(DayViewStyle::whiteLabel(18))
    , m_totalValueLabel(DayViewStyle::whiteLabel(18))
    , m_restingTitleLabel(DayViewStyle::whiteLabel(18))
    , m_restingValueLabel(DayViewStyle::whiteLabel(18))
{
    m_totalTitleLabel->setText(localized("TOTAL_TITLE"));
    m_restingTitleLabel->setText(localized("RESTING_TITLE"));
    for (auto& title : { m_totalTitleLabel, m_restingTitleLabel })
        title->setTextColor(DayViewStyle::kTitleGrey);
    for (auto& value : { m_totalValueLabel, m_restingValueLabel }) {
        value->setAdjustsFontSizeToFitWidth(true);
        value->setMinimumScaleFactor(0.5);
    }
    for (auto& label : { m_restingTitleLabel, m_restingValueLabel, m_totalTitleLabel, m_totalValueLabel })
        contentView()->addSubview(label);
}

std::string WorkoutCaloriesCell::stringFromValue(double kilocalories)
{
    return ActivityTexts::numberText(kilocalories, 0);
}

// Sets the total back to the active amount alone, so a caller that knows the resting calories must
// call setRestingCalories again afterwards.
void WorkoutCaloriesCell::setActiveCalories(double kilocalories)
{
    m_activeCalories = kilocalories;
    setValueText(stringFromValue(kilocalories) + " " + localized("CALORIES_SHORT"));
    m_totalValueLabel->setText(stringFromValue(kilocalories));
    setNeedsLayout();
}

void WorkoutCaloriesCell::setRestingCalories(double kilocalories)
{
    m_restingValueLabel->setText(stringFromValue(kilocalories));
    // With 250 active and 80 resting calories the total reads 330; the sum is taken before it is
    // formatted.
    m_totalValueLabel->setText(stringFromValue(m_activeCalories + kilocalories));
    setNeedsLayout();
}

void WorkoutCaloriesCell::layoutSubviews()
{
    WorkoutCell::layoutSubviews();
    double w = contentView()->bounds().width();
    // For a content width of 320 the columns start at 160 and 240, each value being at most 80
    // wide.
    double restingX = DayViewStyle::roundToScreen(w / 2);
    double totalX = DayViewStyle::roundToScreen(3 * w / 4);
    double titleBottom = titleLabel()->frame().maxY();
    double valueBottom = valueLabel()->frame().maxY();
    // Each column: its value level with the row's title, its title level with the row's value.
    auto column = [&](Label& title, Label& value, double x) {
        Size v = DayViewStyle::fittedSize(value);
        // Aligned by the bottom edge, one point above the neighbouring label's bottom, so
        // differing text heights don't shift the line.
        value.setFrame({ x, titleBottom - 1 - v.height, w / 4, v.height });
        Size t = DayViewStyle::fittedSize(title);
        title.setFrame({ x, valueBottom - 1 - t.height, t.width, t.height });
    };
    column(*m_restingTitleLabel, *m_restingValueLabel, restingX);
    column(*m_totalTitleLabel, *m_totalValueLabel, totalX);
    Rect title = titleLabel()->frame();
    title.size.width = std::max(0.0, std::min(title.width(), restingX - title.x()));
    titleLabel()->setFrame(title);
    Rect value = valueLabel()->frame();
    // The x is taken off twice, once for the left margin and once for an equal gap before the
    // column: 160 - 16 - 16 = 128. The lower limit of 0 keeps a very narrow row from getting a
    // negative width.
    value.size.width = std::max(0.0, restingX - value.x() - value.x());
    valueLabel()->setFrame(value);
}
