#pragma once

#include "platform/foundation/Object.h"
#include "platform/runtime/EventCenter.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/ActivityRingsKit/ActivityModel.h"

#include <array>
#include <functional>
#include <memory>

inline constexpr const char* kFitnessActivityCacheUpdatedNotification = "FitnessActivityCacheUpdatedNotification";

// One week's summaries, slot i for the i-th day after the week start; null where the store has none.
using WeekSummarySlots = std::array<std::shared_ptr<const vyra::DailyActivitySummary>, 7>;

// The three-ring summaries of recent weeks, class-wide: fetched a week at a time, kept for 30 weeks with a
// live observer each, and handed out through kFitnessActivityCacheUpdatedNotification on the main queue.
// Set-up and loads run in order on the serial queue "FitnessThreeRingCache.cacheQueue".
class FitnessThreeRingCache {
public:
    static constexpr size_t kWeekCountLimit = 30;

    static void setHealthStore(vyra::HealthRecordStorePtr store);
    // Posts the notification with the week (user info "startDate" and "caches").
    static void loadWeekFromStartDate(vyra::Date startDate);
    // Answers the week on the main queue; a cached week (outside a scripted run) only posts the notification.
    static void loadWeekFromStartDateCompletion(vyra::Date startDate, std::function<void(WeekSummarySlots)> completion);
    static WeekSummarySlots cacheQueueNormalizeCachesTo7DayWeekDate(
        const std::vector<vyra::HealthObjectPtr>& summaries, vyra::Date startDate);

    // The object the notification is posted with.
    static const vyra::ObjectPtr& notificationObject();
    // The slots a notification carries, back from its user info.
    static WeekSummarySlots slotsFromUserInfo(const vyra::Dictionary& userInfo);

    // While a scripted performance run is in progress the cache is bypassed.
    static void setScriptedRunInProgress(bool running);
    // The model the cache runs its queries through (tests set sources on it).
    static vyra::ActivityModelPtr activityModel();
    // Weeks held (tests).
    static size_t cachedWeekCount();
    // Waits until the cache queue has run what was queued so far.
    static void waitForCacheQueue();
};
