/*
 * Declares a continuous recognizer whose scale and velocity are updated as two touches move, for
 * handlers to read while the gesture runs. The touch overrides feed both values, and reset puts
 * them back for the next gesture.
 */
#pragma once

#include "platform/ui/GestureRecognizer.h"

namespace vyra {

// Continuous, two touches: the scale is the distance between them over the distance when it began.
class PinchGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "PinchGestureRecognizer"; }
    bool isDiscrete() const override { return false; }

    double scale() const { return m_scale; }
    void setScale(double scale) { m_scale = scale; }
    double velocity() const { return m_velocity; }

    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    void touchesCancelled(const TouchList& touches) override;
    void reset() override;

private:
    double distance() const;
    double m_scale = 1;
    // Zero until two touches have been measured; it is the divisor of the scale.
    double m_initialDistance = 0;
    double m_velocity = 0;
    double m_lastTime = 0;
};

}
