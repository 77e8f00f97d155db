/*
 * Arranges up to four lines of text beside a ring view supplied from outside. Each setter stores
 * its text in a label and requests a layout; the layout stacks the visible lines under the
 * description and centres the ring vertically. The height comes from fixed parts and not from the
 * texts, so it can be asked for before they are set.
 */
#include "activity/day/WorkoutRingSummaryCell.h"

#include "activity/day/DayViewStyle.h"
#include "activity/util/FitnessViewAdditions.h"

#include <algorithm>
#include <cmath>

using namespace vyra;

WorkoutRingSummaryCell::WorkoutRingSummaryCell()
    : TableViewCell(TableViewCellStyle::Default, {})
    , m_descriptionLabel(DayViewStyle::whiteLabel(22))
    , m_goalLabel(DayViewStyle::whiteLabel(18))
    , m_timeLabel(DayViewStyle::whiteLabel(18))
    , m_weatherLabel(DayViewStyle::whiteLabel(18))
{
    setBackgroundColor(Color::black());
    setSelectionStyle(TableViewCellSelectionStyle::None);
    for (auto& label : { m_descriptionLabel, m_goalLabel, m_timeLabel, m_weatherLabel }) {
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(0.5);
        label->setTextAlignment(TextAlignment::Left);
        contentView()->addSubview(label);
    }
    // Hidden until a text arrives, so a workout without weather leaves no gap.
    m_weatherLabel->setHidden(true);
}

double WorkoutRingSummaryCell::scaled(double small, double big) const
{
    return FitnessViewAdditions::scaledValueForSmallWidthBigWidth(*this, small, big);
}

double WorkoutRingSummaryCell::topMargin() const
{
    return scaled(21, 21);
}

void WorkoutRingSummaryCell::setRingView(const std::shared_ptr<View>& ring)
{
    if (m_ring == ring)
        return;
    // The old ring is removed just when it still sits in this cell; if it has since moved to
    // another parent, it is left there. Passing null simply clears the ring.
    if (m_ring && m_ring->superview() == contentView())
        m_ring->removeFromSuperview();
    m_ring = ring;
    if (m_ring)
        contentView()->addSubview(m_ring);
    setNeedsLayout();
}

void WorkoutRingSummaryCell::setDescriptionString(const std::string& text, Color color)
{
    m_descriptionLabel->setText(text);
    m_descriptionLabel->setTextColor(color);
    setNeedsLayout();
}

void WorkoutRingSummaryCell::setGoalString(const std::string& text)
{
    m_goalLabel->setText(text);
    setNeedsLayout();
}

void WorkoutRingSummaryCell::setTimeString(const std::string& text)
{
    m_timeLabel->setText(text);
    setNeedsLayout();
}

void WorkoutRingSummaryCell::setWeatherString(const std::string& text)
{
    m_weatherLabel->setText(text);
    m_weatherLabel->setHidden(text.empty());
    setNeedsLayout();
}

Size WorkoutRingSummaryCell::sizeThatFits(Size size) const
{
    // The parts add up to 24 + 21 + 96 = 141 points.
    return { size.width, DayViewStyle::roundToScreen(scaled(24, 24) + topMargin() + kRingDiameter) };
}

void WorkoutRingSummaryCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    Rect b = contentView()->bounds();
    double w = b.width();
    double m = scaled(16, 24);
    Size description = DayViewStyle::fittedSize(*m_descriptionLabel);
    // Three margins are taken off: left, right and the gap before the ring. A width of 320 with
    // margins of 16 leaves 320 - 48 - 96 = 176, so the text ends at 192 and the ring starts at
    // 208.
    m_descriptionLabel->setFrame(
        { m, topMargin() + scaled(2, 5), std::max(0.0, w - 3 * m - kRingDiameter), description.height });
    double y = m_descriptionLabel->frame().maxY();
    // The next line starts where the last visible one ended; a hidden line adds nothing to y.
    for (auto& line : { m_goalLabel, m_timeLabel, m_weatherLabel }) {
        if (line->isHidden())
            continue;
        Size s = DayViewStyle::fittedSize(*line);
        line->setFrame({ m, y, w / 2, s.height });
        y += s.height;
    }
    if (m_ring) {
        // Rounded down to a whole point: a height of 141 gives 45 / 2 = 22.5, so the ring starts
        // at 22.
        m_ring->setFrame({ w - scaled(16, 16) - kRingDiameter, std::floor((b.height() - kRingDiameter) / 2),
            kRingDiameter, kRingDiameter });
    }
}
