#pragma once

#include <cstdint>

namespace vyra {

// The state behind the pairing-support progress ring: the progress shown and the value the ring animates
// towards. The ring view draws from it.
class ProgressRingModel {
public:
    static constexpr double kAnimationDuration = 0.25;

    explicit ProgressRingModel(int32_t style = 0)
        : m_style(style)
    {
    }

    int32_t style() const { return m_style; }
    // Setting the progress (clamped to 0...1) starts an animation from what is shown now.
    float currentProgress() const { return m_target; }
    void setCurrentProgress(float progress);
    // What the ring shows `elapsed` seconds after the last change (linear over kAnimationDuration).
    float displayedProgressAfter(double elapsed) const;
    float animationStart() const { return m_start; }
    float animationTarget() const { return m_target; }

private:
    int32_t m_style;
    float m_start = 0;
    float m_target = 0;
};

}
