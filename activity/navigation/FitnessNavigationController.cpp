/*
 * Puts the week palette under the navigation bar, takes it off and on again, and picks the
 * transition between the month calendar and the day pages. The palette, its controller and the
 * animator are made together in attachPaletteTo; before that, reattaching and detaching do nothing
 * and transitions stay the default ones.
 */
#include "activity/navigation/FitnessNavigationController.h"

#include "activity/app/FitnessModel.h"
#include "activity/day/DayPagingViewController.h"
#include "activity/month/MonthViewController.h"
#include "activity/navigation/MonthDayAnimator.h"
#include "activity/navigation/PaletteViewController.h"

using namespace vyra;

FitnessNavigationController::FitnessNavigationController(std::shared_ptr<FitnessModel> model)
    : m_model(std::move(model))
{
}

std::shared_ptr<FitnessNavigationController> FitnessNavigationController::createWithModel(
    std::shared_ptr<FitnessModel> model)
{
    auto nav = std::make_shared<FitnessNavigationController>(std::move(model));
    nav->applyActivityBarStyle();
    // The controller becomes its own delegate here and not in the constructor, because a shared
    // pointer to it must exist first.
    nav->setDelegate(std::static_pointer_cast<NavigationControllerDelegate>(nav));
    return nav;
}

void FitnessNavigationController::attachPaletteTo(const std::shared_ptr<ViewController>&)
{
    if (m_palette)
        return;
    m_palette = paletteForEdgeSize(NavigationPalette::kEdgeBelowBar, { view()->bounds().width(), kPaletteHeight });
    m_paletteVC = PaletteViewController::createWithNavigationPaletteModel(m_palette, m_model);
    m_palette->addSubview(m_paletteVC->view());
    attachPaletteIsPinned(m_palette, true);
    m_animator = std::make_shared<MonthDayAnimator>(m_paletteVC, m_model);
}

void FitnessNavigationController::attachPaletteIfNeededExpanded(bool expanded)
{
    if (!m_palette || m_palette->isAttached())
        return;
    if (!expanded) {
        // Collapsed before it is attached, so it does not show expanded under the bar first.
        m_paletteVC->setWeekScrollViewHidden(true);
        m_paletteVC->setIsExpanded(false);
    }
    attachPaletteIsPinned(m_palette, true);
}

void FitnessNavigationController::detachPalette()
{
    if (m_palette)
        NavigationController::detachPalette(m_palette);
}

ViewControllerAnimatedTransitioningPtr FitnessNavigationController::navigationControllerAnimationControllerForOperation(
    NavigationController&, NavigationControllerOperation, const std::shared_ptr<ViewController>& from,
    const std::shared_ptr<ViewController>& to)
{
    // There is no animator until the palette has been made.
    if (!m_animator || !from || !to)
        return nullptr;
    bool fromMonth = std::dynamic_pointer_cast<MonthViewController>(from) != nullptr;
    bool toMonth = std::dynamic_pointer_cast<MonthViewController>(to) != nullptr;
    bool fromPages = std::dynamic_pointer_cast<DayPagingViewController>(from) != nullptr;
    bool toPages = std::dynamic_pointer_cast<DayPagingViewController>(to) != nullptr;
    // The direction comes from the types of the two screens, not from the operation. The same
    // animator serves both ways, so the flag has to be set in both branches.
    if (fromMonth && toPages) {
        m_animator->setReverse(false);
        return m_animator;
    }
    if (fromPages && toMonth) {
        m_animator->setReverse(true);
        return m_animator;
    }
    return nullptr;
}
