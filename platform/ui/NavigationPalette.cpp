/*
 * Reports the strip's size and visibility changes to its navigation controller, and paints the
 * bar's tint when it has no background colour.
 */
#include "platform/ui/NavigationPalette.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/NavigationController.h"

namespace vyra {

NavigationPalette::NavigationPalette(int edge, Size size)
    : View(Rect { 0, 0, size.width, size.height })
    , m_edge(edge)
{
    setClipsToBounds(true);
}

double NavigationPalette::countedHeight() const
{
    return m_attached && !isHidden() ? frame().size.height : 0;
}

void NavigationPalette::setFrame(const Rect& newFrame)
{
    // Compared before the base call, which replaces the frame. A move without a new size doesn't
    // notify the owner.
    bool resized = newFrame.size != frame().size;
    View::setFrame(newFrame);
    if (resized)
        ownerLaysOut();
}

void NavigationPalette::drawRect(GraphicsContext& context, const Rect& rect)
{
    View::drawRect(context, rect);
    if (backgroundColor())
        return;
    auto owner = m_owner.lock();
    if (!owner)
        return;
    if (auto tint = owner->navigationBar()->barTintColor())
        context.fillRect(bounds(), *tint);
}

void NavigationPalette::setHidden(bool hidden)
{
    if (hidden == isHidden())
        return;
    View::setHidden(hidden);
    ownerLaysOut();
}

// A detached strip counts as height 0, so its changes don't concern the layout. The owner is held
// weakly and may be gone.
void NavigationPalette::ownerLaysOut() const
{
    if (!m_attached)
        return;
    if (auto owner = m_owner.lock())
        owner->paletteDidChange();
}

}
