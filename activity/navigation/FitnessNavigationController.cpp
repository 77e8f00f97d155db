#include "activity/navigation/FitnessNavigationController.h"

#include "activity/app/FitnessModel.h"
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
}

void FitnessNavigationController::attachPaletteIfNeededExpanded(bool expanded)
{
    if (!m_palette || m_palette->isAttached())
        return;
    if (!expanded) {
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
