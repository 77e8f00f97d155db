#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

// The workout table's first row: the goal text, how much of the goal was done, the time span and the weather on
// the left, the goal ring on the right.
class WorkoutRingSummaryCell : public vyra::TableViewCell {
public:
    static constexpr double kRingDiameter = 96;

    WorkoutRingSummaryCell();
    std::string className() const override { return "WorkoutRingSummaryCell"; }

    // The ring's view (the table's rings controller owns it); one ring view at a time.
    void setRingView(const std::shared_ptr<vyra::View>& ring);
    const std::shared_ptr<vyra::View>& ringView() const { return m_ring; }
    void setDescriptionString(const std::string& text, vyra::Color color);
    void setGoalString(const std::string& text);
    void setTimeString(const std::string& text);
    // None hides the weather line.
    void setWeatherString(const std::string& text);

    const std::shared_ptr<vyra::Label>& descriptionLabel() const { return m_descriptionLabel; }
    const std::shared_ptr<vyra::Label>& goalLabel() const { return m_goalLabel; }
    const std::shared_ptr<vyra::Label>& timeLabel() const { return m_timeLabel; }
    const std::shared_ptr<vyra::Label>& weatherLabel() const { return m_weatherLabel; }

    // S(21, 21).
    double topMargin() const;
    // S(24, 24) + the top margin + the ring's diameter, at any width.
    vyra::Size sizeThatFits(vyra::Size size) const override;
    void layoutSubviews() override;

private:
    double scaled(double small, double big) const;

    std::shared_ptr<vyra::Label> m_descriptionLabel;
    std::shared_ptr<vyra::Label> m_goalLabel;
    std::shared_ptr<vyra::Label> m_timeLabel;
    std::shared_ptr<vyra::Label> m_weatherLabel;
    std::shared_ptr<vyra::View> m_ring;
};
