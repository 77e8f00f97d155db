#pragma once

#include "platform/ui/GestureRecognizer.h"

namespace vyra {

// Continuous: begins when the touches move beyond `kHysteresis` points; the translation is measured from
// where the touches were when it began.
class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kHysteresis = 10;

    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "PanGestureRecognizer"; }
    bool isDiscrete() const override { return false; }

    size_t minimumNumberOfTouches() const { return m_minimumTouches; }
    void setMinimumNumberOfTouches(size_t touches) { m_minimumTouches = touches; }
    size_t maximumNumberOfTouches() const { return m_maximumTouches; }
    void setMaximumNumberOfTouches(size_t touches) { m_maximumTouches = touches; }

    // In the coordinates of `view` (null: window).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second on the platform clock, from the last two moves.
    Point velocityInView(const View* view) const;

    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    void touchesCancelled(const TouchList& touches) override;
    void reset() override;

private:
    Point centroid() const;
    size_t m_minimumTouches = 1;
    size_t m_maximumTouches = 100;
    Point m_origin; // window coordinates where the translation is zero
    Point m_last;
    double m_lastTime = 0;
    Point m_velocity;
};

}
