/*
 * Loads series and points from a data source and draws them over a background with time labels
 * below. reloadData() copies everything into m_series; drawing works from that copy and never asks
 * the source, so changed data shows only after another reload. plot() recomputes the geometry and
 * value range from the bounds and loaded points, and the background frame, label frames and series
 * all build on it, which keeps them aligned.
 */
#include "platform/ui/ActivityRingsKit/ActivityChartView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ViewRenderer.h"

#include <algorithm>

namespace vyra {

ActivityChartView::ActivityChartView(const Rect& frame, Date minDate, Date maxDate)
    : View(frame)
    , m_minDate(minDate)
    , m_maxDate(maxDate)
{
    setBackgroundColor(Color::clear());
}

void ActivityChartView::setVerticalAxisEdgeInset(double inset)
{
    m_verticalAxisEdgeInset = inset;
    setNeedsLayout();
    setNeedsDisplay();
}

void ActivityChartView::setTimeAxisDescriptor(ActivityChartTimeAxisDescriptor descriptor)
{
    m_timeAxis = std::move(descriptor);
    setNeedsLayout();
    setNeedsDisplay();
}

void ActivityChartView::setBackgroundView(std::shared_ptr<View> view)
{
    m_backgroundView = std::move(view);
    setNeedsLayout();
    setNeedsDisplay();
}

void ActivityChartView::setLabelsInsetIntoBackground(bool inset)
{
    m_labelsInsetIntoBackground = inset;
    setNeedsLayout();
    setNeedsDisplay();
}

void ActivityChartView::reloadData()
{
    // Old data goes first, so a data source that has since been destroyed leaves an empty chart
    // rather than stale points.
    m_series.clear();
    m_defaultMinimumY.reset();
    m_defaultMaximumY.reset();
    auto source = m_dataSource.lock();
    // Asked for before the early return, so the emptied chart is redrawn too.
    setNeedsDisplay();
    if (!source)
        return;
    m_defaultMinimumY = source->defaultMinimumYForChartView(*this);
    m_defaultMaximumY = source->defaultMaximumYForChartView(*this);
    size_t count = source->numberOfSeriesForChartView(*this);
    for (size_t s = 0; s < count; ++s) {
        LoadedSeries loaded { source->seriesForChartViewAtIndex(*this, s), {} };
        // A null series is skipped along with its points, so later series move down: an index into
        // m_series can be lower than the data source's index.
        if (!loaded.series)
            continue;
        size_t points = source->numberOfPointsForChartViewSeriesAtIndex(*this, s);
        loaded.points.reserve(points);
        for (size_t i = 0; i < points; ++i)
            loaded.points.push_back(source->pointForChartViewSeriesAtIndexPointIndex(*this, s, i));
        m_series.push_back(std::move(loaded));
    }
}

double ActivityChartView::labelBandHeight() const
{
    return m_timeAxis ? m_timeAxis->labelBandHeight() : 0;
}

ActivityChartPlot ActivityChartView::plot() const
{
    double w = bounds().size.width, h = bounds().size.height;
    double inset = m_verticalAxisEdgeInset;
    ActivityChartPlot plot;
    // Clamped at zero for a view narrower than both insets or shorter than the label band.
    plot.rect = { inset, 0, std::max(0.0, w - 2 * inset), std::max(0.0, h - labelBandHeight()) };
    plot.minDate = m_minDate;
    plot.maxDate = m_maxDate;
    // Starting both at 0 keeps 0 inside the range: without defaults, points 40 and 90 give 0 to
    // 90, and points -5 and 20 give -5 to 20.
    double largest = 0, smallest = 0;
    for (auto& loaded : m_series) {
        for (auto& point : loaded.points) {
            largest = std::max(largest, point.y);
            smallest = std::min(smallest, point.y);
        }
    }
    // The defaults hold unless the data reaches past them; without any, 0 up to the largest value.
    plot.minY = m_defaultMinimumY ? std::min(*m_defaultMinimumY, smallest) : smallest;
    // A default of 100 holds for a largest value of 90, but 120 stretches the range to 120.
    plot.maxY = m_defaultMaximumY ? std::max(*m_defaultMaximumY, largest) : largest;
    // With no points, or only zeros, and no defaults both ends are 0; the range then becomes 0 to
    // 1 so it has a height to scale by.
    if (!(plot.maxY > plot.minY))
        plot.maxY = plot.minY + 1;
    return plot;
}

Rect ActivityChartView::backgroundFrame() const
{
    Rect frame = plot().rect;
    // The plot stops above the label band; taking the full height makes the background cover the
    // band as well.
    if (m_labelsInsetIntoBackground)
        frame.size.height = bounds().size.height;
    return frame;
}

std::vector<std::pair<std::string, Rect>> ActivityChartView::axisLabelFrames() const
{
    std::vector<std::pair<std::string, Rect>> frames;
    if (!m_timeAxis)
        return frames;
    ActivityChartPlot area = plot();
    const Font& font = m_timeAxis->labelFont();
    double padding = m_timeAxis->padding();
    double top = area.rect.origin.y + area.rect.size.height + padding;
    for (auto& label : m_timeAxis->labelsBetween(m_minDate, m_maxDate)) {
        // Padding shifts the text right of its instant, so it starts beside a guide line at that x
        // instead of on it.
        double x = area.xForDate(label.date) + padding;
        frames.push_back({ label.text, { x, top, font.measure(label.text).width, font.lineHeight() } });
    }
    return frames;
}

void ActivityChartView::layoutSubviews()
{
    if (m_backgroundView)
        m_backgroundView->setFrame(backgroundFrame());
}

void ActivityChartView::drawRect(GraphicsContext& context, const Rect&)
{
    // The background is drawn here rather than as a subview, so the series always draw over it.
    if (m_backgroundView) {
        // Set again here because the background's frame depends on the label band and insets, and
        // drawing may come without a layout pass first.
        m_backgroundView->setFrame(backgroundFrame());
        context.save();
        // Moves the origin to the background's corner, since it draws in its own coordinates; the
        // restore puts the chart's coordinates back for the labels and series.
        context.translate(m_backgroundView->frame().origin.x, m_backgroundView->frame().origin.y);
        ViewRenderer::drawView(*m_backgroundView, context);
        context.restore();
    }
    if (m_timeAxis) {
        for (auto& [text, frame] : axisLabelFrames())
            context.drawText(text, frame.origin, m_timeAxis->labelFont(), m_timeAxis->labelColor());
    }
    ActivityChartPlot area = plot();
    for (auto& loaded : m_series)
        loaded.series->drawPoints(context, loaded.points, area);
}

}
