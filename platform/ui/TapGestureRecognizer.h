#pragma once

#include "platform/runtime/RunLoopTimers.h"
#include "platform/ui/GestureRecognizer.h"

namespace vyra {

// Discrete: the required number of taps, each a touch down and up within `kAllowableMovement` of where
// it began; a next tap must start within `kMultiTapInterval` on the platform clock, else it fails.
class TapGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kAllowableMovement = 10;
    static constexpr double kMultiTapInterval = 0.35;

    using GestureRecognizer::GestureRecognizer;
    ~TapGestureRecognizer() override;
    std::string className() const override { return "TapGestureRecognizer"; }

    int numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(int taps) { m_tapsRequired = taps; }
    int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = touches; }

    Point locationInView(const View* view) const override;
    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    void touchesCancelled(const TouchList& touches) override;
    void reset() override;

private:
    void cancelTimer();
    int m_tapsRequired = 1;
    int m_touchesRequired = 1;
    int m_taps = 0;
    size_t m_maxTouches = 0;
    Point m_start;
    Point m_location;
    std::shared_ptr<Timer> m_timer;
};

}
