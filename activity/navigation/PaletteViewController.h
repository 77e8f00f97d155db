#pragma once

#include "activity/navigation/PaletteScrollViewController.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/NavigationPalette.h"
#include "platform/ui/ViewController.h"

class FitnessModel;
class PaletteWeekdayHeaderView;

// The week palette's content: the weekday letters over the three-week ring scroll, kept on the model's
// current date. A swipe of the rings moves the date a week, a tapped day becomes the date; a date set
// elsewhere slides the rings a page when it steps across a week boundary and reloads them on any other jump
// out of the shown week (at once for a day picked on the month calendar).
class PaletteViewController : public vyra::ViewController, public PaletteScrollViewDelegate {
public:
    static std::shared_ptr<PaletteViewController> createWithNavigationPaletteModel(
        vyra::NavigationPalettePtr palette, std::shared_ptr<FitnessModel> model);
    ~PaletteViewController() override;
    std::string className() const override { return "PaletteViewController"; }

    void viewDidLoad() override;

    bool isExpanded() const;
    void setIsExpanded(bool expanded);
    void setWeekScrollViewHidden(bool hidden);
    void setMinimized(bool minimized);
    void setTransitionPercent(float percent);
    void pulseToday();

    const std::shared_ptr<PaletteScrollViewController>& paletteScrollVC() const { return m_paletteScrollVC; }
    const std::shared_ptr<PaletteWeekdayHeaderView>& paletteView() const { return m_paletteView; }
    const vyra::NavigationPalettePtr& containingPalette() const { return m_containingPalette; }

    void currentDateChanged(const vyra::Notification& notification);
    void todayChanged(const vyra::Notification& notification);
    void paletteScrolledInDirection(int direction) override;
    void paletteDateSelected(vyra::Date date) override;

    PaletteViewController(vyra::NavigationPalettePtr palette, std::shared_ptr<FitnessModel> model);

private:
    void highlight(vyra::Date date);

    vyra::NavigationPalettePtr m_containingPalette;
    std::shared_ptr<FitnessModel> m_model;
    std::shared_ptr<PaletteWeekdayHeaderView> m_paletteView;
    std::shared_ptr<PaletteScrollViewController> m_paletteScrollVC;
};
