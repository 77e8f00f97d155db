/*
 * Lets the user pick the maximum zoom level on a slider and shows the number beside it. While
 * dragging, each change is snapped to a quarter step and shown, but nothing is stored. Letting go
 * writes the value, synchronizes the domain and asks for the key to be synchronized. The slider
 * holds the current value throughout, so the label and the store both take it from there.
 */
#include "plugins/Orlimbe/ZoomLabeledSliderCell.h"

#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/system/AccessibilityPrefs.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "plugins/Orlimbe/AXBridgeShared.h"

#include <algorithm>
#include <cmath>

using namespace vyra;

namespace {

constexpr double kPadding = 15;
constexpr double kRightViewWidth = 70;
constexpr double kMinimumHeight = 50;

}

ZoomLabeledSliderCell::ZoomLabeledSliderCell()
    : ListTableCell(CellType::StaticText)
    , m_sliderView(std::make_shared<Slider>())
    , m_rightView(std::make_shared<View>())
    , m_rightLabel(std::make_shared<Label>())
    , m_zoomDomainAccessor(WatchPrefsDomainAccessor::createForActiveWatch(AXBridge::kZoomDomain))
{
    // The cell places its own subviews directly on itself, so the standard content is hidden to
    // keep it from showing with them.
    contentView()->setHidden(true);
    // The range is set before the value, so the stored level is applied to the final limits. A
    // missing or non-numeric level falls back to the default.
    m_sliderView->setMinimumValue(AccessibilityPrefs::kMinimumUserPreferredMaximumZoomLevel);
    m_sliderView->setMaximumValue(AccessibilityPrefs::kMaximumZoomLevel);
    Value stored = m_zoomDomainAccessor->objectForKey(kMaximumZoomScaleKey);
    m_sliderView->setValue(stored.isNumber() ? static_cast<float>(stored.toReal())
                                             : AccessibilityPrefs::kDefaultUserPreferredMaximumZoomLevel);
    m_sliderView->setContinuous(true);
    // The actions capture the cell by raw pointer, so the slider must not send events after the
    // cell is gone.
    m_sliderView->addAction([this](Control&) { handleSliderBeingDragged(); }, ControlEvents::kValueChanged);
    m_sliderView->addAction([this](Control&) { handleSliderDidFinishDrag(); },
        ControlEvents::kTouchUpInside | ControlEvents::kTouchUpOutside);
    m_rightLabel->setTextAlignment(TextAlignment::Right);
    m_rightLabel->setNumberOfLines(1);
    m_rightLabel->setTextColor(Color::white(1));
    addSubview(m_sliderView);
    addSubview(m_rightView);
    m_rightView->addSubview(m_rightLabel);
    setAccessibilityLabel(settingsLocString("MAX_PREFERRED_ZOOM_LEVEL_TITLE_FOOTER", "ZoomSettings"));
    // Shows the starting level, since the label is otherwise updated only by dragging.
    updateRightLabelWithValue(m_sliderView->value());
}

double ZoomLabeledSliderCell::snappedValue(double value)
{
    // 2.3 becomes 9.2, rounds to 9 and gives 2.25; 2.4 becomes 9.6, rounds to 10 and gives 2.5. A
    // value halfway between steps, such as 2.125, goes up to 2.25.
    return std::round(value * 4) / 4;
}

void ZoomLabeledSliderCell::handleSliderBeingDragged()
{
    m_sliderView->setValue(snappedValue(m_sliderView->value()), false);
    // Reads the slider again after snapping, so the text shows the snapped level and not the raw
    // drag position.
    updateRightLabelWithValue(m_sliderView->value());
}

// Does no snapping of its own; it relies on the drag handler having put the snapped value into the
// slider. The write comes before both synchronizing steps, so they carry the new level.
void ZoomLabeledSliderCell::handleSliderDidFinishDrag()
{
    (void)m_zoomDomainAccessor->setDoubleForKey(static_cast<float>(m_sliderView->value()), kMaximumZoomScaleKey);
    (void)m_zoomDomainAccessor->synchronize();
    (void)WatchPrefsSyncManager::create()->synchronizeVeskDomain(AXBridge::kZoomDomain, { kMaximumZoomScaleKey });
}

void ZoomLabeledSliderCell::updateRightLabelWithValue(double value)
{
    m_rightLabel->setText(AccessibilityPrefs::formattedNumber(value) + "x");
}

void ZoomLabeledSliderCell::layoutSubviews()
{
    ListTableCell::layoutSubviews();
    Rect b = bounds();
    double height = std::max(b.height(), kMinimumHeight);
    double sliderHeight = m_sliderView->sizeThatFits(Size { 0, 0 }).height;
    // At a width of 320 the slider gets 320 - 30 - 5 - 70 = 215 and spans 15 to 230; the label's
    // view spans 235 to 305, leaving 15 at the right edge. Below 105 the slider's width stops at
    // 0.
    double sliderWidth = std::max(0.0, b.width() - 2 * kPadding - 5 - kRightViewWidth);
    double y = (height - sliderHeight) / 2;
    m_sliderView->setFrame(Rect(kPadding, y, sliderWidth, sliderHeight));
    m_rightView->setFrame(Rect(kPadding + sliderWidth + 5, 0, kRightViewWidth, height));
    m_rightLabel->setFrame(m_rightView->bounds());
}

std::shared_ptr<View> ZoomLabeledSliderCell::hitTest(Point point)
{
    // The whole row drags the slider.
    if (!bounds().contains(point))
        return nullptr;
    Point inSlider = convertPointToView(point, m_sliderView.get());
    // Only the height is replaced, by the slider's middle, so a touch above or below the slider
    // still reaches it. The horizontal position is kept, and the slider decides whether it accepts
    // it.
    inSlider.y = m_sliderView->bounds().height() / 2;
    return m_sliderView->hitTest(inSlider);
}
