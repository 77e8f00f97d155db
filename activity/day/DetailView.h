#pragma once

#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"
#include "platform/ui/ActivityRingsKit/ActivityRingsViewController.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <array>
#include <string>
#include <vector>

// One key/value row of a panel's second page. Its contents are drawn one row width to the right of its
// frame, so a row framed on the first page shows on the second page of the panel's scroll view.
class PairedLabels : public vyra::View {
public:
    PairedLabels();
    std::string className() const override { return "_PairedLabels"; }
    const std::shared_ptr<vyra::Label>& keyLabel() const { return m_keyLabel; }
    const std::shared_ptr<vyra::Label>& valueLabel() const { return m_valueLabel; }
    const std::shared_ptr<vyra::View>& topDivider() const { return m_topDivider; }
    void layoutSubviews() override;

private:
    std::shared_ptr<vyra::Label> m_keyLabel;
    std::shared_ptr<vyra::Label> m_valueLabel;
    std::shared_ptr<vyra::View> m_topDivider;
};

// The base of the day page's metric panels: a coloured title, the value-of-goal line, a one-ring icon and a
// two-page area (the day chart, then up to three rows).
class DetailView : public vyra::View, public vyra::ScrollViewDelegate {
public:
    static constexpr double kHeight = 220;
    static constexpr double kChartHeight = 132;
    static constexpr double kMargin = 16;
    static constexpr double kIconDiameter = 38;

    explicit DetailView(vyra::Date date);
    std::string className() const override { return "DetailView"; }

    vyra::Date date() const { return m_date; }
    vyra::Color keyColor() const { return m_keyColor; }
    void setKeyColor(vyra::Color color);
    // Row i shows key i with the value "-"; rows without a key are hidden.
    void setTitleInitialKeys(const std::string& title, const std::vector<std::string>& keys);
    void setSubtitle(const vyra::AttributedString& text);
    void setValueTextForRow(const vyra::AttributedString& text, size_t row);
    void addChart(std::shared_ptr<vyra::View> chart);
    void addChartLabelWithUnit(const std::string& unit);
    // The chart label reads the largest bar and the unit, unspaced, once a bar is above 0.
    void setChartMaximumWithUnit(double maximum, const std::string& unit);
    void addIconImage(const vyra::ActivityColorSet& colors, const std::string& imageName);
    void setPercentageOfRingIcon(double fraction);

    const std::shared_ptr<vyra::Label>& title() const { return m_title; }
    const std::shared_ptr<vyra::Label>& valueLabel() const { return m_value; }
    const std::shared_ptr<PairedLabels>& row(size_t index) const { return m_rowLabels.at(index); }
    const std::shared_ptr<vyra::View>& chart() const { return m_chart; }
    const std::shared_ptr<vyra::Label>& chartLabel() const { return m_chartLabel; }
    const std::shared_ptr<vyra::ActivityRingsViewController>& ringIconVC() const { return m_ringIconVC; }
    const std::shared_ptr<vyra::ScrollView>& scrollView() const { return m_scrollview; }
    int currentPage() const { return m_currentPage; }
    // The quarter-hour charts' bar width for the main screen: 2, 2.5 or 2.9 points.
    double chartBarWidth() const;

    vyra::Size sizeThatFits(vyra::Size size) const override;
    void layoutSubviews() override;
    void scrollViewDidEndDecelerating(vyra::ScrollView& scrollView) override;
    // A drag ends on the page it passed half of.
    void scrollViewDidEndDraggingWillDecelerate(vyra::ScrollView& scrollView, bool decelerate) override;

protected:
    // What a metric panel is made of; keys are keys of the "Localizable" table, an empty unit key gives no
    // chart label.
    struct Configuration {
        vyra::ActivityColorSet colors;
        std::string titleKey;
        std::vector<std::string> rowKeys;
        std::string chartUnitKey;
        std::shared_ptr<vyra::View> chart;
        std::string glyphImage;
    };
    // Builds the sub-views, then the panel's own; the subclass's factory calls it once the panel is shared.
    void configure(const Configuration& configuration);
    void setupSubviews();

private:
    std::shared_ptr<vyra::Label> m_title;
    std::shared_ptr<vyra::Label> m_value;
    std::shared_ptr<vyra::View> m_topDivider;
    std::array<std::shared_ptr<PairedLabels>, 3> m_rowLabels;
    std::shared_ptr<vyra::ImageView> m_imageView;
    std::shared_ptr<vyra::ScrollView> m_scrollview;
    vyra::Color m_keyColor = vyra::Color::whiteColor();
    int m_currentPage = 0;
    std::shared_ptr<vyra::View> m_chart;
    vyra::Date m_date;
    std::shared_ptr<vyra::Label> m_chartLabel;
    std::shared_ptr<vyra::ActivityRingsViewController> m_ringIconVC;
};
