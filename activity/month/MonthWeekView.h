#pragma once

#include "activity/month/MonthDayCellLayer.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <array>
#include <optional>

class MonthWeekView;

// The month scroll controller hears a row's presses and the day picked in it.
class FitMonthWeekViewDelegate {
public:
    virtual ~FitMonthWeekViewDelegate() = default;
    virtual void weekPressedOnDayDown(MonthWeekView& week, int32_t day, bool down) = 0;
    virtual void weekCellSelected(MonthWeekView& week, vyra::Date date) = 0;
};

// A line of text drawn by the layer itself (the row's goal and change texts).
class MonthWeekTextLayer : public vyra::Layer {
public:
    static std::shared_ptr<MonthWeekTextLayer> create()
    {
        return std::shared_ptr<MonthWeekTextLayer>(new MonthWeekTextLayer);
    }
    std::string className() const override { return "MonthWeekTextLayer"; }
    const std::string& string() const { return m_string; }
    void setString(std::string text)
    {
        m_string = std::move(text);
        setNeedsDisplay();
    }
    vyra::Color foregroundColor() const { return m_color; }
    void setForegroundColor(vyra::Color color)
    {
        m_color = color;
        setNeedsDisplay();
    }
    void setFont(const vyra::Font& font) { m_font = font; }
    void drawInContext(vyra::GraphicsContext& context) override;

private:
    MonthWeekTextLayer() = default;
    std::string m_string;
    vyra::Color m_color = vyra::Color::whiteColor();
    vyra::Font m_font;
};

// One fitness week of the month calendar: seven day cells, a title band where a month begins (above the cells
// when the week starts on the 1st, between two lines of cells when the 1st falls inside it), and the week's
// move goal with its change against the week before, which the peek slides in from the left edge.
class MonthWeekView : public vyra::View {
public:
    static constexpr double kTitleBandHeight = 50;
    static constexpr double kLineHeight = 65;

    static std::shared_ptr<MonthWeekView> create();
    std::string className() const override { return "MonthWeekView"; }

    bool animating() const { return m_animating != 0; }
    const std::array<std::shared_ptr<MonthDayCellLayer>, 7>& dayCells() const { return m_dayCells; }
    std::weak_ptr<FitMonthWeekViewDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<FitMonthWeekViewDelegate> delegate) { m_delegate = std::move(delegate); }

    void setMonthWeekStart(vyra::Date date);
    bool weekContainsMonthTitle() const { return m_firstDayOfMonthCellIndex != -1; }
    int32_t firstDayOfMonthCellIndex() const { return m_firstDayOfMonthCellIndex; }
    double preferredHeight() const;
    double cellOriginY() const;
    // The ring centre of a column below cellOriginY; `oneTime` in a full layout, not for a row placed from its
    // neighbour.
    double heightForCellAtIndexOneTime(int column, bool oneTime) const;
    vyra::Date currentWeekStartDate() const;
    vyra::Date previousWeekStartDate() const;
    vyra::Date nextWeekStartDate() const;

    // Kilocalories; none shows the dash forms.
    std::optional<double> calorieGoal() const { return m_calorieGoal; }
    void setCalorieGoal(std::optional<double> kilocalories);
    std::optional<double> previousCalorieGoal() const { return m_previousCalorieGoal; }
    void setPreviousCalorieGoal(std::optional<double> kilocalories);

    const std::shared_ptr<vyra::Label>& monthTitle() const { return m_monthTitle; }
    const std::shared_ptr<MonthWeekTextLayer>& weeklyGoalLayer() const { return m_weeklyGoalLayer; }
    const std::shared_ptr<MonthWeekTextLayer>& weekPercentImprovementLayer() const
    {
        return m_weekPercentImprovementLayer;
    }
    const vyra::LayerPtr& topBorderLineOnDrag() const { return m_topBorderLineOnDrag; }

    void layoutSubviews() override;
    // Moves the cells toward the palette's columns (t 0 to 1); the final call ends the transition.
    void animateWeekFinal(double t, bool final);

    void touchesBegan(const vyra::TouchList& touches) override;
    void touchesMoved(const vyra::TouchList& touches) override;
    void touchesEnded(const vyra::TouchList& touches) override;
    void touchesCancelled(const vyra::TouchList& touches) override;
    // The cell under the column of a point in the row, by whole sevenths of its width.
    std::shared_ptr<MonthDayCellLayer> dayCellAtPoint(vyra::Point point);

    // The short, upper-cased month name of a date, by the calendar's month number.
    static std::string monthStringFromDate(vyra::Date date);

    MonthWeekView();

private:
    void calculatePercentChangeFromGoal();
    void setChangeText(std::string text, vyra::Color color);
    bool weekStartsOnFirstOfMonth() const { return m_firstDayOfMonthCellIndex == 0; }
    bool weekIsSplitBetweenMonths() const { return m_firstDayOfMonthCellIndex > 0; }
    std::shared_ptr<MonthDayCellLayer> dayCellWithTouches(const vyra::TouchList& touches);

    std::array<std::shared_ptr<MonthDayCellLayer>, 7> m_dayCells;
    std::shared_ptr<vyra::Label> m_monthTitle;
    vyra::LayerPtr m_topBorderLineOnDrag;
    std::shared_ptr<MonthWeekTextLayer> m_weeklyGoalLayer;
    std::shared_ptr<MonthWeekTextLayer> m_weekPercentImprovementLayer;
    std::optional<double> m_calorieGoal;
    std::optional<double> m_previousCalorieGoal;
    int32_t m_firstDayOfMonthCellIndex = -1;
    int32_t m_animating = 0;
    double m_monthTitleXPositionAdjustment = 0;
    std::shared_ptr<MonthDayCellLayer> m_pressedDayCell;
    int32_t m_pressedDayOfWeek = 0;
    std::weak_ptr<FitMonthWeekViewDelegate> m_delegate;
};
