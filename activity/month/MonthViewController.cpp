/*
 * Keeps the bar's texts, the scrolling weeks and the sideways peek in step. Dates reach the titles
 * through scrolledPastMonthWithDate, called by the scroller as its delegate, by the today button
 * and by the date-change observer; it does nothing while the month stays the same. A picked day
 * goes into the model first, then a day page built on that model is pushed. A drag becomes a
 * fraction of a third of the width, sent to the scroller and the palette alike, and its end
 * settles both. The observer is registered in createWithModel, so the constructor alone gives a
 * controller that misses date changes.
 */
#include "activity/month/MonthViewController.h"

#include "activity/day/DayPagingViewController.h"
#include "activity/month/MonthNames.h"
#include "activity/navigation/FitnessNavigationController.h"
#include "activity/util/FitnessStrings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/ui/ActivityRingsKit/ActivityFonts.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <cmath>

using namespace vyra;

namespace {

constexpr double kTitlePointSize = 18;
constexpr double kPaletteReturnDuration = 0.4;

// Years counted by era read badly without it.
bool localeCountsYearsByEra(const std::string& identifier)
{
    // The traditional identifier must match in full, while the calendar keywords may stand
    // anywhere: "ja_JP@calendar=japanese" passes, plain "ja_JP" does not.
    return identifier == "ja_JP_TRADITIONAL" || identifier.find("calendar=japanese") != std::string::npos
        || identifier.find("calendar=buddhist") != std::string::npos;
}

// The formatting locale: the old traditional Japanese identifier stands for the Japanese calendar.
std::string formattingLocale(const std::string& identifier)
{
    return identifier == "ja_JP_TRADITIONAL" ? "ja_JP@calendar=japanese" : identifier;
}

// Decided once for the process, as the locale was at first use.
const DatePatternFormatter& yearFormatter()
{
    static const DatePatternFormatter formatter(
        MonthViewController::yearPatternForLocale(LocaleServices::currentLocaleIdentifier()),
        formattingLocale(LocaleServices::currentLocaleIdentifier()));
    return formatter;
}

}

std::string MonthViewController::yearPatternForLocale(const std::string& localeIdentifier)
{
    if (!localeCountsYearsByEra(localeIdentifier))
        return "y";
    return DateText::patternFromTemplate("y G", formattingLocale(localeIdentifier));
}

std::string MonthViewController::yearFromDateInLocale(Date date, const std::string& localeIdentifier)
{
    // Builds a new formatter on each call, so the text follows the locale given and the shared
    // formatter stays as it is.
    return DatePatternFormatter(yearPatternForLocale(localeIdentifier), formattingLocale(localeIdentifier))
        .format(date, Calendar::current());
}

std::string MonthViewController::yearFromDate(Date date)
{
    return yearFormatter().format(date, Calendar::current());
}

std::string MonthViewController::monthFromDate(Date date)
{
    return MonthNames::nameForDate(date, MonthNames::sharedStandaloneNames(false));
}

MonthViewController::MonthViewController(std::shared_ptr<FitnessModel> model)
    : m_model(std::move(model))
    , m_leftYearLabel(std::make_shared<Label>())
    , m_monthTitleLabel(std::make_shared<Label>())
{
    // Read once, so the year and the month come from the same instant even when a month turns
    // between the two calls.
    Date now = Clock::currentDate();
    std::string year = yearFromDate(now);
    std::string month = monthFromDate(now);

    m_leftYearLabel->setTextColor(Color::whiteColor());
    m_leftYearLabel->setFont(ActivityFonts::lightDisplayFont(kTitlePointSize));
    m_leftYearLabel->setText(year);
    m_leftYearLabel->sizeToFit();
    navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(m_leftYearLabel));

    m_monthTitleLabel->setTextColor(Color::whiteColor());
    m_monthTitleLabel->setFont(ActivityFonts::displayFont(kTitlePointSize));
    m_monthTitleLabel->setText(month);
    m_monthTitleLabel->setTextAlignment(TextAlignment::Center);
    m_monthTitleLabel->sizeToFit();
    navigationItem()->setTitleView(m_monthTitleLabel);

    setBackTitle(month);
}

std::shared_ptr<MonthViewController> MonthViewController::createWithModel(std::shared_ptr<FitnessModel> model)
{
    // Registration waits until make_shared has returned, because the weak pointer it takes needs a
    // shared owner, which does not exist inside the constructor.
    auto controller = std::make_shared<MonthViewController>(std::move(model));
    controller->registerForNotifications();
    return controller;
}

MonthViewController::~MonthViewController()
{
    if (m_dateChange)
        m_dateChange->remove();
}

void MonthViewController::registerForNotifications()
{
    // A strong capture could keep the controller alive through its own observer, and the
    // destructor that removes the observer would then not run.
    std::weak_ptr<MonthViewController> weak = sharedAs<MonthViewController>();
    m_dateChange = EventCenter::defaultCenter().observe(
        kFitnessCurrentDateChangedNotification, [weak](const Notification& notification) {
            if (auto self = weak.lock())
                self->updateBackButtonOnDateChange(notification);
        });
}

void MonthViewController::setBackTitle(const std::string& title)
{
    // The title of the back button the pushed day pages show.
    navigationItem()->setBackBarButtonItem(std::make_shared<BarButtonItem>(title, BarButtonItemStyle::Plain));
}

void MonthViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::black());
    auto self = sharedAs<MonthViewController>();
    m_scrollVC = MonthScrollViewController::create();
    addChildViewController(m_scrollVC);
    m_scrollVC->view()->setFrame(view()->bounds());
    view()->addSubview(m_scrollVC->view());
    m_scrollVC->didMoveToParentViewController(self);
    m_scrollVC->setMonthScrollDelegate(std::weak_ptr<MonthScrollViewDelegate>(self));
    // The cast gives null outside a FitnessNavigationController; the palette then stays unset, and
    // viewWillAppear tries again.
    if (auto navigation = std::dynamic_pointer_cast<FitnessNavigationController>(navigationController()))
        m_paletteVC = navigation->paletteVC();

    // The drag distance that counts as a full peek, measured once at load: a view 375 points wide
    // gives 125.
    m_panXMax = static_cast<float>(view()->bounds().size.width / 3);
    std::weak_ptr<MonthViewController> weak = self;
    m_panGestureRecognizer = std::make_shared<PanGestureRecognizer>([weak](GestureRecognizer& recognizer) {
        if (auto controller = weak.lock())
            controller->handleMonthsViewGesture(static_cast<PanGestureRecognizer&>(recognizer));
    });
    m_panGestureRecognizer->setDelegate(std::weak_ptr<GestureRecognizerDelegate>(self));
    auto& scrollView = m_scrollVC->scrollView();
    // The scroller's own pan waits for this one to fail. A mostly vertical drag is refused in
    // gestureRecognizerShouldBegin, which lets scrolling start.
    scrollView->panGestureRecognizer()->requireGestureRecognizerToFail(m_panGestureRecognizer);
    scrollView->addGestureRecognizer(m_panGestureRecognizer);

    auto today = std::make_shared<BarButtonItem>(
        FitnessStrings::localized("TODAY"), BarButtonItemStyle::Plain, [weak](BarButtonItem&) {
            if (auto controller = weak.lock())
                controller->todayButtonPressed();
        });
    navigationItem()->setRightBarButtonItem(today);
}

void MonthViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (auto navigation = std::dynamic_pointer_cast<FitnessNavigationController>(navigationController())) {
        navigation->attachPaletteIfNeededExpanded(false);
        if (!m_paletteVC)
            m_paletteVC = navigation->paletteVC();
    }
    // A refresh asked for while the screen is covered waits until it appears again, and clearing
    // the flag keeps it to one refresh per request.
    if (m_needsRefreshedData) {
        m_scrollVC->refreshData();
        m_needsRefreshedData = false;
    }
}

void MonthViewController::todayButtonPressed()
{
    double windowHeight = view()->frame().size.height - topLayoutGuideLength() - bottomLayoutGuideLength();
    Date now = Clock::currentDate();
    m_scrollVC->scrollToDateWindowHeight(now, windowHeight);
    // The calendar may have been rebuilt around today without passing a month title: name today's month.
    scrolledPastMonthWithDate(now);
}

void MonthViewController::dateSelected(Date date)
{
    // The model is set before the day pages are built on it. Passing this controller as the source
    // goes with the check for a MonthViewController in updateBackButtonOnDateChange.
    m_model->setCurrentDateFrom(date, shared_from_this());
    // Takes the title on show, not the picked date's month: tapping 1 April while the title reads
    // March gives a back button reading March.
    setBackTitle(m_monthTitleLabel->text());
    if (auto navigation = navigationController())
        navigation->pushViewController(DayPagingViewController::createWithModel(m_model), true);
}

bool MonthViewController::isSameMonthAsCurrentMonth(Date date) const
{
    // Empty until scrolledPastMonthWithDate first runs, so that first call writes the titles even
    // for the month the constructor already named.
    if (!m_currentDateForNavigationTitle)
        return false;
    Calendar calendar = Calendar::current();
    auto a = calendar.components(date);
    auto b = calendar.components(*m_currentDateForNavigationTitle);
    // The era counts because years restart with it in the Japanese calendar: year 5, month 3 alone
    // can mean two months decades apart.
    return a.era == b.era && a.year == b.year && a.month == b.month;
}

void MonthViewController::scrolledPastMonthWithDate(Date date)
{
    if (isSameMonthAsCurrentMonth(date))
        return;
    m_leftYearLabel->setText(yearFromDate(date));
    m_leftYearLabel->sizeToFit();
    m_monthTitleLabel->setText(monthFromDate(date));
    m_monthTitleLabel->sizeToFit();
    m_currentDateForNavigationTitle = date;
}

void MonthViewController::updateBackButtonOnDateChange(const Notification& notification)
{
    // This screen's own pick of a day is already shown.
    if (std::dynamic_pointer_cast<MonthViewController>(notification.object))
        return;
    Date current = m_model->currentDate();
    if (isSameMonthAsCurrentMonth(current))
        return;
    // Only the texts follow the new date here; the rows are not scrolled. The back title needs its
    // own call, as scrolledPastMonthWithDate leaves it alone.
    setBackTitle(monthFromDate(current));
    scrolledPastMonthWithDate(current);
}

std::shared_ptr<ScrollView> MonthViewController::scriptedRunScrollView()
{
    // Loading the view is what creates m_scrollVC, so without this a run started before the screen
    // is shown would use a null pointer.
    loadViewIfNeeded();
    return m_scrollVC->scrollView();
}

void MonthViewController::scriptedRunTransitionPercent(float percent)
{
    loadViewIfNeeded();
    // Back at the calendar the rows end their transition, as after a released drag; else they would stay
    // suspended and never lay out again.
    m_scrollVC->transitionPercentFinal(percent, percent <= 0);
}

void MonthViewController::scriptedRunOpenDate(Date date)
{
    dateSelected(date);
}

bool MonthViewController::gestureRecognizerShouldBegin(GestureRecognizer& recognizer)
{
    if (&recognizer != m_panGestureRecognizer.get())
        return true;
    Point velocity = m_panGestureRecognizer->velocityInView(m_scrollVC->scrollView().get());
    // Signs are ignored and a tie counts as sideways: a velocity of (-300, 120) begins the peek,
    // (100, -400) leaves the drag to the scroller.
    return std::abs(velocity.x) >= std::abs(velocity.y);
}

void MonthViewController::handleMonthsViewGesture(PanGestureRecognizer& recognizer)
{
    auto* scrollView = m_scrollVC->scrollView().get();
    switch (recognizer.state()) {
    case GestureRecognizerState::Began:
        // Cleared so that a drag ending before any change is sent settles from 0, not from the
        // last drag's fraction.
        m_panXPercent = 0;
        // Translation already built up at recognition is subtracted later, so the peek starts at 0
        // without a jump.
        m_panXStart = static_cast<float>(recognizer.translationInView(scrollView).x);
        break;
    case GestureRecognizerState::Changed: {
        auto percent = static_cast<float>((recognizer.translationInView(scrollView).x - m_panXStart) / m_panXMax);
        // Whole thousandths: smaller moves send nothing.
        if (std::trunc(percent * 1000) == std::trunc(m_panXPercent * 1000))
            break;
        // Stored only when sent, so tiny moves add up against the last value sent: after 0.5004,
        // 0.5009 is held back and 0.5011 goes out.
        m_panXPercent = percent;
        m_scrollVC->transitionPercentFinal(percent, false);
        if (m_paletteVC)
            m_paletteVC->setTransitionPercent(percent);
        break;
    }
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled:
    case GestureRecognizerState::Failed: {
        // A cancelled or failed drag settles just like a finished one; otherwise the rows would
        // stay in their transition.
        m_scrollVC->transitionPercentFinal(m_panXPercent, true);
        auto palette = m_paletteVC;
        // The block holds its own pointer to the palette, so it needs neither this controller nor
        // its member when it runs.
        View::animate(kPaletteReturnDuration, [palette] {
            if (!palette)
                return;
            palette->setTransitionPercent(0);
            palette->setMinimized(false);
        });
        break;
    }
    default:
        break;
    }
}
