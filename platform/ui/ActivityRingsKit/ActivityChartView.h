#pragma once

#include "platform/ui/ActivityRingsKit/ActivityChartDataSource.h"
#include "platform/ui/ActivityRingsKit/ActivityChartSeries.h"
#include "platform/ui/ActivityRingsKit/ActivityChartTimeAxisDescriptor.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace vyra {

// A chart over a span of time: a background, the time axis's labels in a band along the bottom, and the
// series its data source names, drawn by the series from the points the data source hands out at the last
// reloadData(). The plot runs the vertical-axis edge inset in from each side.
//
//   auto chart = std::make_shared<ActivityChartView>(Rect {}, dayStart, dayEnd);
//   chart->setDataSource(owner);          // held weakly
//   chart->setBackgroundView(guides);
//   chart->reloadData();
class ActivityChartView : public View {
public:
    ActivityChartView(const Rect& frame, Date minDate, Date maxDate);
    std::string className() const override { return "ActivityChartView"; }

    Date minDate() const { return m_minDate; }
    Date maxDate() const { return m_maxDate; }
    void setDataSource(std::weak_ptr<ActivityChartDataSource> dataSource) { m_dataSource = std::move(dataSource); }
    double verticalAxisEdgeInset() const { return m_verticalAxisEdgeInset; }
    void setVerticalAxisEdgeInset(double inset);
    const std::optional<ActivityChartTimeAxisDescriptor>& timeAxisDescriptor() const { return m_timeAxis; }
    void setTimeAxisDescriptor(ActivityChartTimeAxisDescriptor descriptor);
    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    // Inset labels lie inside the background's frame (its lines run under them); otherwise it stops above them.
    bool labelsInsetIntoBackground() const { return m_labelsInsetIntoBackground; }
    void setLabelsInsetIntoBackground(bool inset);

    // Asks the data source again for every series and point.
    void reloadData();
    size_t numberOfSeries() const { return m_series.size(); }
    const std::vector<ActivityChartPoint>& pointsOfSeries(size_t index) const { return m_series.at(index).points; }
    const std::shared_ptr<ActivityChartSeries>& series(size_t index) const { return m_series.at(index).series; }

    // Where the series draw, with the value range of the points loaded.
    ActivityChartPlot plot() const;
    Rect backgroundFrame() const;
    // The labels' texts and where each is drawn.
    std::vector<std::pair<std::string, Rect>> axisLabelFrames() const;

    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    struct LoadedSeries {
        std::shared_ptr<ActivityChartSeries> series;
        std::vector<ActivityChartPoint> points;
    };
    double labelBandHeight() const;

    Date m_minDate;
    Date m_maxDate;
    std::weak_ptr<ActivityChartDataSource> m_dataSource;
    double m_verticalAxisEdgeInset = 0;
    std::optional<ActivityChartTimeAxisDescriptor> m_timeAxis;
    std::shared_ptr<View> m_backgroundView;
    bool m_labelsInsetIntoBackground = true;
    std::vector<LoadedSeries> m_series;
    std::optional<double> m_defaultMinimumY;
    std::optional<double> m_defaultMaximumY;
};

}
