/*
 * Keeps a page controller and the model's current date in step, in both directions. A completed
 * swipe writes the shown page's date to the model, while a date notification from elsewhere builds
 * a new page and animates to it. Both routes switch swiping off by covering the page controller
 * with a disabled region, and their completion callbacks clear it. The Today button sets the date
 * and shows the page itself, or just pulses the palette when today is already current.
 */
#include "activity/day/DayPagingViewController.h"

#include "activity/app/FitnessModel.h"
#include "activity/day/ActivityDayViewController.h"
#include "activity/navigation/FitnessNavigationController.h"
#include "activity/navigation/PaletteViewController.h"
#include "activity/util/FitnessStrings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/NavigationItem.h"

using namespace vyra;

namespace {

// In seconds. Used for the first page and for the Today button; pages reached by swiping or by a
// date change get 0 and set their rings without animation.
constexpr float kOpeningRingDelay = 0.25f;

}

DayPagingViewController::DayPagingViewController(std::shared_ptr<FitnessModel> model)
    : m_model(std::move(model))
{
    setAutomaticallyAdjustsScrollViewInsets(false);
}

std::shared_ptr<DayPagingViewController> DayPagingViewController::createWithModel(std::shared_ptr<FitnessModel> model)
{
    // The launch snapshot shows the bare screen: no model, pages or observers.
    if (Application::isMakingLaunchSnapshot())
        return std::make_shared<DayPagingViewController>(nullptr);
    auto pager = std::make_shared<DayPagingViewController>(std::move(model));
    pager->setUp();
    return pager;
}

// Kept out of the constructor because sharedAs and shared_from_this work only once a shared
// pointer owns the pager. It reads the model's date at once, so the model must not be null here.
void DayPagingViewController::setUp()
{
    m_pageController = std::make_shared<PageViewController>();
    m_pageController->setDataSource(sharedAs<DayPagingViewController>());
    m_pageController->setDelegate(sharedAs<DayPagingViewController>());
    addChildViewController(m_pageController);
    m_pageController->setViewControllersDirectionAnimatedCompletion(
        { pageForDate(m_model->currentDate(), kOpeningRingDelay) }, PageViewController::NavigationDirection::Forward,
        false);
    setBackButtonToFormattedCurrentDate();
    std::weak_ptr<DayPagingViewController> weak = sharedAs<DayPagingViewController>();
    EventCenter::defaultCenter().addObserver(
        shared_from_this(), kFitnessCurrentDateChangedNotification, [weak](const Notification& notification) {
            if (auto self = weak.lock())
                self->currentDateChanged(notification);
        });
}

DayPagingViewController::~DayPagingViewController()
{
    EventCenter::defaultCenter().removeObserver(this);
}

void DayPagingViewController::viewDidLoad()
{
    view()->setBackgroundColor(Color::black());
    std::weak_ptr<DayPagingViewController> weak = sharedAs<DayPagingViewController>();
    auto today = std::make_shared<BarButtonItem>(
        FitnessStrings::localized("TODAY"), BarButtonItemStyle::Plain, [weak](BarButtonItem&) {
            if (auto self = weak.lock())
                self->todayButtonPressed();
        });
    navigationItem()->setRightBarButtonItem(today);
    // A pager made for the launch snapshot has no page controller and shows only the black
    // background and the button.
    if (m_pageController) {
        m_pageController->view()->setFrame(view()->bounds());
        view()->addSubview(m_pageController->view());
    }
}

void DayPagingViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The palette is attached again on each appearance, and only inside the app's own kind of
    // navigation controller.
    if (auto nav = std::dynamic_pointer_cast<FitnessNavigationController>(navigationController()))
        nav->attachPaletteTo(sharedAs<ViewController>());
}

std::shared_ptr<ActivityDayViewController> DayPagingViewController::pageForDate(Date date, float delay)
{
    auto page = ActivityDayViewController::createWithDateModel(date, m_model);
    page->setDelayBeforeRingAnimation(delay);
    return page;
}

std::shared_ptr<ActivityDayViewController> DayPagingViewController::currentPage() const
{
    if (!m_pageController || m_pageController->viewControllers().empty())
        return nullptr;
    // The static cast relies on pageForDate being the source of every page given to the page
    // controller.
    return std::static_pointer_cast<ActivityDayViewController>(m_pageController->viewControllers().front());
}

std::shared_ptr<ViewController> DayPagingViewController::pageViewControllerViewControllerBeforeViewController(
    PageViewController&, const std::shared_ptr<ViewController>&)
{
    // Neighbours are counted from the model's date, not from the page passed in, so the model has
    // to follow each completed swipe. With 1 March current in a leap year, this gives 29 February.
    return pageForDate(Calendar::current().dateByAddingDays(m_model->currentDate(), -1), 0);
}

std::shared_ptr<ViewController> DayPagingViewController::pageViewControllerViewControllerAfterViewController(
    PageViewController&, const std::shared_ptr<ViewController>&)
{
    return pageForDate(Calendar::current().dateByAddingDays(m_model->currentDate(), 1), 0);
}

void DayPagingViewController::pageViewControllerWillTransitionToViewControllers(
    PageViewController&, const std::vector<std::shared_ptr<ViewController>>&)
{
    disablePageController();
}

void DayPagingViewController::pageViewControllerDidFinishAnimatingPreviousViewControllersTransitionCompleted(
    PageViewController&, bool finished, const std::vector<std::shared_ptr<ViewController>>&, bool completed)
{
    // A swipe that is let go and falls back is not completed, so the model keeps its date.
    if (!finished || !completed)
        return;
    // The pager names itself as the source, so that currentDateChanged can recognise its own
    // change and not animate to a page already on screen.
    if (auto page = currentPage())
        m_model->setCurrentDateFrom(page->date(), shared_from_this());
}

void DayPagingViewController::pageViewControllerDidFinishAllTransitions(PageViewController&)
{
    enablePageController();
}

void DayPagingViewController::disablePageController()
{
    // Before the view is loaded there is no frame to use, and asking for one would load it, so a
    // region far larger than a screen stands in.
    m_pageController->setDisabledScrollingRegion(isViewLoaded() ? view()->frame() : Rect { 0, 0, 1e9, 1e9 });
}

void DayPagingViewController::enablePageController()
{
    m_pageController->setDisabledScrollingRegion({});
}

// The disabled region is the only record of this state: a width of zero or less means swiping is
// on. Without a page controller the answer is false.
bool DayPagingViewController::isSwipingEnabled() const
{
    return m_pageController && m_pageController->disabledScrollingRegion().size.width <= 0;
}

void DayPagingViewController::currentDateChanged(const Notification& notification)
{
    // Comes before the early return because the title must follow every date change, including the
    // pager's own swipes.
    setBackButtonToFormattedCurrentDate();
    // Its own swipes are shown already; a day picked on the month calendar opens a pager of its own.
    if (notification.object
        && (notification.object->className() == className()
            || notification.object->className() == kMonthViewControllerClassName))
        return;
    auto shown = currentPage();
    // The model already holds the new date, so the old one is read from the page on screen. Going
    // from the 10th to the 12th therefore compares 12 with 10 and moves forward.
    Date previous = shown ? shown->date() : m_model->currentDate();
    showPage(pageForDate(m_model->currentDate(), 0), previous, true);
}

void DayPagingViewController::showPage(
    const std::shared_ptr<ActivityDayViewController>& page, Date previous, bool settle)
{
    // The comparison is strict, so an equal date counts as reverse.
    auto direction = page->date() > previous ? PageViewController::NavigationDirection::Forward
                                             : PageViewController::NavigationDirection::Reverse;
    std::weak_ptr<DayPagingViewController> weak = sharedAs<DayPagingViewController>();
    m_pageController->setViewControllersDirectionAnimatedCompletion(
        { page }, direction, true, [weak, settle](bool finished) {
            auto self = weak.lock();
            if (!self)
                return;
            // Swiping comes back either way; only a finished change has settled on its day.
            self->enablePageController();
            if (finished && settle)
                EventCenter::defaultCenter().post(kDayPagingViewControllerDayDidSettleNotification, self);
        });
    // After the change it replaced has reported (and enabled swiping), so this one runs with swiping off.
    disablePageController();
}

void DayPagingViewController::todayButtonPressed()
{
    if (!m_model)
        return;
    Date now = Clock::currentDate();
    Calendar calendar = Calendar::current();
    // Day starts are compared, since the two dates may carry different times: 09:00 and 17:00 on
    // one day both count as today.
    if (calendar.startOfDay(now) == calendar.startOfDay(m_model->currentDate())) {
        auto nav = std::dynamic_pointer_cast<FitnessNavigationController>(navigationController());
        if (nav && nav->paletteVC())
            nav->paletteVC()->pulseToday();
        return;
    }
    // Must be read before the model is changed; afterwards it would equal the new date and the
    // direction would be lost.
    Date previous = m_model->currentDate();
    m_model->setCurrentDateFrom(now, shared_from_this());
    // The false keeps the day-settled notification from being posted for this button.
    showPage(pageForDate(now, kOpeningRingDelay), previous, false);
}

void DayPagingViewController::setBackButtonToFormattedCurrentDate()
{
    if (!m_model)
        return;
    // The template names the fields, and the locale decides their order and punctuation.
    auto locale = LocaleServices::currentLocaleIdentifier();
    auto pattern = DateText::patternFromTemplate("MMM d", locale);
    auto title = DateText::withPattern(m_model->currentDate(), pattern, Calendar::current(), locale);
    navigationItem()->setBackBarButtonItem(std::make_shared<BarButtonItem>(title, BarButtonItemStyle::Plain));
}

unsigned DayPagingViewController::supportedInterfaceOrientations() const
{
    return InterfaceOrientationMask::kPortrait;
}
