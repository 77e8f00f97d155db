/*
 * Describes a workout in words and as progress toward its goal. goalDescription puts the formatted
 * goal in front of the name from activityName, which in turn asks isIndoor for its first word. The
 * goal is a bare number whose unit follows from goalType: metres for a distance, seconds for a
 * time.
 */
#include "platform/ui/ActivityRingsKit/ActivityWorkoutFormatting.h"

#include "platform/ui/ActivityRingsKit/ActivityTexts.h"

namespace vyra {

bool ActivityWorkoutFormatting::isIndoor(const Workout& workout)
{
    // A missing entry, or one that is not a boolean, counts as outdoor.
    auto found = workout.metadata.find(Workout::kMetadataIndoor);
    return found != workout.metadata.end() && found->second.isBool() && found->second.toBool();
}

std::string ActivityWorkoutFormatting::activityName(const Workout& workout)
{
    std::string place = isIndoor(workout) ? "Indoor " : "Outdoor ";
    switch (workout.activityType) {
    case WorkoutActivityType::kRunning:
        return place + "Run";
    case WorkoutActivityType::kWalking:
        return place + "Walk";
    case WorkoutActivityType::kCycling:
        return place + "Cycle";
    default:
        // Other activities drop the place along with the kind.
        return "Workout";
    }
}

ActivityWorkoutFormatting::GoalDescription ActivityWorkoutFormatting::goalDescription(const Workout& workout)
{
    std::string name = activityName(workout);
    std::string value;
    switch (workout.goalType) {
    case WorkoutGoalType::kDistance:
        value = ActivityTexts::distanceText(workout.goal);
        break;
    case WorkoutGoalType::kTime:
        value = ActivityTexts::timeIntervalText(workout.goal, ActivityTexts::TimeIntervalType::Units);
        break;
    case WorkoutGoalType::kEnergy:
        value = ActivityTexts::numberText(workout.goal, 0) + " CAL";
        break;
    default:
        return { "Open " + name, {} };
    }
    return { value + " " + name, value };
}

double ActivityWorkoutFormatting::completionFactor(const Workout& workout)
{
    // Tested before the goal's size, so an open workout is complete even when its goal is 0.
    if (workout.goalType == WorkoutGoalType::kNone)
        return 1;
    // Written as a negation so that NaN is turned away too, before any division.
    if (!(workout.goal > 0))
        return 0;
    switch (workout.goalType) {
    case WorkoutGoalType::kDistance:
        return workout.totalDistance / workout.goal;
    case WorkoutGoalType::kTime:
        return workout.duration / workout.goal;
    case WorkoutGoalType::kEnergy:
        return workout.totalEnergyBurned / workout.goal;
    default:
        return 0;
    }
}

}
