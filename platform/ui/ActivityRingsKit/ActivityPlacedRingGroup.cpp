/*
 * Holds the values of one ring group and animates its centre, scale and ring opacities without a
 * per-frame timer. Setters and animate change the model values at once, while the presented
 * getters work out what shows from the clock and the list of running animations. Each animated
 * value belongs to at most one running entry, because a new animation or a direct set first takes
 * it away from the older ones. A delayed main queue task then ends each entry by its serial.
 */
#include "platform/ui/ActivityRingsKit/ActivityPlacedRingGroup.h"

#include "platform/foundation/Clock.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace vyra {

namespace {

bool namesRing(const ActivityPlacedRingGroup::Changes& changes, size_t ring)
{
    return std::any_of(
        changes.opacities.begin(), changes.opacities.end(), [&](const auto& entry) { return entry.first == ring; });
}

// The fallback of 1 is not reached from presentedOpacityOfRing, which checks namesRing first and
// relies on `from` listing the rings that `to` lists.
double opacityIn(const ActivityPlacedRingGroup::Changes& changes, size_t ring)
{
    for (auto& [index, value] : changes.opacities) {
        if (index == ring)
            return value;
    }
    return 1;
}

double lerp(double from, double to, double t)
{
    return from + (to - from) * t;
}

}

ActivityPlacedRingGroup::ActivityPlacedRingGroup(
    size_t ringCount, double diameter, double interspacing, double thickness)
    : m_rings(ringCount)
    , m_diameter(diameter)
    , m_interspacing(interspacing)
    , m_thickness(thickness)
{
}

// Groups must be owned by a shared_ptr, as made here: animate takes a weak pointer to itself, and
// without an owner its end task would find nothing to finish.
std::shared_ptr<ActivityPlacedRingGroup> ActivityPlacedRingGroup::create(
    size_t ringCount, double diameter, double interspacing, double thickness)
{
    return std::make_shared<ActivityPlacedRingGroup>(ringCount, diameter, interspacing, thickness);
}

void ActivityPlacedRingGroup::setTopColorBottomColorOfRing(size_t ring, Color top, Color bottom)
{
    // The track takes a quarter of the bottom colour's own alpha, so 0.8 becomes 0.2. An index
    // past the last ring is ignored, as in the other ring setters.
    if (ring >= m_rings.size())
        return;
    // The ring in its dark colour over a faint track of its light one.
    m_rings[ring].colors = { top, Color { bottom.red, bottom.green, bottom.blue, bottom.alpha * 0.25 } };
}

double ActivityPlacedRingGroup::percentageOfRing(size_t ring) const
{
    return ring < m_rings.size() ? m_rings[ring].percentage : ActivityRingGroup::kNoRingValue;
}

void ActivityPlacedRingGroup::setPercentageOfRing(size_t ring, double percentage)
{
    if (ring < m_rings.size())
        m_rings[ring].percentage = percentage;
}

double ActivityPlacedRingGroup::dotPercentageOfRing(size_t ring) const
{
    return ring < m_rings.size() ? m_rings[ring].dotPercentage : ActivityRingGroup::kNoRingValue;
}

void ActivityPlacedRingGroup::setDotPercentageOfRing(size_t ring, double percentage)
{
    if (ring < m_rings.size())
        m_rings[ring].dotPercentage = percentage;
}

double ActivityPlacedRingGroup::opacityOfRing(size_t ring) const
{
    return ring < m_rings.size() ? m_rings[ring].opacity : 0;
}

void ActivityPlacedRingGroup::setOpacityOfRing(size_t ring, double opacity)
{
    if (ring >= m_rings.size())
        return;
    m_rings[ring].opacity = opacity;
    Changes changes;
    changes.opacities = { { ring, opacity } };
    // Without this a running animation of the ring would keep hiding the new value, since
    // presented values prefer a running entry over the model.
    cancel(changes);
}

void ActivityPlacedRingGroup::setRingScale(double scale)
{
    m_scale = scale;
    Changes changes;
    changes.ringScale = scale;
    cancel(changes);
}

void ActivityPlacedRingGroup::setCenter(Point center)
{
    m_center = center;
    if (m_running.empty())
        return;
    Changes changes;
    changes.center = center;
    cancel(changes);
}

double ActivityPlacedRingGroup::progress(const Running& running, double now) const
{
    // Avoids dividing by zero and shows the end value at once. Below, the clamp holds the end
    // value if the end task runs late.
    if (running.duration <= 0)
        return 1;
    return running.timing.evaluate(std::clamp((now - running.start) / running.duration, 0.0, 1.0));
}

double ActivityPlacedRingGroup::presentedOpacityOfRing(size_t ring) const
{
    double now = Clock::now();
    for (auto& running : m_running) {
        // The first match is enough, as no two entries hold the same ring. The test looks at `to`,
        // because takeOver leaves `from` untouched.
        if (namesRing(running.to, ring))
            return lerp(opacityIn(running.from, ring), opacityIn(running.to, ring), progress(running, now));
    }
    return opacityOfRing(ring);
}

double ActivityPlacedRingGroup::presentedRingScale() const
{
    double now = Clock::now();
    for (auto& running : m_running) {
        if (running.to.ringScale)
            return lerp(*running.from.ringScale, *running.to.ringScale, progress(running, now));
    }
    return m_scale;
}

Point ActivityPlacedRingGroup::presentedCenter() const
{
    double now = Clock::now();
    for (auto& running : m_running) {
        if (running.to.center) {
            double t = progress(running, now);
            return { lerp(running.from.center->x, running.to.center->x, t),
                lerp(running.from.center->y, running.to.center->y, t) };
        }
    }
    return m_center;
}

bool ActivityPlacedRingGroup::isAnimating() const
{
    return !m_running.empty();
}

// An entry that loses only some of its values runs on for the rest and can still complete as
// finished. One left with none is erased, and is returned only if it has a completion to call.
std::vector<ActivityPlacedRingGroup::Running> ActivityPlacedRingGroup::takeOver(const Changes& changes)
{
    std::vector<Running> emptied;
    for (auto it = m_running.begin(); it != m_running.end();) {
        if (changes.center)
            it->to.center.reset();
        if (changes.ringScale)
            it->to.ringScale.reset();
        std::erase_if(it->to.opacities, [&](const auto& entry) { return namesRing(changes, entry.first); });
        if (!it->to.center && !it->to.ringScale && it->to.opacities.empty()) {
            if (it->completion)
                emptied.push_back(std::move(*it));
            it = m_running.erase(it);
        } else {
            ++it;
        }
    }
    return emptied;
}

void ActivityPlacedRingGroup::animate(
    double duration, TimingFunction timing, Changes changes, std::function<void(bool)> completion)
{
    Running running;
    running.serial = m_nextSerial++;
    running.start = Clock::now();
    running.duration = duration;
    running.timing = timing;
    running.completion = std::move(completion);
    // The starting values must be read before takeOver and the model updates below, or the group
    // would jump. If a linear move of the scale from 1 to 0.93 is interrupted halfway, the new one
    // starts from 0.965.
    if (changes.center)
        running.from.center = presentedCenter();
    if (changes.ringScale)
        running.from.ringScale = presentedRingScale();
    for (auto& [ring, value] : changes.opacities)
        running.from.opacities.push_back({ ring, presentedOpacityOfRing(ring) });
    auto emptied = takeOver(changes);
    if (changes.center)
        m_center = *changes.center;
    if (changes.ringScale)
        m_scale = *changes.ringScale;
    for (auto& [ring, value] : changes.opacities) {
        if (ring < m_rings.size())
            m_rings[ring].opacity = value;
    }
    running.to = std::move(changes);
    // Kept aside because `running` is moved into the list before the end task captures it.
    uint64_t serial = running.serial;
    m_running.push_back(std::move(running));
    notifyTakenOver(std::move(emptied));
    std::weak_ptr<ActivityPlacedRingGroup> weak = weak_from_this();
    // The weak capture lets the group go away in mid-animation; its pending completion is then
    // dropped with it.
    TaskQueues::main()->asyncAfter(std::max(0.0, duration), [weak, serial] {
        if (auto self = weak.lock())
            self->finish(serial);
    });
}

void ActivityPlacedRingGroup::cancel(const Changes& changes)
{
    if (!m_running.empty())
        notifyTakenOver(takeOver(changes));
}

void ActivityPlacedRingGroup::notifyTakenOver(std::vector<Running> emptied)
{
    // Queued rather than called directly, so that a completion which starts another animation
    // doesn't re-enter the group in the middle of a change.
    for (auto& done : emptied)
        TaskQueues::main()->async([completion = std::move(done.completion)] { completion(false); });
}

void ActivityPlacedRingGroup::finish(uint64_t serial)
{
    auto it = std::find_if(
        m_running.begin(), m_running.end(), [&](const Running& running) { return running.serial == serial; });
    // The entry is already gone if all its values were taken over; its completion was then queued
    // with false and must not run again.
    if (it == m_running.end())
        return;
    // Moved out and erased before the call, because the completion may start an animation and so
    // change m_running, which would invalidate `it`.
    auto completion = std::move(it->completion);
    m_running.erase(it);
    if (completion)
        completion(true);
}

void ActivityPlacedRingGroup::draw(GraphicsContext& context, Point center) const
{
    std::vector<ActivityRingGroup::Ring> rings;
    for (size_t i = 0; i < m_rings.size(); ++i)
        rings.push_back({ m_rings[i].percentage, m_rings[i].colors, presentedOpacityOfRing(i) });
    ActivityRingGroup group(std::move(rings), m_thickness, m_interspacing);
    double scale = presentedRingScale();
    context.save();
    // Moving the origin to the centre first makes the scale act around the middle of the rings, so
    // a shrinking group stays in place.
    context.translate(center.x, center.y);
    context.scaleBy(scale, scale);
    group.draw(context, { 0, 0 });
    context.restore();
}

}
