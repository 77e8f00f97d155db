/*
 * Declares a pager that is both data source and delegate of the page controller it holds. The
 * factory, not the public constructor, gives a working pager: the constructor only stores the
 * model, and pages and observers come in a second step.
 */
#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/ui/PageViewController.h"

class ActivityDayViewController;
class FitnessModel;

// Posted with the pager as its object, after a finished change that began with a date set
// elsewhere.
inline constexpr const char* kDayPagingViewControllerDayDidSettleNotification
    = "DayPagingViewControllerDayDidSettleNotification";

// The history's single days: a pager of day pages kept in step with the model's current date. A swipe sets
// the date; a date set elsewhere moves the pager there, animated in its direction, and then announces that the
// day settled. Swiping is off while any page change runs.
class DayPagingViewController : public vyra::ViewController,
                                public vyra::PageViewControllerDataSource,
                                public vyra::PageViewControllerDelegate {
public:
    // While the launch snapshot is made, the result has neither model nor page controller.
    static std::shared_ptr<DayPagingViewController> createWithModel(std::shared_ptr<FitnessModel> model);
    ~DayPagingViewController() override;
    std::string className() const override { return "DayPagingViewController"; }

    const std::shared_ptr<vyra::PageViewController>& pageController() const { return m_pageController; }
    // Null when there is no page controller or it holds no page.
    std::shared_ptr<ActivityDayViewController> currentPage() const;
    void todayButtonPressed();
    bool isSwipingEnabled() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;

    std::shared_ptr<vyra::ViewController> pageViewControllerViewControllerBeforeViewController(
        vyra::PageViewController&, const std::shared_ptr<vyra::ViewController>& page) override;
    std::shared_ptr<vyra::ViewController> pageViewControllerViewControllerAfterViewController(
        vyra::PageViewController&, const std::shared_ptr<vyra::ViewController>& page) override;
    void pageViewControllerWillTransitionToViewControllers(
        vyra::PageViewController&, const std::vector<std::shared_ptr<vyra::ViewController>>&) override;
    void pageViewControllerDidFinishAnimatingPreviousViewControllersTransitionCompleted(vyra::PageViewController&,
        bool finished, const std::vector<std::shared_ptr<vyra::ViewController>>&, bool completed) override;
    void pageViewControllerDidFinishAllTransitions(vyra::PageViewController&) override;

    explicit DayPagingViewController(std::shared_ptr<FitnessModel> model);

private:
    void setUp();
    // The delay is in seconds and is passed on to the page's ring animation.
    std::shared_ptr<ActivityDayViewController> pageForDate(vyra::Date date, float delay);
    void currentDateChanged(const vyra::Notification& notification);
    void setBackButtonToFormattedCurrentDate();
    void disablePageController();
    void enablePageController();
    // The previous date only decides the direction; settle asks for the notification above once
    // the animation has finished.
    void showPage(const std::shared_ptr<ActivityDayViewController>& page, vyra::Date previous, bool settle);

    // Null in a launch snapshot pager, so methods that can run there test it first.
    std::shared_ptr<vyra::PageViewController> m_pageController;
    std::shared_ptr<FitnessModel> m_model;
};
