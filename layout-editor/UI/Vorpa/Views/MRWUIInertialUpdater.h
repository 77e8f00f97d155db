#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"

#include <memory>

namespace vyra {
class DisplayLink;
}

class MRWUIInertialUpdater;

// The one who scrolls. Points are relative to where the finger left the screen.
class MRWUIInertialUpdaterDelegate {
public:
    virtual ~MRWUIInertialUpdaterDelegate() = default;
    // The projected rest point; the answer is where the scroll shall end.
    virtual vyra::Point inertialUpdaterWillDecelerateWithTarget(MRWUIInertialUpdater&, vyra::Point target) = 0;
    virtual void inertialUpdaterScrolledWithDelta(MRWUIInertialUpdater&, vyra::Point delta) = 0;
    virtual void inertialUpdaterFinishedScrolling(MRWUIInertialUpdater&) = 0;
};

// Turns the deltas of a drag into a velocity and, after release, into a decelerating scroll that ends on the
// point the delegate chooses (to within half a device pixel).
//
//   updater->addDragDelta({ -4, 0 });  // each pan step; the delegate scrolls by it
//   updater->endDragging();            // release: deceleration frames follow on the display link
//   updater->endUpdating();            // touch-down: stop where the scroll is
//
// Deceleration factors are powers of the frame time in milliseconds, so the motion does not depend on the
// frame rate. Every time is the platform clock's.
class MRWUIInertialUpdater : public vyra::Object {
public:
    static constexpr double kMinimumDeltaInterval = 0.008;
    static constexpr double kProjectionFactor = 0.14185715;

    MRWUIInertialUpdater();
    ~MRWUIInertialUpdater() override;
    std::string className() const override { return "MRWUIInertialUpdater"; }

    void setDelegate(std::weak_ptr<MRWUIInertialUpdaterDelegate> delegate) { m_delegate = std::move(delegate); }
    void addDragDelta(vyra::Point delta);
    // Release: decelerates towards the projected target, or reports finished at once with nothing to travel.
    void endDragging();
    // Stops a running deceleration where it is and reports finished; the remainder is not travelled.
    void endUpdating();

    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_displayLink != nullptr; }
    vyra::Point velocity() const { return m_velocity; }
    // Where the offset is heading, relative to the release point (NaN without one).
    vyra::Point target() const { return m_target; }

    // One deceleration frame at `timestamp`; the display link calls it every frame.
    void displayLinkFired(double timestamp);

private:
    void handleDragDelta(vyra::Point delta);
    void computeDecelerationTarget();
    void decelerate(double seconds);
    void updateDisplayLink();
    void finalize();
    std::shared_ptr<MRWUIInertialUpdaterDelegate> delegate() const { return m_delegate.lock(); }

    bool m_dragging = false;
    vyra::Point m_velocity;
    vyra::Point m_lastVelocity;
    vyra::Point m_target;
    vyra::Point m_clientTarget;
    vyra::Point m_offset;
    double m_lastDecelerationUpdate;
    double m_lastInteractionTime = 0;
    std::shared_ptr<vyra::DisplayLink> m_displayLink;
    std::weak_ptr<MRWUIInertialUpdaterDelegate> m_delegate;
};
