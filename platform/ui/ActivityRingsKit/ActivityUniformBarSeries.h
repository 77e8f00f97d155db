#pragma once

#include "platform/ui/ActivityRingsKit/ActivityBarSeries.h"

namespace vyra {

// Bars in equal slots from a first date, one slot per interval: bar n starts at the plot's left edge plus the
// leading offset plus n slot spacings, whatever rounding the time scale would give it. Lets a chart put its
// bars exactly between the lines of a background with the same spacing.
class ActivityUniformBarSeries : public ActivityBarSeries {
public:
    ActivityUniformBarSeries(Date firstDate, Color bottomColor, Color topColor);

    Date firstDate() const { return m_firstDate; }
    double interval() const { return m_interval; }
    void setInterval(double seconds) { m_interval = seconds; }
    double slotSpacing() const { return m_slotSpacing; }
    void setSlotSpacing(double spacing) { m_slotSpacing = spacing; }
    double leadingOffset() const { return m_leadingOffset; }
    void setLeadingOffset(double offset) { m_leadingOffset = offset; }

protected:
    double barOriginX(const ActivityChartPoint& point, const ActivityChartPlot& plot) const override;

private:
    Date m_firstDate;
    double m_interval = 3600;
    double m_slotSpacing = 0;
    double m_leadingOffset = 0;
};

}
