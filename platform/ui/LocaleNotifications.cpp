/*
 * Announces day changes and locale changes through the default event center. A single one-shot
 * timer, shared by the whole process, waits for the next midnight and arms its successor when it
 * fires.
 */
#include "platform/ui/LocaleNotifications.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/ui/Calendar.h"

#include <algorithm>
#include <memory>

namespace vyra {

namespace {

std::shared_ptr<Timer>& midnightTimer()
{
    static std::shared_ptr<Timer> timer;
    return timer;
}

void armMidnightTimer()
{
    Calendar calendar = Calendar::current();
    Date now = Clock::currentDate();
    // The calendar finds the next day's start, so the wait need not be 24 hours; at 23:59:30 it is
    // 30 seconds.
    Date midnight = calendar.dateByAddingDays(calendar.startOfDay(now), 1);
    double wait = std::max(0.0, midnight.seconds - now.seconds);
    midnightTimer() = Timer::scheduled(wait, false, [](Timer&) {
        // Arms before posting, so that an observer that stops the notifications cancels the new
        // timer too.
        armMidnightTimer();
        EventCenter::defaultCenter().post(kCalendarDayChangedNotification);
    });
}

}

void LocaleNotifications::startCalendarDayNotifications()
{
    if (midnightTimer() && midnightTimer()->isValid())
        return;
    armMidnightTimer();
}

void LocaleNotifications::stopCalendarDayNotifications()
{
    if (midnightTimer())
        midnightTimer()->invalidate();
    midnightTimer().reset();
}

void LocaleNotifications::setCurrentLocaleIdentifier(std::string identifier)
{
    std::string before = LocaleServices::currentLocaleIdentifier();
    LocaleServices::setCurrentLocaleIdentifier(std::move(identifier));
    // Compares what the service reports before and after, so setting the same locale again posts
    // nothing.
    if (LocaleServices::currentLocaleIdentifier() != before)
        EventCenter::defaultCenter().post(kCurrentLocaleDidChangeNotification);
}

}
