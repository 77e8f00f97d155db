/*
 * Shows two title-over-value columns under a thin divider. The constructor creates the labels with
 * placeholder values, and each setter replaces one value and asks for a new layout. The layout
 * then measures the value heights again, while the titles keep the size they already have.
 */
#include "activity/day/StepsDistanceView.h"

#include "activity/day/DayViewStyle.h"
#include "activity/util/FitnessStrings.h"
#include "activity/util/FitnessUnitFormatter.h"
#include "platform/ui/ActivityRingsKit/ActivityTexts.h"

using namespace vyra;

namespace {

// Each value gets a frame of fixed width, about half the view, so a long number shrinks to fit
// instead of widening its column.
std::shared_ptr<Label> valueLabel()
{
    auto label = DayViewStyle::whiteLabel(22);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setText("-");
    return label;
}

}

StepsDistanceView::StepsDistanceView(Date date)
    : m_topDivider(DayViewStyle::filledView(Color::white(0.3)))
    , m_stepsTitle(DayViewStyle::greyTitle(FitnessStrings::localized("STEPS_LABEL")))
    , m_stepsValue(valueLabel())
    , m_distanceTitle(DayViewStyle::greyTitle(FitnessStrings::localized("DISTANCE_LABEL")))
    , m_distanceValue(valueLabel())
    , m_date(date)
{
    for (auto view : std::initializer_list<std::shared_ptr<View>> {
             m_topDivider, m_stepsTitle, m_stepsValue, m_distanceTitle, m_distanceValue })
        addSubview(view);
}

void StepsDistanceView::setStepCount(double steps)
{
    m_stepsValue->setText(ActivityTexts::numberText(steps, 0));
    setNeedsLayout();
}

void StepsDistanceView::setDistance(double metres)
{
    m_distanceValue->setAttributedText(FitnessUnitFormatter::attrStringWithValueUnit(
        ActivityTexts::distanceNumberText(metres), ActivityTexts::distanceUnitShortName()));
    setNeedsLayout();
}

void StepsDistanceView::layoutSubviews()
{
    // At a width of 320 the left value runs from 16 to 160 (320 / 2 - 16 = 144 wide), and the
    // right column starts at 172 and is 148 wide.
    double w = bounds().size.width, m = 16;
    m_topDivider->setFrame({ m, 0, w, DayViewStyle::roundToScreen(0.5) });
    Rect stepsTitle = m_stepsTitle->frame();
    m_stepsTitle->setFrame({ m, 5, stepsTitle.size.width, stepsTitle.size.height });
    m_stepsValue->setFrame(
        { m, 5 + stepsTitle.size.height, w / 2 - m, DayViewStyle::fittedSize(*m_stepsValue).height });
    Rect distanceTitle = m_distanceTitle->frame();
    double right = w / 2 + 12;
    m_distanceTitle->setFrame({ right, 5, distanceTitle.size.width, distanceTitle.size.height });
    m_distanceValue->setFrame(
        { right, 5 + distanceTitle.size.height, w - right, DayViewStyle::fittedSize(*m_distanceValue).height });
}
