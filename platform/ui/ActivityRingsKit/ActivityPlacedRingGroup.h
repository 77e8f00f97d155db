#pragma once

#include "platform/ui/ActivityRingsKit/ActivityRingGroup.h"
#include "platform/ui/Animation.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vyra {

// One ring group among many drawn by one ActivityRingGroupsViewController: its rings with their colours,
// percentages and opacities, a scale, and a centre in the rings view's centre-origin coordinates (x to the
// right, y down). Its owner may keep two numbers of its own layout on it (backing origin, additional spacing).
// Centre, scale and opacities can move over time on the platform clock; the model values change at once,
// the presented ones follow. Main thread only.
//
//   auto group = ActivityPlacedRingGroup::create(3, 40, 1.5, 4);
//   group->setPercentageOfRing(2, 0.5);
//   ActivityPlacedRingGroup::Changes pressed;
//   pressed.ringScale = 0.93;
//   group->animate(0.2, TimingFunction::named(TimingFunction::Name::EaseInEaseOut), pressed);
class ActivityPlacedRingGroup : public std::enable_shared_from_this<ActivityPlacedRingGroup> {
public:
    struct Changes {
        std::optional<Point> center;
        std::optional<double> ringScale;
        // Per ring index; rings not named keep their opacity.
        std::vector<std::pair<size_t, double>> opacities;
    };

    static std::shared_ptr<ActivityPlacedRingGroup> create(
        size_t ringCount, double diameter, double interspacing, double thickness);

    size_t numberOfRings() const { return m_rings.size(); }
    double ringDiameter() const { return m_diameter; }
    double ringInterspacing() const { return m_interspacing; }
    double ringThickness() const { return m_thickness; }
    void setTopColorBottomColorOfRing(size_t ring, Color top, Color bottom);
    double percentageOfRing(size_t ring) const;
    void setPercentageOfRing(size_t ring, double percentage);
    double dotPercentageOfRing(size_t ring) const;
    void setDotPercentageOfRing(size_t ring, double percentage);

    // Model values, changed at once.
    double opacityOfRing(size_t ring) const;
    void setOpacityOfRing(size_t ring, double opacity);
    double ringScale() const { return m_scale; }
    void setRingScale(double scale);
    Point center() const { return m_center; }
    void setCenter(Point center);

    // What shows at the clock's now.
    double presentedOpacityOfRing(size_t ring) const;
    double presentedRingScale() const;
    Point presentedCenter() const;
    bool isAnimating() const;

    // Moves to the changes over `duration`; the completion runs once they are reached (finished) or another
    // animation of the same values took over (not finished).
    void animate(double duration, TimingFunction timing, Changes changes, std::function<void(bool)> completion = {});
    double backingOrigin() const { return m_backingOrigin; }
    void setBackingOrigin(double value) { m_backingOrigin = value; }
    double additionalSpacing() const { return m_additionalSpacing; }
    void setAdditionalSpacing(double value) { m_additionalSpacing = value; }

    // The group as it shows now, centred at `center` in the context.
    void draw(GraphicsContext& context, Point center) const;

    ActivityPlacedRingGroup(size_t ringCount, double diameter, double interspacing, double thickness);

private:
    struct Ring {
        double percentage = ActivityRingGroup::kNoRingValue;
        double dotPercentage = ActivityRingGroup::kNoRingValue;
        double opacity = 1;
        ActivityMetricColors colors;
    };
    struct Running {
        uint64_t serial = 0;
        double start = 0;
        double duration = 0;
        TimingFunction timing;
        Changes from;
        Changes to;
        std::function<void(bool)> completion;
    };
    double progress(const Running& running, double now) const;
    // Removes the values of `changes` from the animations running; answers those left with nothing.
    std::vector<Running> takeOver(const Changes& changes);
    void cancel(const Changes& changes);
    static void notifyTakenOver(std::vector<Running> emptied);
    void finish(uint64_t serial);

    std::vector<Ring> m_rings;
    double m_diameter;
    double m_interspacing;
    double m_thickness;
    double m_scale = 1;
    Point m_center;
    double m_backingOrigin = 0;
    double m_additionalSpacing = 0;
    std::vector<Running> m_running;
    uint64_t m_nextSerial = 1;
};

using ActivityPlacedRingGroupPtr = std::shared_ptr<ActivityPlacedRingGroup>;

}
