#pragma once

#include "platform/foundation/PredicateFilter.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vyra {

// Type identifiers of the health store's records.
namespace HealthType {
inline constexpr const char* kActiveEnergy = "activeEnergyBurned";
inline constexpr const char* kBasalEnergy = "basalEnergyBurned";
inline constexpr const char* kBriskMinutes = "briskMinutes";
inline constexpr const char* kStepCount = "stepCount";
inline constexpr const char* kDistance = "walkingRunningDistance";
inline constexpr const char* kMoveGoal = "moveGoal";
inline constexpr const char* kStandHour = "standHour";
inline constexpr const char* kHeartRate = "heartRate";
inline constexpr const char* kActivitySummary = "activitySummary";
inline constexpr const char* kWorkout = "workout";
inline constexpr const char* kAchievement = "achievement";
}

// Any record of the store; a predicate subject so observers can test a change in memory with the same
// predicate the store compiles to SQL.
class HealthObject : public PredicateSubject {
public:
    enum class Kind { Sample, Summary, Workout, Achievement };
    virtual Kind kind() const = 0;
    virtual std::string type() const = 0;

    // The row identity once saved (0 before).
    int64_t rowID = 0;
    std::string sourceName;
};
using HealthObjectPtr = std::shared_ptr<const HealthObject>;

// A measured quantity over a time span: energy, minutes, steps, distance, a move goal, an hour stood (value 1)
// or idle (value 0).
class QuantitySample : public HealthObject {
public:
    Kind kind() const override { return Kind::Sample; }
    std::string type() const override { return sampleType; }
    PredicateOperand operandForKey(const std::string& key) const override;

    std::string sampleType;
    Date startDate;
    Date endDate;
    double value = 0;
    std::string unit;
};

// One day's activity totals and goals. The day is its date components, so a summary keeps its day in every
// time zone.
class DailyActivitySummary : public HealthObject {
public:
    Kind kind() const override { return Kind::Summary; }
    std::string type() const override { return HealthType::kActivitySummary; }
    PredicateOperand operandForKey(const std::string& key) const override;

    // year * 10000 + month * 100 + day: the sortable day number the store indexes.
    int64_t dayKey() const { return static_cast<int64_t>(year) * 10000 + month * 100 + day; }
    static int64_t dayKeyFor(int year, int month, int day)
    {
        return static_cast<int64_t>(year) * 10000 + month * 100 + day;
    }

    // Fractions of each goal reached; 0 for a goal of 0 (never a division by zero).
    double energyBurnedGoalFraction() const { return fraction(energyBurned, energyBurnedGoal); }
    double briskMinutesGoalFraction() const { return fraction(briskMinutes, briskMinutesGoal); }
    double activeHoursGoalFraction() const { return fraction(activeHours, activeHoursGoal); }

    int era = 1;
    int year = 2001;
    int month = 1;
    int day = 1;
    double energyBurned = 0;
    double energyBurnedGoal = 0;
    double briskMinutes = 0;
    double briskMinutesGoal = 0;
    double activeHours = 0;
    double activeHoursGoal = 0;

private:
    static double fraction(double value, double goal) { return goal == 0 ? 0 : value / goal; }
};

// Kinds of workout the store records.
namespace WorkoutActivityType {
inline constexpr uint32_t kOther = 0;
inline constexpr uint32_t kRunning = 1;
inline constexpr uint32_t kWalking = 2;
inline constexpr uint32_t kCycling = 3;
}

// What a workout aimed at: nothing (an open workout), a distance in metres, a time in seconds or energy in kcal.
namespace WorkoutGoalType {
inline constexpr uint32_t kNone = 0;
inline constexpr uint32_t kDistance = 1;
inline constexpr uint32_t kTime = 2;
inline constexpr uint32_t kEnergy = 3;
}

class Workout : public HealthObject {
public:
    Kind kind() const override { return Kind::Workout; }
    std::string type() const override { return HealthType::kWorkout; }
    PredicateOperand operandForKey(const std::string& key) const override;

    static constexpr const char* kMetadataIndoor = "indoorWorkout";
    static constexpr const char* kMetadataWeather = "weatherCondition";

    uint32_t activityType = 0;
    Date startDate;
    Date endDate;
    double duration = 0;
    double totalEnergyBurned = 0;
    double totalDistance = 0;
    // Indoor flag (bool) and weather text (string) under the keys above.
    Dictionary metadata;
    std::vector<std::pair<Date, Date>> activePeriods;
    uint32_t goalType = 0;
    double goal = 0;
};

// An achievement earned (completion date set) or not yet earned.
class AchievementRecord : public HealthObject {
public:
    Kind kind() const override { return Kind::Achievement; }
    std::string type() const override { return HealthType::kAchievement; }
    PredicateOperand operandForKey(const std::string& key) const override;

    uint32_t achievementType = 0;
    std::optional<Date> completionDate;
    std::optional<double> value;
    uint32_t workoutActivityType = 0;
    bool viewed = false;
    std::string identifier;
};

}
