/*
 * Turns a device tilt into offsets by key path and hands the tilt to the registered views. The
 * tilt and the view list are file-wide state; views are held weakly, so registering one does not
 * keep it alive.
 */
#include "platform/ui/MotionEffect.h"

#include "platform/ui/View.h"

#include <algorithm>

namespace vyra {

namespace {

Point s_tilt;

std::vector<std::weak_ptr<View>>& movingViews()
{
    static std::vector<std::weak_ptr<View>> views;
    return views;
}

}

Point MotionEffect::deviceTilt()
{
    return s_tilt;
}

void MotionEffect::setDeviceTilt(Point tilt)
{
    s_tilt = { std::clamp(tilt.x, -1.0, 1.0), std::clamp(tilt.y, -1.0, 1.0) };
    auto& views = movingViews();
    std::erase_if(views, [](const std::weak_ptr<View>& view) { return view.expired(); });
    // Iterates over a copy, because a view that registers another one meanwhile could reallocate
    // the list.
    for (auto& weak : std::vector<std::weak_ptr<View>>(views)) {
        if (auto view = weak.lock())
            view->applyMotionEffects(s_tilt);
    }
}

void MotionEffect::registerView(const std::shared_ptr<View>& view)
{
    auto& views = movingViews();
    for (auto& weak : views) {
        if (weak.lock() == view)
            return;
    }
    views.push_back(view);
}

std::map<std::string, double> InterpolatingMotionEffect::keyPathsAndRelativeValuesForViewerOffset(Point tilt) const
{
    double t = m_type == InterpolatingMotionEffectType::TiltAlongHorizontalAxis ? tilt.x : tilt.y;
    t = std::clamp(t, -1.0, 1.0);
    // With minimum -10 and maximum 10, a tilt of 0.5 gives -10 + 0.75 * 20 = 5.
    return { { m_keyPath, m_minimum + (t + 1) / 2 * (m_maximum - m_minimum) } };
}

std::map<std::string, double> MotionEffectGroup::keyPathsAndRelativeValuesForViewerOffset(Point tilt) const
{
    std::map<std::string, double> sum;
    for (auto& effect : m_effects) {
        if (!effect)
            continue;
        // A key path seen for the first time starts at 0.
        for (auto& [keyPath, value] : effect->keyPathsAndRelativeValuesForViewerOffset(tilt))
            sum[keyPath] += value;
    }
    return sum;
}

}
