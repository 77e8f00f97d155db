#pragma once

#include "platform/ui/ActivityRingsKit/ActivityChartSeries.h"
#include "platform/ui/Color.h"
#include "platform/ui/Gradient.h"

namespace vyra {

// Bars standing on the plot's bottom edge, each filled with a bottom-to-top gradient and rounded at its
// corners. A zero bar, when faded, is a dot of the bar's width in the faded colour; otherwise it is not drawn.
class ActivityBarSeries : public ActivityChartSeries {
public:
    struct Bar {
        Rect rect;
        bool faded = false;
    };

    ActivityBarSeries(Color bottomColor, Color topColor);

    const Gradient& gradient() const { return m_gradient; }
    double barWidth() const { return m_barWidth; }
    void setBarWidth(double width) { m_barWidth = width; }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }
    bool fadesZeroBars() const { return m_fadesZeroBars; }
    void setFadesZeroBars(bool fades) { m_fadesZeroBars = fades; }
    Color fadedBarColor() const { return m_fadedBarColor; }
    void setFadedBarColor(Color color) { m_fadedBarColor = color; }

    // The bars the points make on the plot, in point order (zero bars that are not faded left out).
    std::vector<Bar> barsForPoints(const std::vector<ActivityChartPoint>& points, const ActivityChartPlot& plot) const;
    void drawPoints(GraphicsContext& context, const std::vector<ActivityChartPoint>& points,
        const ActivityChartPlot& plot) const override;

protected:
    // The left edge of a point's bar.
    virtual double barOriginX(const ActivityChartPoint& point, const ActivityChartPlot& plot) const;

private:
    Gradient m_gradient;
    double m_barWidth = 2;
    double m_cornerRadius = 0;
    bool m_fadesZeroBars = false;
    Color m_fadedBarColor = Color::white(1, 0.15);
};

}
