#pragma once

#include "activity/month/MonthTappableDay.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/Image.h"

// One day of a month row: its number, the move-coloured disc while it is today (moved at midnight without
// re-dating), a grey disc while pressed, and a frame that narrows toward the palette's columns during the peek.
class MonthDayCellLayer : public vyra::Layer {
public:
    static constexpr double kPressDuration = 0.3;
    static constexpr vyra::Size kPreferredSize { 40, 65 };

    static std::shared_ptr<MonthDayCellLayer> create();
    ~MonthDayCellLayer() override;
    std::string className() const override { return "MonthDayCellLayer"; }

    const std::shared_ptr<MonthTappableDay>& tappableDayView() const { return m_tappableDayView; }
    vyra::Date date() const { return m_date; }
    bool isToday() const { return m_isToday; }
    // Dates the cell `index` days after the week start; returns its day of the month.
    int setWeekStartIndex(vyra::Date weekStart, int index);
    // The day-number picture, drawn once per text for the whole process.
    static vyra::ImagePtr reusedImageForDateString(const std::string& text);
    // How many day-number pictures were drawn (not served from the cache) so far.
    static size_t drawnImageCount();
    void pressToTransition(bool down);
    void setDayScalingWithinMainMonthAnimated(double t, bool withinMainMonth, bool animated);
    vyra::Rect fullFrame() const { return m_fullFrame; }
    void setFullFrame(const vyra::Rect& frame) { m_fullFrame = frame; }
    vyra::Rect narrowFrame() const { return m_narrowFrame; }
    void setNarrowFrame(const vyra::Rect& frame) { m_narrowFrame = frame; }
    void layoutSublayers();

    MonthDayCellLayer();

private:
    void updateTodayHighlighting();

    std::shared_ptr<MonthTappableDay> m_tappableDayView;
    vyra::Date m_date;
    bool m_isToday = false;
    vyra::Rect m_fullFrame;
    vyra::Rect m_narrowFrame;
    vyra::EventCenter::TokenPtr m_timeChange;
};
