#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

// A row of the workout table: a title in its metric's colour over a white value, under a grey top border.
class WorkoutCell : public vyra::TableViewCell {
public:
    static constexpr vyra::Color kBorderColor = vyra::Color::rgb255(77, 77, 77);

    explicit WorkoutCell(std::string reuseIdentifier = "cell");
    std::string className() const override { return "WorkoutCell"; }

    void setTitleColor(const std::string& title, vyra::Color color);
    void setValueText(const std::string& value);

    const std::shared_ptr<vyra::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<vyra::Label>& valueLabel() const { return m_valueLabel; }
    const std::shared_ptr<vyra::View>& topBorder() const { return m_topBorder; }

    void layoutSubviews() override;

protected:
    // The side margin: S(16, 24).
    double margin() const;

private:
    std::shared_ptr<vyra::Label> m_titleLabel;
    std::shared_ptr<vyra::Label> m_valueLabel;
    std::shared_ptr<vyra::View> m_topBorder;
};
