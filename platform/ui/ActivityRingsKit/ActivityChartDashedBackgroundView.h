#pragma once

#include "platform/ui/View.h"

namespace vyra {

// Evenly spaced guide lines across a chart, the first and the last on the view's edges.
class ActivityChartDashedBackgroundView : public View {
public:
    enum class Direction { Horizontal = 0, Vertical = 1 };
    enum class LineType { Solid = 0, Dashed = 1 };

    ActivityChartDashedBackgroundView(int numberOfLines, Direction direction, Color lineColor, LineType lineType);
    std::string className() const override { return "ActivityChartDashedBackgroundView"; }

    int numberOfLines() const { return m_numberOfLines; }
    Direction direction() const { return m_direction; }
    Color lineColor() const { return m_lineColor; }
    LineType lineType() const { return m_lineType; }
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    // The lines' centres across the view (y for horizontal lines, x for vertical ones), kept inside the bounds.
    std::vector<double> linePositions() const;

    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    int m_numberOfLines;
    Direction m_direction;
    Color m_lineColor;
    LineType m_lineType;
    double m_lineWidth = 0.5;
};

}
