#pragma once

#include "platform/ui/ActivityRingsKit/ActivityNavigationController.h"
#include "platform/ui/NavigationPalette.h"

class FitnessModel;
class MonthDayAnimator;
class PaletteViewController;

// The history tab's navigation controller and its own delegate. It owns the week palette under its bar:
// made when the day pages first appear and kept for the controller's life, detached while a screen without
// it (the workout table) shows, and attached again collapsed to the letters or as it was.
class FitnessNavigationController : public vyra::ActivityNavigationController,
                                    public vyra::NavigationControllerDelegate {
public:
    static constexpr double kPaletteHeight = 70;

    static std::shared_ptr<FitnessNavigationController> createWithModel(std::shared_ptr<FitnessModel> model);
    std::string className() const override { return "FitnessNavigationController"; }

    // Makes the palette the first time; later calls change nothing (the argument is not used).
    void attachPaletteTo(const std::shared_ptr<vyra::ViewController>& controller);
    // Attaches a detached palette again: expanded, as it was when detached; not expanded, collapsed to the
    // letters with the rings hidden. Nothing happens before the palette exists or while it is attached.
    void attachPaletteIfNeededExpanded(bool expanded);
    // Takes the palette from under the bar, keeping it and its content.
    void detachPalette();

    const std::shared_ptr<PaletteViewController>& paletteVC() const { return m_paletteVC; }
    const vyra::NavigationPalettePtr& palette() const { return m_palette; }
    const std::shared_ptr<FitnessModel>& model() const { return m_model; }
    // The month-day transition, made with the palette.
    const std::shared_ptr<MonthDayAnimator>& animator() const { return m_animator; }

    // Month calendar to day pages and back run the month-day transition; every other pair the default one.
    vyra::ViewControllerAnimatedTransitioningPtr navigationControllerAnimationControllerForOperation(
        vyra::NavigationController&, vyra::NavigationControllerOperation,
        const std::shared_ptr<vyra::ViewController>& from, const std::shared_ptr<vyra::ViewController>& to) override;

    explicit FitnessNavigationController(std::shared_ptr<FitnessModel> model);

private:
    std::shared_ptr<FitnessModel> m_model;
    vyra::NavigationPalettePtr m_palette;
    std::shared_ptr<PaletteViewController> m_paletteVC;
    std::shared_ptr<MonthDayAnimator> m_animator;
};
