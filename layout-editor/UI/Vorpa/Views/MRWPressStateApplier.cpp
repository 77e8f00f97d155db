/*
 * Computes press feedback as a chain of spring states laid over the attributes the delegate
 * supplies. A press appends a state and a release only marks it reversed; the state stays in the
 * queue until its return spring has run out. While the queue holds a state, a display link
 * refreshes the time and the pressed cells' attributes each frame, then asks the delegate to lay
 * out, which comes back through layoutAttributesForHex.
 */
#include "layout-editor/UI/Vorpa/Views/MRWPressStateApplier.h"

#include "layout-editor/UI/Vorpa/Views/MRWUISpringCurve.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/DisplayLink.h"

namespace {

// The fraction is not clamped, so a spring that overshoots carries the values past the target.
// Halfway from a diameter of 40 to 35.36 gives 37.68. The extra part is not blended but taken from
// the target at once.
MRWHexLayoutAttributes interpolateByFraction(
    const MRWHexLayoutAttributes& source, const MRWHexLayoutAttributes& target, double f)
{
    auto along = [f](float a, float b) {
        return static_cast<float>(static_cast<double>(a) + f * (static_cast<double>(b) - a));
    };
    return { along(source.x, target.x), along(source.y, target.y), along(source.diameter, target.diameter),
        target.extra };
}

}

MRWPressStateApplier::MRWPressStateApplier()
    : m_spring(MRWUICreateSpringCurve())
    , m_springDuration(m_spring->duration())
{
}

MRWPressStateApplier::~MRWPressStateApplier()
{
    if (m_displayLink)
        m_displayLink->invalidate();
}

MRWHexLayoutAttributes MRWPressStateApplier::originalAttributes(MRW::Hex hex) const
{
    auto d = m_delegate.lock();
    return d ? d->originalLayoutAttributesForHex(hex) : MRWHexLayoutAttributes {};
}

void MRWPressStateApplier::reverseActiveStates(double now)
{
    for (auto& state : m_pressStates) {
        if (state.reversed)
            continue;
        state.reversed = true;
        state.reverseTime = now;
    }
}

void MRWPressStateApplier::setPressedHex(MRW::Hex hex)
{
    double now = vyra::Clock::now();
    // Sets the frame time to the press time, so a layout before the first display-link frame sees
    // the new spring at its start.
    m_updateTime = now;
    auto attributes = originalAttributes(hex);
    // At most one press is active: a new one releases the others.
    reverseActiveStates(now);
    m_pressStates.push_back({ now, hex, false, 0, attributes });
    updateDisplayLink();
}

void MRWPressStateApplier::clearPressedHex()
{
    reverseActiveStates(vyra::Clock::now());
}

void MRWPressStateApplier::displayLinkFired()
{
    double now = vyra::Clock::now();
    m_updateTime = now;
    for (auto& state : m_pressStates)
        state.attributes = originalAttributes(state.hex);
    // The delegate is told before spent states are dropped, so their icons get one more layout
    // with the return spring past its duration.
    if (auto d = m_delegate.lock())
        d->pressStateApplierDidUpdate();
    // Looking at the front is enough: each new press reverses the ones before it, so release times
    // never decrease along the queue and the oldest state runs out first.
    while (!m_pressStates.empty() && m_pressStates.front().reversed
        && now > m_pressStates.front().reverseTime + m_springDuration)
        m_pressStates.pop_front();
    updateDisplayLink();
}

void MRWPressStateApplier::updateDisplayLink()
{
    if (!m_pressStates.empty() && !m_displayLink) {
        // The link's callback holds the applier weakly, so a running link does not keep it alive.
        std::weak_ptr<MRWPressStateApplier> weak = sharedAs<MRWPressStateApplier>();
        m_displayLink = vyra::DisplayLink::create([weak](vyra::DisplayLink&) {
            if (auto self = weak.lock())
                self->displayLinkFired();
        });
        m_displayLink->addToRunLoop();
    } else if (m_pressStates.empty() && m_displayLink) {
        m_displayLink->invalidate();
        m_displayLink.reset();
    }
}

MRWHexLayoutAttributes MRWPressStateApplier::layoutAttributesForHex(MRW::Hex hex) const
{
    auto attributes = originalAttributes(hex);
    for (const auto& state : m_pressStates) {
        auto target = computeTargetAttributes(hex, attributes, state);
        attributes = interpolate(attributes, target, state);
    }
    return attributes;
}

MRWHexLayoutAttributes MRWPressStateApplier::computeTargetAttributes(
    MRW::Hex hex, const MRWHexLayoutAttributes& source, const MRWPressState& state) const
{
    // Works on the vector from the pressed cell's centre to this icon, so scaling the vector moves
    // the icon towards the press. For 40-point icons the pressed one goes to 35.36 and a neighbour
    // to 38.8, its distance shrinking from about 47.6 to 45.8. From the third ring outwards the
    // target equals the source.
    double px = state.attributes.x, py = state.attributes.y;
    double vx = source.x - px, vy = source.y - py;
    double d = source.diameter;
    int32_t away = MRW::distance(hex, state.hex);
    if (away == 0) {
        d *= 0.884;
    } else if (away == 1) {
        d *= 0.97;
        vx *= 0.961;
        vy *= 0.961;
    } else if (away == 2) {
        vx *= 0.99;
        vy *= 0.99;
    }
    return { static_cast<float>(px + vx), static_cast<float>(py + vy), static_cast<float>(d), source.extra };
}

MRWHexLayoutAttributes MRWPressStateApplier::interpolate(
    const MRWHexLayoutAttributes& source, const MRWHexLayoutAttributes& target, const MRWPressState& state) const
{
    // The spring's progress s(x) at normalised time x is its progress after x · duration seconds.
    if (!state.reversed)
        return interpolateByFraction(source, target, m_spring->springProgress(m_updateTime - state.pressTime));
    // Back from wherever the press had got to when it was released, so a release never jumps.
    auto reached = interpolateByFraction(source, target, m_spring->springProgress(state.reverseTime - state.pressTime));
    // The return aims at the source, which already includes the effect of older states, and not at
    // the plain layout.
    return interpolateByFraction(reached, source, m_spring->springProgress(m_updateTime - state.reverseTime));
}
