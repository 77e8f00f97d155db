#pragma once

#include "platform/ui/ListTableCell.h"

namespace vyra {
class Label;
}

// The balance row: the tick-mark slider low in the cell with the left and right labels over its track's ends.
class AXBridgeLeftRightSliderCell : public vyra::ListTableCell {
public:
    AXBridgeLeftRightSliderCell();
    std::string className() const override { return "AXBridgeLeftRightSliderCell"; }

    // The row's height: the slider's height plus the bottom of the left label, measured once on a prototype.
    static double cellHeight();

    const std::shared_ptr<vyra::Label>& leftLabel() const { return m_leftLabel; }
    const std::shared_ptr<vyra::Label>& rightLabel() const { return m_rightLabel; }

    void layoutSubviews() override;

protected:
    void didSetUp() override;
    std::shared_ptr<vyra::Slider> newSlider() const override;

private:
    std::shared_ptr<vyra::Label> m_leftLabel;
    std::shared_ptr<vyra::Label> m_rightLabel;
};
