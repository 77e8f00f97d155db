#pragma once

#include "platform/ui/Calendar.h"
#include "platform/ui/Control.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

enum class DatePickerMode { Date, DateAndTime };

// Wheels for choosing a date (day, month and year in the locale's order) or a date and a time (day, hour,
// minute and, on a 12-hour clock, AM/PM). The date always lies between the earliest and latest dates:
// setting it, or either limit, clamps it (when the limits cross, the latest wins). Only changes the user
// makes send value-changed; setting the date in code does not.
class DatePicker : public Control {
public:
    static constexpr double kHeight = 216;
    static constexpr double kRowHeight = 32;

    // What one wheel shows.
    enum class WheelKind { Year, Month, Day, DayOfYear, Hour, Minute, Meridiem };

    DatePicker();
    std::string className() const override { return "DatePicker"; }

    DatePickerMode datePickerMode() const { return m_mode; }
    void setDatePickerMode(DatePickerMode mode);

    Date date() const { return m_date; }
    void setDate(Date date, bool animated = false);
    std::optional<Date> minimumDate() const { return m_minimumDate; }
    void setMinimumDate(std::optional<Date> date);
    std::optional<Date> maximumDate() const { return m_maximumDate; }
    void setMaximumDate(std::optional<Date> date);

    // None: the local zone, the current locale's calendar and the current locale (read when used).
    std::optional<TimeZone> timeZone() const { return m_timeZone; }
    void setTimeZone(std::optional<TimeZone> zone);
    std::optional<CalendarIdentifier> calendarIdentifier() const { return m_calendarIdentifier; }
    void setCalendarIdentifier(std::optional<CalendarIdentifier> identifier);
    std::optional<std::string> localeIdentifier() const { return m_localeIdentifier; }
    void setLocaleIdentifier(std::optional<std::string> identifier);
    Calendar calendar() const;
    std::string effectiveLocaleIdentifier() const;

    // Wheel text colour (default: black, white with the dark appearance).
    std::optional<Color> textColor() const { return m_textColor; }
    void setTextColor(std::optional<Color> color);
    bool usesDarkAppearance() const { return m_darkAppearance; }
    void setUsesDarkAppearance(bool dark);
    // Today's day drawn in the tint colour.
    bool highlightsToday() const { return m_highlightsToday; }
    void setHighlightsToday(bool value);

    // The date as the locale writes it: medium date style, followed by the short time in date-and-time mode.
    std::string displayText() const;
    static std::string displayText(
        Date date, DatePickerMode mode, const Calendar& calendar, const std::string& localeIdentifier);

    // The wheels, left to right, and the text each shows for the current date.
    std::vector<WheelKind> wheels() const;
    std::string titleForWheel(WheelKind wheel) const;
    // As the user spinning a wheel by `rows` rows: the date moves (clamped), value-changed is sent if it
    // changed. Months, days, hours, minutes and AM/PM wrap around within the next larger field.
    void userSpinWheel(size_t wheel, int rows);
    // As the user settling the wheels on a date.
    void userSelectDate(Date date);

    // The hairlines above and below the selected row (views, so that callers can restyle them).
    const std::vector<std::shared_ptr<View>>& hairlines() const { return m_hairlines; }

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void tapEndedInside(Point point) override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string screenTextLine() const override;
    void writeScreenText(ScreenTextWriter& writer, const Rect& visibleInWindow) const override;

private:
    Date clamped(Date date) const;
    Color wheelTextColor() const;
    Date dateBySpinning(Date date, WheelKind wheel, int rows) const;
    std::string titleForWheelAtDate(WheelKind wheel, Date date) const;
    bool uses24HourTime() const;

    DatePickerMode m_mode = DatePickerMode::DateAndTime;
    Date m_date;
    std::optional<Date> m_minimumDate;
    std::optional<Date> m_maximumDate;
    std::optional<TimeZone> m_timeZone;
    std::optional<CalendarIdentifier> m_calendarIdentifier;
    std::optional<std::string> m_localeIdentifier;
    std::optional<Color> m_textColor;
    bool m_darkAppearance = false;
    bool m_highlightsToday = true;
    std::vector<std::shared_ptr<View>> m_hairlines;
};

using DatePickerPtr = std::shared_ptr<DatePicker>;

}
