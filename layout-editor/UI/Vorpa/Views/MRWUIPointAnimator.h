#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>

namespace vyra {
class DisplayLink;
class SpringAnimation;
}

// Moves a point along the field's spring, one applier call per display frame, ending exactly on the end
// point. The completion runs exactly once: at the end, or on cancel.
//
//   auto animator = MRWUIPointAnimator::animateFromPointToPointWithApplierCompletion(
//       from, to, [&](vyra::Point p) { apply(p); }, [&] { done(); });
//   animator->cancel(); // stops where it is; done() runs
class MRWUIPointAnimator : public vyra::Object {
public:
    using Applier = std::function<void(vyra::Point)>;
    using Completion = std::function<void()>;

    // Already running when it returns; it keeps itself alive until it ends.
    static std::shared_ptr<MRWUIPointAnimator> animateFromPointToPointWithApplierCompletion(
        vyra::Point begin, vyra::Point end, Applier applier, Completion completion);
    ~MRWUIPointAnimator() override;
    std::string className() const override { return "MRWUIPointAnimator"; }

    bool animating() const { return m_displayLink != nullptr; }
    double springDuration() const { return m_springDuration; }
    void cancel() { cleanUp(); }

private:
    MRWUIPointAnimator() = default;
    void displayLinkFired();
    void cleanUp();

    vyra::Point m_beginPoint;
    vyra::Point m_endPoint;
    double m_startTime = 0;
    std::shared_ptr<vyra::DisplayLink> m_displayLink;
    std::shared_ptr<vyra::SpringAnimation> m_spring;
    double m_springDuration = 0;
    Applier m_applier;
    Completion m_completion;
};
