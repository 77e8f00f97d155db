#pragma once

#include "layout-editor/UI/Vorpa/Models/MRWHex.h"
#include "layout-editor/UI/Vorpa/Models/MRWHexLayoutAttributes.h"
#include "platform/foundation/Object.h"

#include <deque>
#include <memory>

namespace vyra {
class DisplayLink;
class SpringAnimation;
}

// One press: when it began and ended, on which cell, and that cell's unpressed attributes (refreshed every
// frame, so the effect follows a scroll).
struct MRWPressState {
    double pressTime = 0;
    MRW::Hex hex;
    bool reversed = false;
    double reverseTime = 0;
    MRWHexLayoutAttributes attributes;
};

class MRWPressStateApplierDelegate {
public:
    virtual ~MRWPressStateApplierDelegate() = default;
    virtual MRWHexLayoutAttributes originalLayoutAttributesForHex(MRW::Hex hex) = 0;
    // A frame has passed: lay the icons out again.
    virtual void pressStateApplierDidUpdate() = 0;
};

// Touch-down feedback: the pressed icon shrinks to 88.4 %, its neighbours to 97 % leaning 3.9 % towards it,
// the second ring leans 1 %; on release everything springs back. Each press keeps its own spring, so quick
// successive presses overlap smoothly: every state applies, oldest first, to the result of the ones before.
// The applier moves nothing itself; while `isEnabled()` the field takes its attributes from
// `layoutAttributesForHex()`.
class MRWPressStateApplier : public vyra::Object {
public:
    MRWPressStateApplier();
    ~MRWPressStateApplier() override;
    std::string className() const override { return "MRWPressStateApplier"; }

    std::weak_ptr<MRWPressStateApplierDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<MRWPressStateApplierDelegate> delegate) { m_delegate = std::move(delegate); }

    void setPressedHex(MRW::Hex hex);
    void clearPressedHex();
    bool isEnabled() const { return !m_pressStates.empty(); }
    MRWHexLayoutAttributes layoutAttributesForHex(MRW::Hex hex) const;
    double springDuration() const { return m_springDuration; }

private:
    void displayLinkFired();
    void updateDisplayLink();
    void reverseActiveStates(double now);
    MRWHexLayoutAttributes originalAttributes(MRW::Hex hex) const;
    MRWHexLayoutAttributes computeTargetAttributes(
        MRW::Hex hex, const MRWHexLayoutAttributes& source, const MRWPressState& state) const;
    MRWHexLayoutAttributes interpolate(
        const MRWHexLayoutAttributes& source, const MRWHexLayoutAttributes& target, const MRWPressState& state) const;

    std::shared_ptr<vyra::SpringAnimation> m_spring;
    double m_springDuration = 0;
    double m_updateTime = 0;
    std::shared_ptr<vyra::DisplayLink> m_displayLink;
    std::deque<MRWPressState> m_pressStates;
    std::weak_ptr<MRWPressStateApplierDelegate> m_delegate;
};
