#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

#include <optional>

namespace vyra {

// A value between a minimum and a maximum, set by dragging the thumb along the track.
class Slider : public Control {
public:
    Slider();
    explicit Slider(const Rect& frame);
    std::string className() const override { return "Slider"; }

    double value() const { return m_value; }
    void setValue(double value, bool animated = false);
    double minimumValue() const { return m_minimumValue; }
    void setMinimumValue(double value);
    double maximumValue() const { return m_maximumValue; }
    void setMaximumValue(double value);
    // Continuous sliders send value-changed while dragging; the others when the drag ends.
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool value) { m_continuous = value; }
    std::optional<Color> minimumTrackTintColor() const { return m_minimumTrackTintColor; }
    void setMinimumTrackTintColor(std::optional<Color> color) { m_minimumTrackTintColor = color; }
    std::optional<Color> maximumTrackTintColor() const { return m_maximumTrackTintColor; }
    void setMaximumTrackTintColor(std::optional<Color> color) { m_maximumTrackTintColor = color; }
    ImagePtr minimumValueImage() const { return m_minimumValueImage; }
    void setMinimumValueImage(ImagePtr image) { m_minimumValueImage = std::move(image); }
    ImagePtr maximumValueImage() const { return m_maximumValueImage; }
    void setMaximumValueImage(ImagePtr image) { m_maximumValueImage = std::move(image); }

    // The value at a point along the track (view coordinates).
    double valueForPoint(Point point) const;
    // The track for the current bounds; segmentable sliders draw their marks along their own track.
    virtual Rect trackRect() const;
    // Sets the value as a user's drag does (sends value-changed when it changed).
    void userSetValue(double value);
    // A segmented slider stops only at `count` evenly spaced values from minimum to maximum (0: anywhere).
    int segmentCount() const { return m_segmentCount; }
    void setSegmentCount(int count) { m_segmentCount = count; }

    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string screenTextLine() const override;
    void applyAppearance(const AppearanceSettings& settings) override;

private:
    double clamp(double value) const;

    double m_value = 0;
    double m_minimumValue = 0;
    double m_maximumValue = 1;
    bool m_continuous = true;
    double m_valueAtTouchDown = 0;
    int m_segmentCount = 0;
    std::optional<Color> m_minimumTrackTintColor;
    std::optional<Color> m_maximumTrackTintColor;
    ImagePtr m_minimumValueImage;
    ImagePtr m_maximumValueImage;
};

}
