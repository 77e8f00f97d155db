/*
 * Maps a touch position to a value in a range and draws the track, thumb and end images for it.
 * Touches go through valueForPoint(), which uses the same trackRect() as drawing, so the thumb
 * appears under the finger. userSetValue() snaps, stores and reports a user's change, while
 * setValue() stores without sending an event. A slider that is not continuous follows the finger
 * silently while it moves and reports when the touch ends.
 */
#include "platform/ui/Slider.h"

#include "platform/ui/Appearance.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vyra {

Slider::Slider()
    : Slider(Rect {})
{
}

Slider::Slider(const Rect& frame)
    : Control(frame)
{
    setOpaque(false);
}

double Slider::clamp(double value) const
{
    // std::clamp is undefined if the upper limit is below the lower one, so the upper limit is
    // raised: with minimum 5 and maximum 0 the value becomes 5.
    return std::clamp(value, m_minimumValue, std::max(m_minimumValue, m_maximumValue));
}

void Slider::setValue(double value, bool)
{
    // Set the limits first: 50 stored while the maximum is 1 becomes 1 and does not return when
    // the maximum grows.
    m_value = clamp(value);
    setNeedsDisplay();
}

void Slider::setMinimumValue(double value)
{
    m_minimumValue = value;
    m_value = clamp(m_value);
}

void Slider::setMaximumValue(double value)
{
    m_maximumValue = value;
    m_value = clamp(m_value);
}

Rect Slider::trackRect() const
{
    Rect b = bounds();
    double left = m_minimumValueImage ? m_minimumValueImage->size().width + 8 : 0;
    double right = m_maximumValueImage ? m_maximumValueImage->size().width + 8 : 0;
    // The inset of 14 is half the 28-point thumb, which keeps the thumb within the bounds at both
    // ends. A width of 200 without images gives a track from 14 to 186; a minimum image 20 wide
    // moves its start to 42.
    return { left + 14, b.height() / 2 - 1, std::max(0.0, b.width() - left - right - 28), 2 };
}

double Slider::valueForPoint(Point point) const
{
    Rect track = trackRect();
    // A track without width cannot be divided by, so the value stays as it is.
    if (track.width() <= 0)
        return m_value;
    // On a track from 14 to 186, x = 100 gives 86/172 = 0.5; touches beyond either end count as
    // that end.
    double fraction = std::clamp((point.x - track.x()) / track.width(), 0.0, 1.0);
    return m_minimumValue + fraction * (m_maximumValue - m_minimumValue);
}

void Slider::userSetValue(double value)
{
    double v = clamp(value);
    if (m_segmentCount > 1 && m_maximumValue > m_minimumValue) {
        // The count is of positions, not gaps: 5 positions over 0 to 10 are 2.5 apart, so 6 gives
        // 2.4 steps, rounds to 2 and becomes 5.
        double step = (m_maximumValue - m_minimumValue) / (m_segmentCount - 1);
        v = clamp(m_minimumValue + std::round((v - m_minimumValue) / step) * step);
    }
    // Dragging within one position changes nothing, so no repeated event is sent.
    if (v == m_value)
        return;
    m_value = v;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvents::kValueChanged);
}

void Slider::touchesBegan(const TouchList& touches)
{
    Control::touchesBegan(touches);
    // Taken before the touch moves the value, for the comparison in touchesEnded().
    m_valueAtTouchDown = m_value;
    if (!touches.empty() && isEnabled())
        userSetValue(valueForPoint(touches.front().locationInView(this)));
}

void Slider::touchesMoved(const TouchList& touches)
{
    if (!isTracking() || touches.empty())
        return;
    double v = clamp(valueForPoint(touches.front().locationInView(this)));
    if (m_continuous) {
        userSetValue(v);
    } else {
        m_value = v;
        setNeedsDisplay();
    }
}

void Slider::touchesEnded(const TouchList& touches)
{
    // Read before the base class handles the end of the touch, so the test below sees the state
    // during the drag.
    bool tracking = isTracking();
    Control::touchesEnded(touches);
    if (tracking && !m_continuous && m_value != m_valueAtTouchDown)
        sendActionsForControlEvents(ControlEvents::kValueChanged);
}

Size Slider::sizeThatFits(Size size) const
{
    // The height is fixed; a width of 0 or less keeps the current one.
    return { size.width > 0 ? size.width : bounds().width(), 31 };
}

void Slider::drawRect(GraphicsContext& context, const Rect&)
{
    // The end images sit at the bounds' ends, centred on the track's height.
    Rect b = bounds();
    if (m_minimumValueImage) {
        Size size = m_minimumValueImage->size();
        context.drawImage(*m_minimumValueImage, Rect(b.x(), b.height() / 2 - size.height / 2, size.width, size.height));
    }
    if (m_maximumValueImage) {
        Size size = m_maximumValueImage->size();
        context.drawImage(*m_maximumValueImage,
            Rect(b.maxX() - size.width, b.height() / 2 - size.height / 2, size.width, size.height));
    }
    Rect track = trackRect();
    double range = m_maximumValue - m_minimumValue;
    // An empty or reversed range puts the thumb at the track's start and avoids dividing by zero.
    double fraction = range > 0 ? (m_value - m_minimumValue) / range : 0;
    // The colours meet at the thumb's centre: 2.5 in 0 to 10 on a track from 14 to 186 gives 14 +
    // 43 = 57.
    double split = track.x() + track.width() * fraction;
    context.fillRect(
        { track.x(), track.y(), split - track.x(), track.height() }, m_minimumTrackTintColor.value_or(tintColor()));
    context.fillRect({ split, track.y(), track.maxX() - split, track.height() },
        m_maximumTrackTintColor.value_or(Color::white(0.72)));
    context.fillPath(BezierPath::ovalInRect({ split - 14, bounds().height() / 2 - 14, 28, 28 }), Color::whiteColor());
    // The end images sit in the room trackRect() leaves for them, centred in height.
    double middle = bounds().height() / 2;
    if (m_minimumValueImage) {
        Size size = m_minimumValueImage->size();
        context.drawImage(*m_minimumValueImage, Rect { 4, middle - size.height / 2, size.width, size.height });
    }
    if (m_maximumValueImage) {
        Size size = m_maximumValueImage->size();
        context.drawImage(*m_maximumValueImage,
            Rect { bounds().width() - size.width - 4, middle - size.height / 2, size.width, size.height });
    }
}

std::string Slider::screenTextLine() const
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "Slider %g", m_value);
    std::string line = buffer;
    if (!accessibilityLabel().empty())
        line = "Slider " + ScreenTextWriter::quoted(accessibilityLabel()) + line.substr(6);
    return line;
}

void Slider::applyAppearance(const AppearanceSettings& settings)
{
    Control::applyAppearance(settings);
    // A colour the settings do not contain leaves the slider's own tint alone.
    if (auto color = settings.color(AppearanceKey::kMinimumTrackTintColor))
        setMinimumTrackTintColor(*color);
    if (auto color = settings.color(AppearanceKey::kMaximumTrackTintColor))
        setMaximumTrackTintColor(*color);
}

}
