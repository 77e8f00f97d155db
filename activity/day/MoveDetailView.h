#pragma once

#include "activity/day/DetailView.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/store/HealthQuery.h"

#include <optional>

class ActivityCalorieChart;

// The move panel: active, resting and total energy. Resting energy of today counts up by itself, one kcal
// per 1/BMR seconds; a past day shows a whole day of BMR.
class MoveDetailView : public DetailView {
public:
    static std::shared_ptr<MoveDetailView> create(vyra::Date date);
    ~MoveDetailView() override;
    std::string className() const override { return "MoveDetailView"; }

    void setActiveCaloriesGoalCaloriesPercent(int64_t active, int64_t goal, double percent);
    void setBmrkCalPerSecond(double bmr);
    std::optional<double> bmrkCalPerSecond() const { return m_bmrkCalPerSecond; }
    void setCaloriesChartData(const vyra::StatisticsCollection& data);
    void setRestingCalories(double resting);
    std::optional<double> restingCalories() const { return m_restingCalories; }
    const std::shared_ptr<vyra::Timer>& bmrTimer() const { return m_bmrTimer; }
    const std::shared_ptr<ActivityCalorieChart>& calorieChart() const { return m_calorieChart; }

    explicit MoveDetailView(vyra::Date date);

private:
    void onTick();
    void startCounter();
    void stopCounter();
    void significantTimeChange();
    void refreshRestingAndTotal();

    std::optional<int64_t> m_activeCalories;
    std::optional<double> m_restingCalories;
    std::shared_ptr<ActivityCalorieChart> m_calorieChart;
    std::shared_ptr<vyra::Timer> m_bmrTimer;
    std::optional<double> m_bmrkCalPerSecond;
};
