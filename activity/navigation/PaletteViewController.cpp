/*
 * Ties the weekday letters and the ring scroll to the model's current date, in both directions. A
 * date set elsewhere arrives as a notification and moves the rings and the highlight. A swipe or
 * tap on the rings arrives through the delegate methods, which set the model's date with this
 * controller as sender and highlight the day themselves, because the notification for their own
 * change is skipped. The letters and the ring scroll exist only once the view has loaded, so the
 * setters load it first.
 */
#include "activity/navigation/PaletteViewController.h"

#include "activity/app/FitnessModel.h"
#include "activity/navigation/PaletteWeekdayHeaderView.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Calendar.h"

using namespace vyra;

PaletteViewController::PaletteViewController(NavigationPalettePtr palette, std::shared_ptr<FitnessModel> model)
    : m_containingPalette(std::move(palette))
    , m_model(std::move(model))
{
}

std::shared_ptr<PaletteViewController> PaletteViewController::createWithNavigationPaletteModel(
    NavigationPalettePtr palette, std::shared_ptr<FitnessModel> model)
{
    auto controller = std::make_shared<PaletteViewController>(std::move(palette), std::move(model));
    // The observers hold weak pointers, so being registered does not keep the controller alive.
    std::weak_ptr<PaletteViewController> weak = controller;
    auto& center = EventCenter::defaultCenter();
    center.addObserver(controller, kFitnessCurrentDateChangedNotification, [weak](const Notification& note) {
        if (auto self = weak.lock())
            self->currentDateChanged(note);
    });
    center.addObserver(controller, kApplicationSignificantTimeChangeNotification, [weak](const Notification& note) {
        if (auto self = weak.lock())
            self->todayChanged(note);
    });
    return controller;
}

PaletteViewController::~PaletteViewController()
{
    EventCenter::defaultCenter().removeObserver(this);
}

void PaletteViewController::viewDidLoad()
{
    view()->setBackgroundColor(std::nullopt);
    if (m_containingPalette)
        view()->setFrame(m_containingPalette->bounds());
    // The letters take their first weekday from the same source as the ring weeks, which keeps
    // each letter above its own day.
    m_paletteView
        = PaletteWeekdayHeaderView::createWithNavigationPalette(m_containingPalette, FitnessWeeks::firstWeekday());
    m_paletteView->setIsExpanded(true);
    view()->addSubview(m_paletteView);

    m_paletteScrollVC = PaletteScrollViewController::create();
    m_paletteScrollVC->view()->setFrame(m_containingPalette ? m_containingPalette->bounds() : view()->bounds());
    m_paletteScrollVC->reloadViewDataAtDate(Clock::currentDate());
    m_paletteScrollVC->setDelegate(sharedAs<PaletteViewController>());
    addChildViewController(m_paletteScrollVC);
    view()->addSubview(m_paletteScrollVC->view());
    m_paletteScrollVC->didMoveToParentViewController(sharedAs<ViewController>());
}

bool PaletteViewController::isExpanded() const
{
    return m_paletteView && m_paletteView->isExpanded();
}

void PaletteViewController::setIsExpanded(bool expanded)
{
    loadViewIfNeeded();
    m_paletteView->setIsExpanded(expanded);
    // Collapsing clears the marks in the header and expanding does not bring them back, so the day
    // is highlighted anew.
    if (expanded)
        highlight(m_model->currentDate());
}

void PaletteViewController::setWeekScrollViewHidden(bool hidden)
{
    loadViewIfNeeded();
    m_paletteScrollVC->view()->setHidden(hidden);
}

void PaletteViewController::setMinimized(bool minimized)
{
    loadViewIfNeeded();
    m_paletteView->setMinimized(minimized);
}

void PaletteViewController::setTransitionPercent(float percent)
{
    loadViewIfNeeded();
    m_paletteView->setTransitionPercent(percent);
}

void PaletteViewController::pulseToday()
{
    loadViewIfNeeded();
    m_paletteView->pulseToday();
}

void PaletteViewController::highlight(Date date)
{
    // Does not load the view: without a header there is nothing to mark, and the header highlights
    // today when it is built.
    if (m_paletteView)
        m_paletteView->highlightWeekdayLabelForDateAndSetDay(date);
}

void PaletteViewController::currentDateChanged(const Notification& notification)
{
    // The palette's own changes were already shown.
    if (notification.object && notification.object->className() == className())
        return;
    if (!isViewLoaded())
        return;
    Date d = m_model->currentDate();
    if (notification.object && notification.object->className() == kMonthViewControllerClassName) {
        m_paletteScrollVC->reloadViewDataAtDate(d);
    } else {
        Calendar calendar = Calendar::current();
        auto weeks = m_paletteScrollVC->weekStartingDates();
        // All dates are cut to the start of their day, so a time of day cannot upset the
        // comparisons below.
        Date day = calendar.startOfDay(d);
        Date previous = calendar.startOfDay(weeks[0]), shown = calendar.startOfDay(weeks[1]),
             next = calendar.startOfDay(weeks[2]);
        // With weeks starting on days 1, 8 and 15, day 5 slides back, day 10 stays, day 15 slides
        // forward, and day 17 reloads. Ahead, only the first day of the next week counts as a
        // step; behind, the whole previous week does. After a slide the scroll controller shifts
        // its weeks itself.
        if (day > next || day < previous)
            m_paletteScrollVC->reloadViewDataAtDate(d);
        else if (day < shown)
            m_paletteScrollVC->scrollWeekViewToTargetAnimated({ 0, 0 }, true);
        else if (day == next)
            m_paletteScrollVC->scrollWeekViewToTargetAnimated({ 2 * view()->frame().width(), 0 }, true);
    }
    // A collapsed header carries no marks, so the highlight waits for setIsExpanded.
    if (isExpanded())
        highlight(d);
}

void PaletteViewController::todayChanged(const Notification&)
{
    // The chosen date is unchanged, but which letter counts as today may not be, so the marks are
    // worked out again.
    if (isExpanded())
        highlight(m_model->currentDate());
}

void PaletteViewController::paletteScrolledInDirection(int direction)
{
    // Keeps the weekday: from a Wednesday, -1 leads to the Wednesday before. The ring scroll has
    // already shifted its weeks by now, so only the date and the letters need to follow.
    Date date = Calendar::current().dateByAddingDays(m_model->currentDate(), 7 * direction);
    m_model->setCurrentDateFrom(date, shared_from_this());
    highlight(date);
}

void PaletteViewController::paletteDateSelected(Date date)
{
    // The tapped day lies in the week already shown, so the rings need not move.
    m_model->setCurrentDateFrom(date, shared_from_this());
    highlight(date);
}
