#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

#include <string>
#include <vector>

namespace vyra {

// The labels along a chart's time axis: one at the span's start and then one every label interval, in the
// text style's form of the current locale and zone.
class ActivityChartTimeAxisDescriptor {
public:
    // What a label says of its instant.
    enum class TextStyle {
        HourMinute = 4,
        // The hour alone: "6 AM", or "06" on a 24-hour clock.
        Hour = 5,
    };
    struct Label {
        Date date;
        std::string text;
    };

    ActivityChartTimeAxisDescriptor();

    const DateComponents& labelInterval() const { return m_labelInterval; }
    // Only the hour, minute and second fields count: a chart spans a day.
    void setLabelInterval(const DateComponents& interval) { m_labelInterval = interval; }
    double labelIntervalSeconds() const;
    Color labelColor() const { return m_labelColor; }
    void setLabelColor(Color color) { m_labelColor = color; }
    Color highlightedLabelColor() const { return m_highlightedLabelColor; }
    void setHighlightedLabelColor(Color color) { m_highlightedLabelColor = color; }
    TextStyle textStyle() const { return m_textStyle; }
    void setTextStyle(TextStyle style) { m_textStyle = style; }
    const Font& labelFont() const { return m_labelFont; }
    void setLabelFont(Font font) { m_labelFont = std::move(font); }
    // Space around a label, on each side.
    double padding() const { return m_padding; }
    void setPadding(double padding) { m_padding = padding; }
    // The height of the band the labels need under a chart.
    double labelBandHeight() const;

    // The labels from `minDate` up to `maxDate`, both included.
    std::vector<Label> labelsBetween(Date minDate, Date maxDate) const;
    std::string textForDate(Date date) const;

private:
    DateComponents m_labelInterval { .era = 0, .year = 0, .month = 0, .day = 0 };
    Color m_labelColor = Color::white(0.6);
    Color m_highlightedLabelColor = Color::whiteColor();
    TextStyle m_textStyle = TextStyle::Hour;
    Font m_labelFont;
    double m_padding = 0;
};

}
