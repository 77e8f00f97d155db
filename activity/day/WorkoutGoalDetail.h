#pragma once

#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"

#include <optional>
#include <string>

// What a workouts row hands to the workout table: its goal text, colours and how far the goal got.
class WorkoutGoalDetail {
public:
    WorkoutGoalDetail(std::string title, double completionFactor, std::optional<vyra::ActivityColorSet> colors)
        : m_title(std::move(title))
        , m_colors(colors)
        , m_completionFactor(completionFactor)
    {
    }
    const std::string& title() const { return m_title; }
    const std::optional<vyra::ActivityColorSet>& colors() const { return m_colors; }
    double completionFactor() const { return m_completionFactor; }

private:
    std::string m_title;
    std::optional<vyra::ActivityColorSet> m_colors;
    double m_completionFactor;
};
