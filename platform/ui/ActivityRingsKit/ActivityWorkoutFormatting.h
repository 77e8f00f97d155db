#pragma once

#include "platform/store/HealthRecords.h"

#include <string>

namespace vyra {

// How the rings kit describes a workout against its goal.
class ActivityWorkoutFormatting {
public:
    struct GoalDescription {
        // "5.00 km Outdoor Run", "Open Walk".
        std::string text;
        // The goal's own part of the text ("5.00 km"); empty for an open workout.
        std::string valuePart;
    };
    static GoalDescription goalDescription(const Workout& workout);
    // The workout's name alone: "Outdoor Run", "Indoor Cycle".
    static std::string activityName(const Workout& workout);
    // How far the workout got toward its goal; past 1 when exceeded. An open workout is complete; a goal that is
    // not above 0 (or of a kind unknown here) gives 0.
    static double completionFactor(const Workout& workout);
    static bool isIndoor(const Workout& workout);
};

}
