/*
 * Animates a set of rings from the percentages on screen to new targets and draws them centred in
 * a view. The controller's own group only seeds the view: loadView hands over a copy, and from
 * then on the view's copy is what changes and is drawn. setPercentagesAnimated records start and
 * target and creates a display link, whose callback runs step until kAnimationDuration has passed.
 * step then writes the exact targets and drops the link, so a non-null m_link is what marks an
 * animation as running.
 */
#include "platform/ui/ActivityRingsKit/ActivityRingsViewController.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewRenderer.h"

#include <algorithm>
#include <cmath>

namespace vyra {

namespace {
// Eases out: quick at first, settling on the value.
double easeOut(double t)
{
    // Halfway through, t = 0.5 gives 1 - 0.125 = 0.875. The clamp keeps a last frame that lands
    // past the duration from overshooting the target.
    return 1 - std::pow(1 - std::clamp(t, 0.0, 1.0), 3);
}

// The no-ring value animates as 0 and is drawn as the track alone once reached.
double animatable(double value)
{
    return value == ActivityRingGroup::kNoRingValue ? 0 : value;
}
}

void ActivityRingsView::drawRect(GraphicsContext& context, const Rect&)
{
    m_group.draw(context, { bounds().midX(), bounds().midY() });
}

ActivityRingsViewController::ActivityRingsViewController(ActivityRingGroup group)
    : m_group(std::move(group))
{
    for (auto& ring : m_group.rings()) {
        m_from.push_back(ring.percentage);
        m_to.push_back(ring.percentage);
    }
}

ActivityRingsViewController::~ActivityRingsViewController()
{
    if (m_link)
        m_link->invalidate();
}

std::shared_ptr<ActivityRingsViewController> ActivityRingsViewController::createPhoneThreeRingController(
    double diameter)
{
    // Three rings around a hole two thicknesses wide, two gaps of a fifth of a thickness: 8.8 thicknesses.
    double thickness = diameter / 8.8;
    // A diameter of 88 gives thickness 10 and gaps of 2: six ring widths (60), four gaps (8) and
    // the hole (20) add up to 88.
    return std::make_shared<ActivityRingsViewController>(ActivityRingGroup::threeRing(thickness, thickness / 5));
}

void ActivityRingsViewController::loadView()
{
    double size = m_group.diameter();
    auto view = std::make_shared<ActivityRingsView>(m_group);
    view->setFrame({ 0, 0, size, size });
    view->setBackgroundColor(Color::clear());
    setView(view);
}

ActivityRingsView& ActivityRingsViewController::ringsView()
{
    return static_cast<ActivityRingsView&>(*view());
}

std::vector<double> ActivityRingsViewController::displayedPercentages() const
{
    std::vector<double> shown;
    // Until the view is loaded the controller's own group answers, so this const query does not
    // load it.
    for (auto& ring :
        (isViewLoaded() ? static_cast<const ActivityRingsView&>(*viewIfLoaded()).group() : m_group).rings())
        shown.push_back(ring.percentage);
    return shown;
}

void ActivityRingsViewController::setPercentagesAnimated(const std::vector<double>& percentages, bool animated)
{
    auto& group = ringsView().group();
    // Starting from what is drawn lets a call in mid-animation carry on without a jump.
    m_from = displayedPercentages();
    m_to = percentages;
    // Missing targets become 0 and surplus ones are dropped, so the loops over m_to stay within
    // the rings.
    m_to.resize(group.rings().size(), 0);
    m_elapsed = 0;
    if (!animated) {
        if (m_link) {
            m_link->invalidate();
            m_link.reset();
        }
        for (size_t i = 0; i < m_to.size(); ++i)
            group.setPercentage(i, m_to[i]);
        ringsView().setNeedsDisplay();
        return;
    }
    // A running link is kept: its next frame picks up the new start, targets and zeroed elapsed
    // time.
    if (m_link)
        return;
    // The controller owns the link, so a strong pointer in the callback would keep both alive for
    // good. shared_from_this needs a controller that is held by a shared_ptr.
    std::weak_ptr<ActivityRingsViewController> weak
        = std::static_pointer_cast<ActivityRingsViewController>(shared_from_this());
    m_link = DisplayLink::create([weak](DisplayLink& link) {
        if (auto self = weak.lock())
            self->step(link.timestamp());
    });
    // A negative value means no previous frame: the first step only notes its timestamp and adds
    // no time.
    m_lastFrame = -1;
    m_link->setPaused(m_paused);
    m_link->addToRunLoop();
}

void ActivityRingsViewController::step(double now)
{
    if (m_lastFrame >= 0)
        m_elapsed += now - m_lastFrame;
    m_lastFrame = now;
    double t = easeOut(m_elapsed / kAnimationDuration);
    auto& group = ringsView().group();
    for (size_t i = 0; i < m_to.size(); ++i) {
        double from = animatable(m_from[i]);
        double to = animatable(m_to[i]);
        // Going from 0 to 0.8, the frame at half the duration shows 0.8 * 0.875 = 0.7.
        group.setPercentage(i, from + (to - from) * t);
    }
    ringsView().setNeedsDisplay();
    if (m_elapsed < kAnimationDuration)
        return;
    // The raw targets are written last, because the interpolation turned kNoRingValue into 0.
    for (size_t i = 0; i < m_to.size(); ++i)
        group.setPercentage(i, m_to[i]);
    m_link->invalidate();
    m_link.reset();
}

void ActivityRingsViewController::setPaused(bool paused)
{
    // Kept even without a link, so an animation started later begins paused.
    m_paused = paused;
    if (!m_link)
        return;
    m_link->setPaused(paused);
    // A resumed animation continues from the frame it held.
    m_lastFrame = -1;
}

ImagePtr ActivityRingsViewController::snapshot()
{
    // Transparent where no ring is drawn: the picture goes on whatever background its caller has.
    auto& view = ringsView();
    auto context = GraphicsContext::createImageContext(view.bounds().size, false, Screen::mainScreen().scale());
    ViewRenderer::drawView(view, *context);
    return context->makeImage();
}

}
