#pragma once

#include "activity/month/ActivityTappableDay.h"

// A month cell's day number: a pre-drawn image over the disc.
class MonthTappableDay : public ActivityTappableDay {
public:
    MonthTappableDay();
    std::string className() const override { return "MonthTappableDay"; }
    const vyra::LayerPtr& monthDayLabel() const { return m_monthDayLabel; }
    void layoutSublayers() override;
    void buildSublayers() override
    {
        ActivityTappableDay::buildSublayers();
        addSublayer(m_monthDayLabel);
    }

private:
    vyra::LayerPtr m_monthDayLabel;
};
