#pragma once

#include "platform/ui/View.h"

namespace vyra {

// Vertical lines at a fixed spacing from the left edge, each a sub-line of a set height from the top; the
// chart's slots sit between them.
class ActivityChartMultiDashedBackgroundView : public View {
public:
    ActivityChartMultiDashedBackgroundView();
    std::string className() const override { return "ActivityChartMultiDashedBackgroundView"; }

    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    double subLineHeight() const { return m_subLineHeight; }
    void setSubLineHeight(double height);
    double lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(double spacing);
    Color lineColor() const { return m_lineColor; }
    void setLineColor(Color color);
    // The lines' left edges, as many as fit in the width.
    std::vector<double> lineOrigins() const;

    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    double m_lineWidth = 0.5;
    double m_subLineHeight = 0;
    double m_lineSpacing = 0;
    Color m_lineColor = Color::white(1, 0.15);
};

}
