/*
 * Turns a repeating timer into frame callbacks. Adding, pausing and changing the rate all go
 * through schedule(), which keeps a timer only while the link is valid, added and not paused; each
 * firing runs tick(), which stamps the time and then calls back. Invalidating is final, as nothing
 * makes the link valid again.
 */
#include "platform/ui/DisplayLink.h"

#include "platform/foundation/Clock.h"
#include "platform/runtime/RunLoopTimers.h"

#include <algorithm>
#include <cmath>

namespace vyra {

std::shared_ptr<DisplayLink> DisplayLink::create(Callback callback)
{
    // The constructor is private, so make_shared could not reach it.
    auto link = std::shared_ptr<DisplayLink>(new DisplayLink);
    link->m_callback = std::move(callback);
    return link;
}

DisplayLink::~DisplayLink()
{
    if (m_timer)
        m_timer->invalidate();
}

double DisplayLink::interval() const
{
    if (m_preferredFramesPerSecond <= 0 || m_preferredFramesPerSecond >= 60)
        return kFrameDuration;
    // A rate becomes a whole number of frames: 25 gives 60 / 25 = 2.4, rounded to 2, so 30 calls a
    // second.
    int frames = std::max(1, static_cast<int>(std::lround(60.0 / m_preferredFramesPerSecond)));
    return frames * kFrameDuration;
}

void DisplayLink::addToRunLoop()
{
    if (!m_valid || m_added)
        return;
    m_added = true;
    m_timestamp = Clock::now();
    schedule();
}

void DisplayLink::schedule()
{
    // The old timer goes first, or two would tick side by side.
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    if (!m_valid || !m_added || m_paused)
        return;
    // The timer's callback holds the link: it lives while it runs, until invalidated.
    auto self = std::static_pointer_cast<DisplayLink>(shared_from_this());
    m_timer = Timer::scheduled(interval(), true, [self](Timer&) { self->tick(); }, nullptr, { "default", "tracking" });
}

void DisplayLink::tick()
{
    if (!m_valid || m_paused)
        return;
    m_timestamp = Clock::now();
    // A copy: the callback may invalidate the link, which drops m_callback while it runs.
    if (auto callback = m_callback)
        callback(*this);
}

void DisplayLink::invalidate()
{
    m_valid = false;
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    m_callback = nullptr;
}

void DisplayLink::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    schedule();
}

void DisplayLink::setPreferredFramesPerSecond(int fps)
{
    m_preferredFramesPerSecond = std::max(fps, 0);
    // Without a timer the new rate waits for the next schedule().
    if (m_timer)
        schedule();
}

}
