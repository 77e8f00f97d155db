/*
 * Stacks up to three gear views, supplied by virtual hooks, and sizes them to the icon at each
 * layout. The hooks run at the first layout, not in the constructor, where a subclass's overrides
 * could not be reached.
 */
#include "platform/ui/SoftwareUpdateAnimatedIcon.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Layer.h"

namespace vyra {

SoftwareUpdateAnimatedIcon::SoftwareUpdateAnimatedIcon(const Rect& frame)
    : View(frame)
{
    setOpaque(false);
}

void SoftwareUpdateAnimatedIcon::installGears()
{
    if (m_installed)
        return;
    // Set before the hooks run, so they are asked once even when all answer null.
    m_installed = true;
    for (auto gear : { outerGearShadowView(), outerGearView(), innerGearView() }) {
        if (!gear)
            continue;
        addSubview(gear);
        m_gears.push_back(gear);
    }
}

void SoftwareUpdateAnimatedIcon::setAnimating(bool animating)
{
    m_animating = animating;
}

void SoftwareUpdateAnimatedIcon::layoutSubviews()
{
    installGears();
    View::layoutSubviews();
    for (auto& gear : m_gears)
        gear->setFrame({ 0, 0, bounds().width(), bounds().height() });
}

std::string SoftwareUpdateAnimatedIcon::screenTextLine() const
{
    return m_animating ? "Gear (turning)" : "Gear";
}

}
