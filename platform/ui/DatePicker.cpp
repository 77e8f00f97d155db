/*
 * Draws and drives a row of wheels around one stored date, m_date. The mode and locale decide in
 * wheels() which wheel stands where, and drawing, taps and screen text all ask it afresh. A tap
 * becomes a spin, dateBySpinning() works out the new date, and userSelectDate() clamps it, stores
 * it and sends value-changed. The date and limit setters clamp through the same helper but send
 * nothing. Setting the calendar, zone or locale leaves m_date alone.
 */
#include "platform/ui/DatePicker.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace vyra {

namespace {

int wrapped(int value, int count)
{
    // % keeps the sign of the left side, so a step below zero needs the second round: for -1 and
    // 12 it gives (-1 + 12) % 12, which is 11.
    return ((value % count) + count) % count;
}

}

DatePicker::DatePicker()
    : Control(Rect(0, 0, 320, kHeight))
    , m_date(Clock::currentDate())
{
    for (int i = 0; i < 2; ++i) {
        auto line = std::make_shared<View>(Rect(0, 0, 320, 0.5));
        line->setBackgroundColor(Color::lightGray());
        line->setUserInteractionEnabled(false);
        addSubview(line);
        m_hairlines.push_back(line);
    }
}

void DatePicker::setDatePickerMode(DatePickerMode mode)
{
    m_mode = mode;
    setNeedsDisplay();
}

Date DatePicker::clamped(Date date) const
{
    // The latest date is checked second and so wins when the limits cross: with an earliest of the
    // 10th and a latest of the 5th, the 7th becomes the 10th, then the 5th.
    if (m_minimumDate && date < *m_minimumDate)
        date = *m_minimumDate;
    if (m_maximumDate && date > *m_maximumDate)
        date = *m_maximumDate;
    return date;
}

void DatePicker::setDate(Date date, bool)
{
    m_date = clamped(date);
    setNeedsDisplay();
}

void DatePicker::setMinimumDate(std::optional<Date> date)
{
    m_minimumDate = date;
    // Lifting the limit later does not bring back a date that was pulled in here.
    m_date = clamped(m_date);
    setNeedsDisplay();
}

void DatePicker::setMaximumDate(std::optional<Date> date)
{
    m_maximumDate = date;
    m_date = clamped(m_date);
    setNeedsDisplay();
}

void DatePicker::setTimeZone(std::optional<TimeZone> zone)
{
    m_timeZone = zone;
    setNeedsDisplay();
}

void DatePicker::setCalendarIdentifier(std::optional<CalendarIdentifier> identifier)
{
    m_calendarIdentifier = identifier;
    setNeedsDisplay();
}

void DatePicker::setLocaleIdentifier(std::optional<std::string> identifier)
{
    m_localeIdentifier = std::move(identifier);
    setNeedsDisplay();
}

std::string DatePicker::effectiveLocaleIdentifier() const
{
    return m_localeIdentifier ? *m_localeIdentifier : LocaleServices::currentLocaleIdentifier();
}

Calendar DatePicker::calendar() const
{
    // Both defaults are looked up on each call, so a picker without its own zone or calendar
    // follows changed local settings at its next read.
    auto identifier = m_calendarIdentifier.value_or(Calendar::identifierForLocale(effectiveLocaleIdentifier()));
    return Calendar(identifier, m_timeZone.value_or(TimeZone::local()));
}

bool DatePicker::uses24HourTime() const
{
    // A picker with its own locale still obeys a forced 12- or 24-hour choice; the habit of the
    // locale's region comes last.
    if (!m_localeIdentifier)
        return LocaleServices::uses24HourTime();
    if (auto forced = LocaleServices::forced24HourTime())
        return *forced;
    return LocaleServices::regionUses24HourTime(LocaleServices::regionCodeOfIdentifier(*m_localeIdentifier));
}

void DatePicker::setTextColor(std::optional<Color> color)
{
    m_textColor = color;
    setNeedsDisplay();
}

void DatePicker::setUsesDarkAppearance(bool dark)
{
    m_darkAppearance = dark;
    // This overwrites any colour a caller gave the hairlines, so restyling has to come after it.
    for (auto& line : m_hairlines)
        line->setBackgroundColor(dark ? Color::white(0.3) : Color::lightGray());
    setNeedsDisplay();
}

void DatePicker::setHighlightsToday(bool value)
{
    m_highlightsToday = value;
    setNeedsDisplay();
}

Color DatePicker::wheelTextColor() const
{
    if (m_textColor)
        return *m_textColor;
    return m_darkAppearance ? Color::whiteColor() : Color::black();
}

std::string DatePicker::displayText(
    Date date, DatePickerMode mode, const Calendar& calendar, const std::string& localeIdentifier)
{
    std::string text = DateText::mediumDate(date, calendar, localeIdentifier);
    if (mode == DatePickerMode::Date)
        return text;
    std::string region = LocaleServices::regionCodeOfIdentifier(localeIdentifier);
    bool use24 = LocaleServices::forced24HourTime().value_or(LocaleServices::regionUses24HourTime(region));
    std::string language = LocaleServices::languageCodeOfIdentifier(localeIdentifier);
    bool cjk = language == "ja" || language == "zh" || language == "ko";
    return text + (cjk ? " " : ", ") + DateText::shortTime(date, calendar, localeIdentifier, use24);
}

std::string DatePicker::displayText() const
{
    return displayText(m_date, m_mode, calendar(), effectiveLocaleIdentifier());
}

std::vector<DatePicker::WheelKind> DatePicker::wheels() const
{
    // The order is also the index that userSpinWheel() takes, and the fourth wheel exists only on
    // a 12-hour clock.
    if (m_mode == DatePickerMode::DateAndTime) {
        std::vector<WheelKind> result { WheelKind::DayOfYear, WheelKind::Hour, WheelKind::Minute };
        if (!uses24HourTime())
            result.push_back(WheelKind::Meridiem);
        return result;
    }
    std::string locale = effectiveLocaleIdentifier();
    std::string language = LocaleServices::languageCodeOfIdentifier(locale);
    std::string region = LocaleServices::regionCodeOfIdentifier(locale);
    if (language == "ja" || language == "zh" || language == "ko")
        return { WheelKind::Year, WheelKind::Month, WheelKind::Day };
    // English without a region counts as American; with region GB it falls through to day, month,
    // year.
    if (language == "en" && (region.empty() || region == "US"))
        return { WheelKind::Month, WheelKind::Day, WheelKind::Year };
    return { WheelKind::Day, WheelKind::Month, WheelKind::Year };
}

std::string DatePicker::titleForWheelAtDate(WheelKind wheel, Date date) const
{
    Calendar cal = calendar();
    auto c = cal.components(date);
    std::string locale = effectiveLocaleIdentifier();
    std::string language = LocaleServices::languageCodeOfIdentifier(locale);
    switch (wheel) {
    case WheelKind::Year: {
        std::string era = cal.eraName(c.era, language);
        if (era.empty())
            return std::to_string(c.year);
        return language == "ja" ? era + std::to_string(c.year) : std::to_string(c.year) + " " + era;
    }
    case WheelKind::Month:
        return DateText::monthName(c.month, language, false);
    case WheelKind::Day:
        return std::to_string(c.day);
    case WheelKind::DayOfYear:
        return DateText::mediumDate(date, cal, locale);
    case WheelKind::Hour:
        if (uses24HourTime())
            return (c.hour < 10 ? "0" : "") + std::to_string(c.hour);
        // Hours 0 and 12 both read 12, and 15 reads 3.
        return std::to_string(c.hour % 12 == 0 ? 12 : c.hour % 12);
    case WheelKind::Minute:
        return (c.minute < 10 ? "0" : "") + std::to_string(c.minute);
    case WheelKind::Meridiem:
        if (language == "ja")
            return c.hour >= 12 ? "午後" : "午前";
        if (language == "zh")
            return c.hour >= 12 ? "下午" : "上午";
        return c.hour >= 12 ? "PM" : "AM";
    }
    return {};
}

std::string DatePicker::titleForWheel(WheelKind wheel) const
{
    return titleForWheelAtDate(wheel, m_date);
}

// Months and days have the same lengths in every calendar this picker knows, so the wheels move through
// Gregorian fields; only the year wheel's text differs.
Date DatePicker::dateBySpinning(Date date, WheelKind wheel, int rows) const
{
    Calendar cal = calendar();
    Calendar gregorian(CalendarIdentifier::Gregorian, cal.timeZone());
    auto c = gregorian.components(date);
    // The weekday belongs to the starting date and may not fit the changed fields, so it is
    // cleared.
    c.weekday = 0;
    switch (wheel) {
    case WheelKind::Year:
        return gregorian.dateByAddingYears(date, rows);
    case WheelKind::Month:
        // The year stays put: December plus one row is January of the same year. The day is then
        // cut to the new month's length, so 31 January plus one row is 28 February, or the 29th in
        // a leap year.
        c.month = wrapped(c.month - 1 + rows, 12) + 1;
        c.day = std::min(c.day, Calendar::daysInGregorianMonth(c.year, c.month));
        break;
    case WheelKind::Day:
        // Days count from 1 but wrapped() from 0: the 31st of a 31-day month plus one row is
        // wrapped(31, 31) + 1, the 1st of the same month.
        c.day = wrapped(c.day - 1 + rows, Calendar::daysInGregorianMonth(c.year, c.month)) + 1;
        break;
    case WheelKind::DayOfYear:
        return gregorian.dateByAddingDays(date, rows);
    case WheelKind::Hour:
        // On a 12-hour clock the hour stays in its half of the day: 23 plus one row is wrapped(11
        // + 1, 12) + 12, so 12, noon.
        if (uses24HourTime())
            c.hour = wrapped(c.hour + rows, 24);
        else
            c.hour = wrapped(c.hour % 12 + rows, 12) + (c.hour >= 12 ? 12 : 0);
        break;
    case WheelKind::Minute:
        c.minute = wrapped(c.minute + rows, 60);
        break;
    case WheelKind::Meridiem:
        // Only an odd number of rows changes sides on a two-value wheel: 15 becomes 27 % 24, which
        // is 3.
        if (rows % 2 != 0)
            c.hour = (c.hour + 12) % 24;
        break;
    }
    return gregorian.dateFromComponents(c);
}

void DatePicker::userSpinWheel(size_t wheel, int rows)
{
    auto kinds = wheels();
    if (wheel >= kinds.size() || rows == 0)
        return;
    userSelectDate(dateBySpinning(m_date, kinds[wheel], rows));
}

void DatePicker::userSelectDate(Date date)
{
    Date next = clamped(date);
    // Compared after clamping, so spinning further against a limit already reached sends no event.
    if (next == m_date)
        return;
    m_date = next;
    setNeedsDisplay();
    // An action may drop the last outside reference, so this one keeps the picker alive until
    // sending is over. It needs the picker to be owned by a shared_ptr.
    auto keep = shared_from_this();
    sendActionsForControlEvents(ControlEvents::kValueChanged);
}

Size DatePicker::sizeThatFits(Size size) const
{
    return { size.width > 0 ? size.width : bounds().width(), kHeight };
}

void DatePicker::layoutSubviews()
{
    double w = bounds().width(), mid = bounds().height() / 2;
    // At height 216 the middle is 108, so the lines lie at 92 and 124. drawRect() and
    // tapEndedInside() work from the same middle and row height and must stay in step.
    if (m_hairlines.size() == 2) {
        m_hairlines[0]->setFrame({ 0, mid - kRowHeight / 2, w, 0.5 });
        m_hairlines[1]->setFrame({ 0, mid + kRowHeight / 2, w, 0.5 });
    }
}

// A tap above or below the selected row moves that wheel by one row.
void DatePicker::tapEndedInside(Point point)
{
    auto kinds = wheels();
    if (kinds.empty() || bounds().width() <= 0)
        return;
    double mid = bounds().height() / 2;
    // Distance does not count: at height 216 taps at y 20 and y 80 both move back one row.
    int rows = point.y < mid - kRowHeight / 2 ? -1 : point.y > mid + kRowHeight / 2 ? 1 : 0;
    if (rows == 0)
        return;
    // Clamping keeps x from going negative, which the unsigned index cannot hold, and off the
    // right edge, which would be one wheel too far. With width 320 and four wheels, x 250 is 250 /
    // 80, so wheel 3.
    double x = std::clamp(point.x, 0.0, bounds().width() - 1);
    auto wheel = static_cast<size_t>(x / (bounds().width() / static_cast<double>(kinds.size())));
    userSpinWheel(std::min(wheel, kinds.size() - 1), rows);
}

void DatePicker::drawRect(GraphicsContext& context, const Rect&)
{
    auto kinds = wheels();
    if (kinds.empty())
        return;
    Font font = Font::systemFont(m_mode == DatePickerMode::Date ? 21 : 19);
    double w = bounds().width() / static_cast<double>(kinds.size()), mid = bounds().height() / 2;
    Color text = wheelTextColor();
    bool today = m_highlightsToday && calendar().isDateInToday(m_date);
    for (size_t i = 0; i < kinds.size(); ++i) {
        for (int d = -3; d <= 3; ++d) {
            // Each row shows what a spin of d rows would give, wrapping included. The limits are
            // not applied here, so dates beyond them are drawn too.
            Date at = dateBySpinning(m_date, kinds[i], d);
            std::string title = titleForWheelAtDate(kinds[i], at);
            Size s = font.measure(title);
            Color color = d == 0 ? text : text.withAlpha(text.alpha * 0.35);
            bool dayWheel = kinds[i] == WheelKind::Day || kinds[i] == WheelKind::DayOfYear;
            // The tint wins over a text colour set by the caller, but only in the selected row of
            // a day wheel.
            if (d == 0 && today && dayWheel)
                color = tintColor();
            context.drawText(title, { i * w + (w - s.width) / 2, mid - s.height / 2 + d * kRowHeight }, font, color);
        }
    }
}

std::string DatePicker::screenTextLine() const
{
    std::string line = "DatePicker " + ScreenTextWriter::quoted(displayText());
    if (!isEnabled())
        line += " (disabled)";
    return line;
}

void DatePicker::writeScreenText(ScreenTextWriter& writer, const Rect& visibleInWindow) const
{
    if (isHidden() || alpha() <= 0.01 || !convertRectToView(bounds(), nullptr).intersects(visibleInWindow))
        return;
    writer.line(*this, screenTextLine());
    writer.indent();
    // The wheel lines sit one level under the picker's own line; indent and outdent must stay
    // paired or later output shifts.
    for (auto kind : wheels())
        writer.line(*this, "Wheel " + ScreenTextWriter::quoted(titleForWheel(kind)));
    writer.outdent();
}

}
