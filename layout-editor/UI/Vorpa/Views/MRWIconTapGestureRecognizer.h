#pragma once

#include "platform/ui/GestureRecognizer.h"

#include <memory>

namespace vyra {
class Timer;
}

// Touch-down, tap and long press of one finger, without watching movement: began at touch-down, changed
// once the finger has stayed down for the long-press time (when enabled), then ended or cancelled. Two
// fingers landing together fail it; a second one landing later cancels it.
class MRWIconTapGestureRecognizer : public vyra::GestureRecognizer {
public:
    static constexpr double kDefaultLongPressDuration = 0.75;

    using vyra::GestureRecognizer::GestureRecognizer;
    ~MRWIconTapGestureRecognizer() override;
    std::string className() const override { return "MRWIconTapGestureRecognizer"; }
    bool isDiscrete() const override { return false; }

    bool isLongPress() const { return m_isLongPress; }
    bool longPressEnabled() const { return m_longPressEnabled; }
    void setLongPressEnabled(bool enabled) { m_longPressEnabled = enabled; }
    double longPressDuration() const { return m_longPressDuration; }
    void setLongPressDuration(double seconds) { m_longPressDuration = seconds; }

    void touchesBegan(const vyra::TouchList& touches) override;
    void touchesEnded(const vyra::TouchList& touches) override;
    void touchesCancelled(const vyra::TouchList& touches) override;
    void reset() override;

private:
    void longPressTimerFired();
    void dropTimer();

    bool m_tracking = false;
    int m_trackingTouch = 0;
    std::shared_ptr<vyra::Timer> m_longPressTimer;
    bool m_isLongPress = false;
    bool m_longPressEnabled = false;
    double m_longPressDuration = kDefaultLongPressDuration;
};
