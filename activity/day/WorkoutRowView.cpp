/*
 * Turns one workout into a row and into the goal details that its detail screen needs. The
 * constructor works out the colours, the completion factor and the ring picture once, then builds
 * the subviews from them. Later calls read those stored results, so a row shows one workout for
 * its whole life and a change of workout needs a new row. The workout must not be null.
 */
#include "activity/day/WorkoutRowView.h"

#include "activity/day/DayViewStyle.h"
#include "activity/day/RingViewFactory.h"
#include "activity/day/WorkoutGoalDetail.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/ActivityRingsKit/ActivityFonts.h"
#include "platform/ui/ActivityRingsKit/ActivityWorkoutFormatting.h"

#include <cmath>

using namespace vyra;

namespace {

constexpr Size kChevronSize { 8, 13 };

TextAttributes whiteText(double pointSize)
{
    TextAttributes attributes;
    attributes.font = ActivityFonts::displayFont(pointSize);
    attributes.foregroundColor = Color::whiteColor();
    return attributes;
}

}

WorkoutRowView::WorkoutRowView(std::shared_ptr<const Workout> workout)
    : m_workout(std::move(workout))
{
    // Has to run before the image view is made, because it produces the picture passed to it.
    calculateGoalInfo();
    m_descriptionLabel = std::make_shared<Label>();
    m_descriptionLabel->setTextAlignment(TextAlignment::Left);
    m_descriptionLabel->setAttributedText(formattedWorkoutDescriptionString());
    addSubview(m_descriptionLabel);
    m_bottomBorder = DayViewStyle::filledView(Color::white(0.15));
    addSubview(m_bottomBorder);
    m_ringImageView = std::make_shared<ImageView>(m_ringImage);
    addSubview(m_ringImageView);
    m_chevronView = std::make_shared<ImageView>(chevronImage());
    m_chevronView->setAlpha(0.5);
    m_chevronView->setAccessibilityIdentifier("workout-chevron");
    addSubview(m_chevronView);
}

ImagePtr WorkoutRowView::chevronImage()
{
    auto bundle = ResourceBundle::mainBundle();
    if (auto image = bundle ? Image::named("workout-chevron", bundle->bundlePath()) : nullptr)
        return image;
    return Image::solid(Color::white(1), kChevronSize, 2);
}

// Chooses colours and a completion factor by goal type, then draws the ring. An unlisted goal type
// returns early and leaves no colours, a factor of 0 and no ring picture.
void WorkoutRowView::calculateGoalInfo()
{
    const Workout& workout = *m_workout;
    switch (workout.goalType) {
    case WorkoutGoalType::kNone:
        m_colors = ActivityColorSet::noMetric();
        m_completionFactor = ActivityWorkoutFormatting::completionFactor(workout);
        break;
    case WorkoutGoalType::kDistance:
        // Both numbers must be in the same unit, as they are divided directly: 3000 of 5000 gives
        // 0.6.
        m_colors = ActivityColorSet::distance();
        // A goal that is not above 0 has no share to show.
        m_completionFactor = workout.goal > 0 ? workout.totalDistance / workout.goal : 0;
        break;
    case WorkoutGoalType::kTime:
        m_colors = ActivityColorSet::elapsedTime();
        m_completionFactor = ActivityWorkoutFormatting::completionFactor(workout);
        break;
    case WorkoutGoalType::kEnergy:
        m_colors = ActivityColorSet::calorie();
        m_completionFactor = ActivityWorkoutFormatting::completionFactor(workout);
        break;
    default:
        return;
    }
    m_ringImage = RingViewFactory::workoutRingWithPercentColors(static_cast<float>(m_completionFactor), *m_colors);
}

// Writes the goal's value larger than the words around it. With the text "Goal 5 KM" and the value
// "5 KM", the match is at 5, so "Goal " gets 18 points, the value 22, and the rest is empty.
AttributedString WorkoutRowView::formattedWorkoutDescriptionString() const
{
    auto description = ActivityWorkoutFormatting::goalDescription(*m_workout);
    AttributedString text;
    // An empty value is treated as not found, since searching for it would report a match at 0.
    auto at = description.valuePart.empty() ? std::string::npos : description.text.find(description.valuePart);
    if (at == std::string::npos) {
        text.append(description.text, whiteText(18));
        return text;
    }
    text.append(description.text.substr(0, at), whiteText(18));
    text.append(description.valuePart, whiteText(22));
    text.append(description.text.substr(at + description.valuePart.size()), whiteText(18));
    return text;
}

WorkoutGoalDetail WorkoutRowView::workoutGoalDetail() const
{
    // The title is the label's own text without its fonts, so the detail screen shows the same
    // words as the row.
    auto& text = m_descriptionLabel->attributedText();
    return WorkoutGoalDetail(text ? text->string() : std::string(), m_completionFactor, m_colors);
}

void WorkoutRowView::layoutSubviews()
{
    double w = bounds().size.width, h = bounds().size.height;
    // Measured from the bottom edge: a row taller than kHeight keeps its contents in the lowest
    // 40.5 points, next to the border.
    double centre = h - kHeight / 2;
    m_bottomBorder->setFrame({ 16, h - 1, w - 32, 1 });
    // At a width of 320 the ring spans 265 to 287 and the chevron starts at 295.
    Rect ring { w - 55, DayViewStyle::roundToScreen(centre - 11), 22, 22 };
    m_ringImageView->setFrame(ring);
    m_chevronView->setFrame({ DayViewStyle::roundToScreen(ring.origin.x + ring.size.width + 8),
        DayViewStyle::roundToScreen(centre - kChevronSize.height / 2), kChevronSize.width, kChevronSize.height });
    Size label = DayViewStyle::fittedSize(*m_descriptionLabel);
    // The width leaves a gap before the ring: 265 - 22 = 243, so the text ends at 259, 6 points
    // short of it.
    m_descriptionLabel->setFrame({ 16, ring.origin.y, ring.origin.x - 22, label.height });
}
