/*
 * Counts the notifications that reach the default event centre while the test clock is moved past
 * local midnights and while the current locale identifier is set. The calendar timer and the
 * locale are shared by the whole process, so each test puts them back before it ends.
 */
#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/LocaleNotifications.h"

#include <gtest/gtest.h>

using namespace vyra;

TEST(LocaleNotifications, TheDayChangesAtEveryLocalMidnight)
{
    vyra::testing::TaskEnvironment env;
    int days = 0;
    auto token
        = EventCenter::defaultCenter().observe(kCalendarDayChangedNotification, [&](const Notification&) { ++days; });
    LocaleNotifications::startCalendarDayNotifications();
    LocaleNotifications::startCalendarDayNotifications();
    Calendar calendar = Calendar::current();
    Date now = Clock::currentDate();
    // Were it 22:00 now, this would be 7200 seconds: the first advance stops half a second short
    // of midnight and the next second crosses it.
    double untilMidnight = calendar.dateByAddingDays(calendar.startOfDay(now), 1).seconds - now.seconds;
    env.advance(untilMidnight - 0.5);
    EXPECT_EQ(days, 0);
    env.advance(1);
    EXPECT_EQ(days, 1) << "one timer, however often started";
    env.advance(24 * 3600);
    EXPECT_EQ(days, 2);
    LocaleNotifications::stopCalendarDayNotifications();
    env.advance(24 * 3600);
    EXPECT_EQ(days, 2);
}

TEST(LocaleNotifications, ALocaleChangeIsToldOnlyWhenTheLocaleChanged)
{
    vyra::testing::TaskEnvironment env;
    int changes = 0;
    auto token = EventCenter::defaultCenter().observe(
        kCurrentLocaleDidChangeNotification, [&](const Notification&) { ++changes; });
    LocaleNotifications::setCurrentLocaleIdentifier("fr_FR");
    EXPECT_EQ(LocaleServices::currentLocaleIdentifier(), "fr_FR");
    // Setting the same identifier again must post nothing, so the count stays at one.
    LocaleNotifications::setCurrentLocaleIdentifier("fr_FR");
    EXPECT_EQ(changes, 1);
    LocaleServices::resetToDefaults();
}
