#pragma once

#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/ui/ListTableCell.h"

namespace vyra {
class Label;
class Slider;
}

// The maximum zoom level row: a slider in quarter steps with its value beside it ("2.25x"). Only the end of
// a drag writes the zoom domain.
class ZoomLabeledSliderCell : public vyra::ListTableCell {
public:
    static constexpr const char* kMaximumZoomScaleKey = "ZoomPreferredMaximumZoomScale";

    ZoomLabeledSliderCell();
    std::string className() const override { return "ZoomLabeledSliderCell"; }

    const std::shared_ptr<vyra::Slider>& sliderView() const { return m_sliderView; }
    const std::shared_ptr<vyra::Label>& rightLabel() const { return m_rightLabel; }

    // The nearest multiple of 0.25.
    static double snappedValue(double value);
    void handleSliderBeingDragged();
    void handleSliderDidFinishDrag();
    void updateRightLabelWithValue(double value);

    void layoutSubviews() override;
    std::shared_ptr<vyra::View> hitTest(vyra::Point point) override;

private:
    std::shared_ptr<vyra::Slider> m_sliderView;
    std::shared_ptr<vyra::View> m_rightView;
    std::shared_ptr<vyra::Label> m_rightLabel;
    vyra::WatchPrefsDomainAccessorPtr m_zoomDomainAccessor;
};
