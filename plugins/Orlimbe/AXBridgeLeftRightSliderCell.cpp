/*
 * Builds the balance row's two end labels and fits them to the slider's track. Setup adds the
 * labels to the content view; each layout pass then moves the slider vertically, reads its track
 * in content coordinates and centres a label on each track end. The static height runs the same
 * setup and layout on a prototype cell, so it follows the real label and slider sizes.
 */
#include "plugins/Orlimbe/AXBridgeLeftRightSliderCell.h"

#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "plugins/Orlimbe/AXBridgeShared.h"
#include "plugins/Orlimbe/AXTickMarkSlider.h"

#include <cmath>

using namespace vyra;

namespace {

constexpr double kBaselineY = 33;
constexpr double kSliderCentreFromBottom = 23;

double onPixelGrid(double value)
{
    double scale = Screen::mainScreen().scale();
    return std::round(value * scale) / scale;
}

std::shared_ptr<Label> makeEndLabel(const std::string& key)
{
    auto label = std::make_shared<Label>();
    label->setText(settingsLocString(key, AXBridge::kStringsTable));
    label->setFont(Font::systemFont(17));
    label->setTextColor(Color::white(1));
    label->sizeToFit();
    return label;
}

}

AXBridgeLeftRightSliderCell::AXBridgeLeftRightSliderCell()
    : ListTableCell(CellType::Slider)
{
}

std::shared_ptr<Slider> AXBridgeLeftRightSliderCell::newSlider() const
{
    return std::make_shared<AXTickMarkSlider>();
}

void AXBridgeLeftRightSliderCell::didSetUp()
{
    m_leftLabel = makeEndLabel("LeftStereoBalanceIdentifier");
    m_rightLabel = makeEndLabel("RightStereoBalanceIdentifier");
    contentView()->addSubview(m_leftLabel);
    contentView()->addSubview(m_rightLabel);
}

double AXBridgeLeftRightSliderCell::cellHeight()
{
    static const double height = [] {
        auto prototype = std::make_shared<AXBridgeLeftRightSliderCell>();
        prototype->setFrame(Rect(0, 0, Screen::mainScreen().bounds().width(), 80));
        // Setup must come before layout, which returns early while the labels are missing. The
        // static keeps the first result, so later screen changes do not alter it.
        prototype->ensureSetUp();
        prototype->layoutSubviews();
        double control = prototype->control() ? prototype->control()->frame().height() : 0;
        return control + prototype->m_leftLabel->frame().maxY();
    }();
    return height;
}

void AXBridgeLeftRightSliderCell::layoutSubviews()
{
    ListTableCell::layoutSubviews();
    auto slider = std::dynamic_pointer_cast<Slider>(control());
    if (!slider || !m_leftLabel)
        return;
    Rect frame = slider->frame();
    double contentHeight = contentView()->bounds().height();
    // Only y changes; x and size stay as the base layout left them. With an 80 pt content view and
    // a 30 pt slider, 80 - 23 - 15 puts the top at 42.
    frame = Rect(frame.x(), onPixelGrid(contentHeight - kSliderCentreFromBottom - frame.height() / 2), frame.width(),
        frame.height());
    slider->setFrame(frame);
    // Converted after setFrame, so the labels follow the slider's new position.
    Rect track = slider->convertRectToView(slider->trackRect(), contentView().get());
    auto place = [track](Label& label, double centreX) {
        Rect f = label.frame();
        double top = kBaselineY - label.firstBaseline();
        label.setFrame(Rect(centreX - onPixelGrid(f.width() / 2), top, f.width(), f.height()));
    };
    place(*m_leftLabel, track.x());
    place(*m_rightLabel, track.maxX());
    slider->setAccessibilityLabel(accessibilityLabel());
}
