#pragma once

#include "platform/foundation/Object.h"
#include "platform/runtime/EventCenter.h"

inline constexpr const char* kFitnessCurrentDateChangedNotification = "FitnessCurrentDateChangedNotification";
inline constexpr const char* kFitnessTodayChangedNotification = "FitnessTodayChangedNotification";
// The month calendar's class name: screens tell its date changes from others' by the sender's class.
inline constexpr const char* kMonthViewControllerClassName = "MonthViewController";

// The day every history screen looks at. Main thread only.
class FitnessModel : public vyra::Object {
public:
    // Starts on the current instant and follows the application's significant time changes.
    static std::shared_ptr<FitnessModel> create();
    ~FitnessModel() override;
    std::string className() const override { return "FitnessModel"; }

    vyra::Date currentDate() const { return m_currentDate; }
    // Posts kFitnessCurrentDateChangedNotification with `sender` when the instant differs.
    void setCurrentDateFrom(vyra::Date date, vyra::ObjectPtr sender);
    // Midnight, zone or clock changed: today changed; a current date of yesterday moves to now.
    void timeChanged(const vyra::Notification& notification);

private:
    FitnessModel() = default;
    vyra::Date m_currentDate;
    vyra::EventCenter::TokenPtr m_timeChange;
};
