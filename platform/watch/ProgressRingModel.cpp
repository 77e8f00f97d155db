/*
 * Holds the two end values of the ring's animation and works out the value between them from the
 * elapsed time alone, without a timer.
 */
#include "platform/watch/ProgressRingModel.h"

#include <algorithm>
#include <cmath>

namespace vyra {

void ProgressRingModel::setCurrentProgress(float progress)
{
    // std::clamp would let NaN through, so it becomes 0 first.
    if (std::isnan(progress))
        progress = 0;
    m_start = m_target;
    m_target = std::clamp(progress, 0.0f, 1.0f);
}

float ProgressRingModel::displayedProgressAfter(double elapsed) const
{
    if (elapsed >= kAnimationDuration)
        return m_target;
    if (elapsed <= 0)
        return m_start;
    // From 0.2 to 0.6 after 0.125 seconds: 0.2 + 0.4 * 0.5 = 0.4.
    return m_start + (m_target - m_start) * static_cast<float>(elapsed / kAnimationDuration);
}

}
