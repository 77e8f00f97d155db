/*
 * Lays out a metric panel as a header that stays put over a horizontally paged scroll view, with
 * the chart on the first page and key/value rows on the second. A subclass calls configure once to
 * create the sub-views and fill them; layout and most setters dereference those views, so it must
 * run first. The setters for the value line, the rows and the chart label request layout, because
 * label frames are computed from the fitted text. The scroll callbacks turn the resting offset
 * into the current page.
 */
#include "activity/day/DetailView.h"

#include "activity/day/DayViewStyle.h"
#include "activity/util/FitnessStrings.h"
#include "activity/util/FitnessViewAdditions.h"
#include "platform/ui/ActivityRingsKit/ActivityFonts.h"
#include "platform/ui/ActivityRingsKit/ActivityTexts.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

using namespace vyra;

using DayViewStyle::filledView;
using DayViewStyle::roundToScreen;
using DayViewStyle::whiteLabel;

PairedLabels::PairedLabels()
    : m_keyLabel(whiteLabel(18))
    , m_valueLabel(whiteLabel(18))
    , m_topDivider(filledView(Color::white(0.3)))
{
    // The key's frame is fixed at half the row's width, so a long key shrinks its font to fit.
    m_keyLabel->setAdjustsFontSizeToFitWidth(true);
    addSubview(m_keyLabel);
    addSubview(m_valueLabel);
    addSubview(m_topDivider);
}

void PairedLabels::layoutSubviews()
{
    double w = bounds().size.width;
    double m = DetailView::kMargin;
    // The second page starts at x = w, so at w = 320 the line runs from 336 to 640, the right edge
    // of the content.
    m_topDivider->setFrame({ w + m, 10, w - m, 1 });
    double centreY = 10 + 1 + 20;
    Size key = DayViewStyle::fittedSize(*m_keyLabel);
    Size value = m_valueLabel->sizeThatFits({ w - 2 * m, 10000 });
    // Capping the width at the row less both margins keeps the left edge of a long value from
    // passing w + m.
    value.width = std::min(value.width, w - 2 * m);
    Rect keyFrame { w + m, 0, w / 2, key.height };
    Rect valueFrame { 2 * w - m - value.width, 0, value.width, value.height };
    // The taller label is centred on the row's line; the other shares its last baseline.
    bool keyTaller = key.height >= value.height;
    Rect& tall = keyTaller ? keyFrame : valueFrame;
    Rect& other = keyTaller ? valueFrame : keyFrame;
    tall.origin.y = centreY - tall.size.height / 2;
    const Label& tallLabel = keyTaller ? *m_keyLabel : *m_valueLabel;
    const Label& otherLabel = keyTaller ? *m_valueLabel : *m_keyLabel;
    // Each baseline is an offset inside its own label: with the tall label at y 20 and baselines
    // 18 and 15, the other label goes to y 23.
    other.origin.y = tall.origin.y + tallLabel.lastBaseline() - otherLabel.lastBaseline();
    m_keyLabel->setFrame(keyFrame);
    m_valueLabel->setFrame(valueFrame);
}

DetailView::DetailView(Date date)
    : m_date(date)
{
}

void DetailView::setupSubviews()
{
    m_scrollview = std::make_shared<ScrollView>();
    m_scrollview->setPagingEnabled(true);
    // The panel must already be owned by a shared_ptr here, so this cannot run from a constructor.
    m_scrollview->setScrollDelegate(sharedAs<DetailView>());
    m_scrollview->panGestureRecognizer();
    addSubview(m_scrollview);

    m_title = whiteLabel(22);
    m_title->setTextColor(m_keyColor);
    addSubview(m_title);
    m_value = whiteLabel(22);
    addSubview(m_value);
    m_topDivider = filledView(Color::white(1, 0.3));
    addSubview(m_topDivider);

    for (auto& row : m_rowLabels) {
        row = std::make_shared<PairedLabels>();
        row->setHidden(true);
        m_scrollview->addSubview(row);
    }
    m_imageView = std::make_shared<ImageView>();
}

void DetailView::configure(const Configuration& configuration)
{
    using FitnessStrings::localized;
    // The order matters: the title must exist before it gets its text, and the key colour must be
    // set before addIconImage reads it for the tint.
    setupSubviews();
    setKeyColor(configuration.colors.textColor);
    std::vector<std::string> keys;
    for (auto& key : configuration.rowKeys)
        keys.push_back(localized(key));
    setTitleInitialKeys(localized(configuration.titleKey), keys);
    if (!configuration.chartUnitKey.empty())
        addChartLabelWithUnit(localized(configuration.chartUnitKey));
    addChart(configuration.chart);
    addIconImage(configuration.colors, configuration.glyphImage);
}

void DetailView::setKeyColor(Color color)
{
    m_keyColor = color;
    if (m_title)
        m_title->setTextColor(color);
}

void DetailView::setTitleInitialKeys(const std::string& title, const std::vector<std::string>& keys)
{
    m_title->setText(title);
    for (size_t i = 0; i < m_rowLabels.size(); ++i) {
        auto& row = m_rowLabels[i];
        row->setHidden(i >= keys.size());
        if (i >= keys.size())
            continue;
        row->keyLabel()->setText(keys[i]);
        row->valueLabel()->setText("-");
    }
}

void DetailView::setSubtitle(const AttributedString& text)
{
    m_value->setAttributedText(text);
    setNeedsLayout();
}

void DetailView::setValueTextForRow(const AttributedString& text, size_t row)
{
    // Rows count from 0, and an index past the last row is ignored.
    if (row >= m_rowLabels.size())
        return;
    m_rowLabels[row]->valueLabel()->setAttributedText(text);
    // The row places its own labels, so it needs a layout pass besides the panel's.
    m_rowLabels[row]->setNeedsLayout();
    setNeedsLayout();
}

void DetailView::addChart(std::shared_ptr<View> chart)
{
    m_chart = std::move(chart);
    m_scrollview->addSubview(m_chart);
}

void DetailView::addChartLabelWithUnit(const std::string& unit)
{
    m_chartLabel = std::make_shared<Label>();
    m_chartLabel->setFont(ActivityFonts::displayFont(11));
    m_chartLabel->setTextColor(Color::white(1, 0.2));
    m_chartLabel->setText(ActivityTexts::numberText(0, 0) + " " + unit);
    m_scrollview->addSubview(m_chartLabel);
}

void DetailView::setChartMaximumWithUnit(double maximum, const std::string& unit)
{
    // The negated test also turns away NaN. In that case, or without a label, the text stays as it
    // was.
    if (!(maximum > 0) || !m_chartLabel)
        return;
    m_chartLabel->setText(ActivityTexts::numberText(maximum, 0) + unit);
    setNeedsLayout();
}

void DetailView::addIconImage(const ActivityColorSet& colors, const std::string& imageName)
{
    m_imageView->setAccessibilityIdentifier(imageName);
    m_imageView->setTintColor(m_keyColor);
    ActivityMetricColors ring { colors.gradientLight, colors.gradientDark.withAlpha(0.25) };
    // The ring starts without a value; setPercentageOfRingIcon supplies the fraction later.
    ActivityRingGroup group({ { ActivityRingGroup::kNoRingValue, ring } }, 6, 0);
    m_ringIconVC = std::make_shared<ActivityRingsViewController>(std::move(group));
    m_ringIconVC->setPaused(true);
    addSubview(m_ringIconVC->view());
    addSubview(m_imageView);
}

void DetailView::setPercentageOfRingIcon(double fraction)
{
    if (!m_ringIconVC)
        return;
    m_ringIconVC->setPercentagesAnimated({ fraction }, false);
    m_ringIconVC->view()->setNeedsDisplay();
}

// Uses the same three widths as QuarterHourChart::barWidth. If the two differ, the chart's frame
// no longer matches its bars.
double DetailView::chartBarWidth() const
{
    return FitnessViewAdditions::valueForSmallWidthMediumWidthLargeWidth(*this, 2.0, 2.5, 2.9);
}

Size DetailView::sizeThatFits(Size size) const
{
    return { size.width, kHeight };
}

void DetailView::layoutSubviews()
{
    double w = bounds().size.width, h = bounds().size.height;
    double m = kMargin;
    m_scrollview->setFrame({ 0, 0, w, h });
    m_scrollview->setContentSize({ 2 * w, h });
    m_topDivider->setFrame({ m, 0, w, roundToScreen(0.5) });
    Size title = DayViewStyle::fittedSize(*m_title);
    m_title->setFrame({ m, 5, title.width, title.height });
    Size value = DayViewStyle::fittedSize(*m_value);
    double titleBottom = 5 + title.height;
    // The bottom edge is pinned 23 points below the title, so a value of any height ends at b. A
    // title 27 points high gives b = 55.
    m_value->setFrame({ m, titleBottom + 23 - value.height, value.width, value.height });
    double b = titleBottom + 23;
    if (m_ringIconVC) {
        Rect icon { roundToScreen(w - kIconDiameter - m), roundToScreen(9), kIconDiameter, kIconDiameter };
        m_ringIconVC->view()->setFrame(icon);
        // Half the ring less half the glyph centres it: 19 - 6.25 = 12.75 points in from the
        // ring's corner, before rounding.
        m_imageView->setFrame(
            { roundToScreen(icon.origin.x + 19 - 6.25), roundToScreen(icon.origin.y + 19 - 6.25), 12.5, 12.5 });
    }
    if (m_chart) {
        double bar = chartBarWidth();
        // Room for 96 quarter hours, each a bar and a 1-point gap, plus 6 points at either side:
        // bars of 2 give 300, bars of 2.5 give 348.
        double c = (bar + 1) * 96 + 2 * 6;
        m_chart->setFrame({ std::round((w - c) / 2), b + 10, c, kChartHeight });
        if (m_chartLabel) {
            Size label = DayViewStyle::fittedSize(*m_chartLabel);
            m_chartLabel->setFrame({ (w - c) / 2 + 6, b + 15, label.width, label.height });
        }
    }
    // The rows split the chart's height into 44 points each.
    double rowHeight = kChartHeight / 3;
    for (size_t i = 0; i < m_rowLabels.size(); ++i)
        m_rowLabels[i]->setFrame({ 0, roundToScreen(b + i * rowHeight), w, rowHeight });
}

void DetailView::scrollViewDidEndDecelerating(ScrollView& scrollView)
{
    // The content is two pages wide, so half of it is one full page: at w = 320, an offset of 320
    // or more is page 1.
    m_currentPage = scrollView.contentOffset().x >= scrollView.contentSize().width / 2 ? 1 : 0;
}

void DetailView::scrollViewDidEndDraggingWillDecelerate(ScrollView& scrollView, bool decelerate)
{
    // While the view still glides, the page is left to scrollViewDidEndDecelerating.
    if (decelerate)
        return;
    double page = bounds().size.width;
    double x = scrollView.contentOffset().x >= page / 2 ? page : 0;
    // Snapping comes first because the page is read from the offset: at a width of 320, 170 goes
    // on to 320 and 150 goes back to 0.
    scrollView.setContentOffsetAnimated({ x, 0 }, false);
    scrollViewDidEndDecelerating(scrollView);
}
