/*
 * Lays out a black, unselectable row with two stacked labels and a hairline on top. The setters
 * change text and request a layout, which measures both labels again. A subclass can call this
 * layout first and then adjust the frames it leaves.
 */
#include "activity/day/WorkoutCell.h"

#include "activity/day/DayViewStyle.h"
#include "activity/util/FitnessViewAdditions.h"
#include "platform/ui/Screen.h"

using namespace vyra;

WorkoutCell::WorkoutCell(std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier))
    , m_titleLabel(DayViewStyle::whiteLabel(21))
    , m_valueLabel(DayViewStyle::whiteLabel(22))
    , m_topBorder(DayViewStyle::filledView(kBorderColor))
{
    setBackgroundColor(Color::black());
    setSelectionStyle(TableViewCellSelectionStyle::None);
    for (auto& label : { m_titleLabel, m_valueLabel }) {
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(0.5);
        contentView()->addSubview(label);
    }
    contentView()->addSubview(m_topBorder);
}

void WorkoutCell::setTitleColor(const std::string& title, Color color)
{
    m_titleLabel->setText(title);
    m_titleLabel->setTextColor(color);
    setNeedsLayout();
}

void WorkoutCell::setValueText(const std::string& value)
{
    m_valueLabel->setText(value);
    setNeedsLayout();
}

// One margin serves the title, the value and the border, so their left edges stay in line.
double WorkoutCell::margin() const
{
    return FitnessViewAdditions::scaledValueForSmallWidthBigWidth(*this, 16, 24);
}

void WorkoutCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    double w = contentView()->bounds().width();
    double m = margin();
    Size title = DayViewStyle::fittedSize(*m_titleLabel);
    m_titleLabel->setFrame({ m, 5, title.width, title.height });
    Size value = DayViewStyle::fittedSize(*m_valueLabel);
    // Limited to half the row, so a longer value shrinks, down to half its font size.
    m_valueLabel->setFrame({ m, m_titleLabel->frame().maxY(), w / 2, value.height });
    // One device pixel in points: 0.5 at a scale of 2. A scale that is not positive counts as 1,
    // which avoids dividing by zero.
    double pixel = 1 / (Screen::mainScreen().scale() > 0 ? Screen::mainScreen().scale() : 1);
    m_topBorder->setFrame({ m, 0, w - m, pixel });
}
