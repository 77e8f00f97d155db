#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace vyra {

// The gear icon of the software-update pages. Subclasses supply the gear views through the three hooks (any
// may be none); the icon stacks them (shadow, outer, inner) and turns them while it animates.
class SoftwareUpdateAnimatedIcon : public View {
public:
    // Degrees the gears turn per second while animating.
    static constexpr double kDegreesPerSecond = 90;

    explicit SoftwareUpdateAnimatedIcon(const Rect& frame = {});
    std::string className() const override { return "SoftwareUpdateAnimatedIcon"; }

    virtual std::shared_ptr<View> innerGearView() { return nullptr; }
    virtual std::shared_ptr<View> outerGearView() { return nullptr; }
    virtual std::shared_ptr<View> outerGearShadowView() { return nullptr; }

    bool isAnimating() const { return m_animating; }
    void setAnimating(bool animating);
    // The gear views in use, once the icon has laid out.
    const std::vector<std::shared_ptr<View>>& gearViews() const { return m_gears; }

    void layoutSubviews() override;
    std::string screenTextLine() const override;
    bool screenTextIncludesSubviews() const override { return false; }

private:
    void installGears();

    bool m_animating = false;
    bool m_installed = false;
    std::vector<std::shared_ptr<View>> m_gears;
};

}
