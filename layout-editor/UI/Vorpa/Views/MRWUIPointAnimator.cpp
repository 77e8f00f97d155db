/*
 * Moves a point from begin to end on a display link, with a spring setting the pace. While it
 * runs, the animator and its link hold each other; cleanUp, reached from the last frame or from
 * cancel, breaks that ring and runs the completion.
 */
#include "layout-editor/UI/Vorpa/Views/MRWUIPointAnimator.h"

#include "layout-editor/UI/Vorpa/Views/MRWUISpringCurve.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/DisplayLink.h"

#include <algorithm>

std::shared_ptr<MRWUIPointAnimator> MRWUIPointAnimator::animateFromPointToPointWithApplierCompletion(
    vyra::Point begin, vyra::Point end, Applier applier, Completion completion)
{
    auto animator = std::shared_ptr<MRWUIPointAnimator>(new MRWUIPointAnimator);
    animator->m_beginPoint = begin;
    animator->m_endPoint = end;
    animator->m_startTime = vyra::Clock::now();
    animator->m_spring = MRWUICreateSpringCurve();
    animator->m_springDuration = animator->m_spring->duration();
    animator->m_applier = std::move(applier);
    animator->m_completion = std::move(completion);
    // The link holds the animator until the clean-up invalidates it.
    animator->m_displayLink
        = vyra::DisplayLink::create([animator](vyra::DisplayLink&) { animator->displayLinkFired(); });
    animator->m_displayLink->addToRunLoop();
    return animator;
}

MRWUIPointAnimator::~MRWUIPointAnimator()
{
    if (m_displayLink)
        m_displayLink->invalidate();
}

void MRWUIPointAnimator::displayLinkFired()
{
    double elapsed = vyra::Clock::now() - m_startTime;
    if (elapsed > m_springDuration) {
        // The spring is cut off slightly short of 1, so the end point is applied directly.
        if (m_applier)
            m_applier(m_endPoint);
        cleanUp();
        return;
    }
    if (!m_applier)
        return;
    // The cap keeps the point from passing its end. From 10 to 30, a progress of 0.25 gives 15.
    float f = static_cast<float>(std::min(m_spring->springProgress(elapsed), 1.0));
    auto along = [f](double from, double to) {
        float a = static_cast<float>(from), b = static_cast<float>(to);
        return static_cast<double>(a + f * (b - a));
    };
    m_applier({ along(m_beginPoint.x, m_endPoint.x), along(m_beginPoint.y, m_endPoint.y) });
}

void MRWUIPointAnimator::cleanUp()
{
    // Keeps this object alive while the link, which holds it, lets go.
    auto self = shared_from_this();
    // No link means the clean-up has already run, so a second cancel does nothing.
    if (!m_displayLink)
        return;
    m_displayLink->invalidate();
    m_displayLink.reset();
    // Taken out, and both callbacks cleared, before the call: a completion that calls cancel finds
    // nothing left to run.
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    m_applier = nullptr;
    if (completion)
        completion();
}
