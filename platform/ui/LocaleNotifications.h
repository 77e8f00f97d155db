#pragma once

#include <string>

namespace vyra {

// Posted on the default EventCenter at each local midnight (platform clock), once started.
inline constexpr const char* kCalendarDayChangedNotification = "LocaleServicesCalendarDayChangedNotification";
// Posted on the default EventCenter when the current locale changes through setCurrentLocaleIdentifier below.
inline constexpr const char* kCurrentLocaleDidChangeNotification = "LocaleServicesCurrentLocaleDidChangeNotification";

// The notifications of LocaleServices' choices and of the calendar day.
//
//   LocaleNotifications::startCalendarDayNotifications();   // idempotent: one timer, re-armed each midnight
//   LocaleNotifications::setCurrentLocaleIdentifier("ja_JP");
class LocaleNotifications {
public:
    // From now on, the day-changed notification at every local midnight, on the main queue.
    static void startCalendarDayNotifications();
    // Stops them (tests).
    static void stopCalendarDayNotifications();
    // LocaleServices::setCurrentLocaleIdentifier, then the locale-changed notification when the locale changed.
    static void setCurrentLocaleIdentifier(std::string identifier);
};

}
