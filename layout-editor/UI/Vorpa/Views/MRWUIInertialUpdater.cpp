/*
 * Turns drag deltas into a velocity and, on release, into a scroll that slows down to a rest point
 * the delegate may move. addDragDelta opens a drag and passes each delta on; endDragging picks the
 * target, and display link frames then ease m_offset towards it until finalize sends the last
 * remainder. Both m_offset and m_target count from the release point, and NaN in a point or time
 * means it has no value yet. The display link exists just while there is distance left to travel,
 * so updateDisplayLink has to run after any change to the drag flag, offset or target.
 */
#include "layout-editor/UI/Vorpa/Views/MRWUIInertialUpdater.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/Screen.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool hasNaN(vyra::Point p)
{
    return std::isnan(p.x) || std::isnan(p.y);
}

// Pixels per point of the main screen, read once.
double screenScale()
{
    static const double scale = vyra::Screen::mainScreen().scale();
    return scale;
}

// At scale 2, 10.3 becomes 20.6 pixels, rounds to 21 and comes back as 10.5.
double roundToPixels(double value)
{
    return std::round(value * screenScale()) / screenScale();
}

// The client's value wins when it lies the other way or further out: 100 against 120 gives 120,
// and 100 against -20 gives -20. A nearer one does not: 100 against 80 stays 100, so the scroll
// keeps its speed and decelerate pulls it back to 80.
double replacedByClient(double target, double client)
{
    bool differentSign = (target >= 0) != (client >= 0);
    return differentSign || std::abs(target) < std::abs(client) ? client : target;
}

// Gives the client target once the offset has passed it on the way to the target: with client 80
// and target 100, offset 90 gives 80, while 70 stays 70.
double constrained(double offset, double client, double target)
{
    if ((offset > client && offset <= target) || (offset < client && offset >= target))
        return client;
    return offset;
}

}

MRWUIInertialUpdater::MRWUIInertialUpdater()
    : m_velocity { kNaN, kNaN }
    , m_lastVelocity { kNaN, kNaN }
    , m_target { kNaN, kNaN }
    , m_clientTarget { kNaN, kNaN }
    , m_lastDecelerationUpdate(kNaN)
{
}

MRWUIInertialUpdater::~MRWUIInertialUpdater()
{
    if (m_displayLink)
        m_displayLink->invalidate();
}

void MRWUIInertialUpdater::addDragDelta(vyra::Point delta)
{
    if (!m_dragging) {
        m_dragging = true;
        // Clearing the velocities keeps an earlier drag out of this one's release speed.
        m_velocity = m_lastVelocity = m_clientTarget = m_offset = { kNaN, kNaN };
        m_lastInteractionTime = vyra::Clock::now();
        m_lastDecelerationUpdate = kNaN;
        // With m_dragging set this drops the link of a deceleration still running, without a
        // finished report.
        updateDisplayLink();
    }
    handleDragDelta(delta);
}

void MRWUIInertialUpdater::handleDragDelta(vyra::Point delta)
{
    double now = vyra::Clock::now();
    m_lastVelocity = m_velocity;
    double dt = now - m_lastInteractionTime;
    m_lastInteractionTime = now;
    // Intervals this short would give wild velocities: keep the one measured before.
    if (dt > kMinimumDeltaInterval)
        m_velocity = { delta.x / dt, delta.y / dt };
    else
        m_velocity = hasNaN(m_lastVelocity) ? vyra::Point {} : m_lastVelocity;
    // The first delta has no earlier velocity; copying the current one gives the blend in
    // endDragging two real numbers.
    if (hasNaN(m_lastVelocity))
        m_lastVelocity = m_velocity;
    if (auto d = delegate())
        d->inertialUpdaterScrolledWithDelta(*this, delta);
}

void MRWUIInertialUpdater::endDragging()
{
    // A release without a drag (a pan that never moved) must not fling with the velocity of an earlier one.
    if (!m_dragging)
        return;
    m_dragging = false;
    m_offset = {};
    // The blend softens a jump in the last step: 400 after 200 gives 350.
    if (hasNaN(m_velocity))
        m_velocity = {};
    else
        m_velocity = { 0.75 * m_velocity.x + 0.25 * m_lastVelocity.x, 0.75 * m_velocity.y + 0.25 * m_lastVelocity.y };
    computeDecelerationTarget();
    updateDisplayLink();
    // No link means both axes are within half a point of the target, so no frame will come to
    // report the end.
    if (!m_displayLink) {
        if (auto d = delegate())
            d->inertialUpdaterFinishedScrolling(*this);
    }
}

void MRWUIInertialUpdater::computeDecelerationTarget()
{
    // 1000 points per second projects to 141.86 points, which is 142 on a screen of scale 2.
    m_target = { roundToPixels(m_velocity.x * kProjectionFactor), roundToPixels(m_velocity.y * kProjectionFactor) };
    auto d = delegate();
    m_clientTarget = d ? d->inertialUpdaterWillDecelerateWithTarget(*this, m_target) : vyra::Point {};
    m_target = { replacedByClient(m_target.x, m_clientTarget.x), replacedByClient(m_target.y, m_clientTarget.y) };
}

void MRWUIInertialUpdater::displayLinkFired(double timestamp)
{
    // The first frame has no predecessor, so its time counts from the last drag delta.
    double previous = std::isnan(m_lastDecelerationUpdate) ? m_lastInteractionTime : m_lastDecelerationUpdate;
    m_lastDecelerationUpdate = timestamp;
    decelerate(timestamp - previous);
    updateDisplayLink();
    if (m_displayLink)
        return;
    // The remainder goes out before the finished report, so the delegate has every delta by then.
    finalize();
    if (auto d = delegate())
        d->inertialUpdaterFinishedScrolling(*this);
}

void MRWUIInertialUpdater::decelerate(double seconds)
{
    if (seconds < 0.001)
        return;
    vyra::Point before = m_offset;
    float ms = static_cast<float>(seconds * 1000);
    // The share of the distance that is left after this frame: 16 ms gives about 0.89, so an
    // offset of 0 with target 100 moves to about 10.6.
    double a = std::pow(0.993, static_cast<double>(ms));
    m_offset = { a * m_offset.x + (1 - a) * m_target.x, a * m_offset.y + (1 - a) * m_target.y };
    // Past the client target the offset is pulled back onto it, and the target with it.
    vyra::Point c { constrained(m_offset.x, m_clientTarget.x, m_target.x),
        constrained(m_offset.y, m_clientTarget.y, m_target.y) };
    // The pull back is faster, about 21 percent in 16 ms. Moving the target along with the offset
    // lets both settle on the client target.
    double b = std::pow(0.985, static_cast<double>(ms));
    if (std::abs(c.x - m_offset.x) > 0.001) {
        m_offset.x = b * m_offset.x + (1 - b) * c.x;
        m_target.x = (1 - b) * c.x + b * m_target.x;
    }
    if (std::abs(c.y - m_offset.y) > 0.001) {
        m_offset.y = b * m_offset.y + (1 - b) * c.y;
        m_target.y = (1 - b) * c.y + b * m_target.y;
    }
    if (auto d = delegate())
        d->inertialUpdaterScrolledWithDelta(*this, m_offset - before);
}

void MRWUIInertialUpdater::updateDisplayLink()
{
    bool needed = !m_dragging && !hasNaN(m_target)
        && (std::abs(m_offset.x - m_target.x) > 0.5 || std::abs(m_offset.y - m_target.y) > 0.5);
    if (needed && !m_displayLink) {
        // The updater owns the link, so a strong capture would keep both alive for good.
        std::weak_ptr<MRWUIInertialUpdater> weak = sharedAs<MRWUIInertialUpdater>();
        m_displayLink = vyra::DisplayLink::create([weak](vyra::DisplayLink& link) {
            if (auto self = weak.lock())
                self->displayLinkFired(link.timestamp());
        });
        m_displayLink->addToRunLoop();
    } else if (!needed && m_displayLink) {
        m_displayLink->invalidate();
        m_displayLink.reset();
    }
}

void MRWUIInertialUpdater::finalize()
{
    // Client target 80 and offset 79.6 at scale 2 leave 0.4, sent as 0.5.
    vyra::Point rest { roundToPixels(m_clientTarget.x - m_offset.x), roundToPixels(m_clientTarget.y - m_offset.y) };
    if (rest.x == 0 && rest.y == 0)
        return;
    m_offset = m_offset + rest;
    handleDragDelta(rest);
}

void MRWUIInertialUpdater::endUpdating()
{
    if (!m_displayLink)
        return;
    m_dragging = false;
    // A NaN target makes updateDisplayLink drop the link; finalize is not called on this path.
    m_target = { kNaN, kNaN };
    updateDisplayLink();
    if (auto d = delegate())
        d->inertialUpdaterFinishedScrolling(*this);
}
