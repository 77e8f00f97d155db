/*
 * Holds one shared date and announces changes to it through the default event center. A
 * significant time change posts the today notification first and may then move the date through
 * the ordinary setter, so observers hear of the new day before the new date. Setting an equal
 * instant posts nothing.
 */
#include "activity/app/FitnessModel.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Calendar.h"

using namespace vyra;

std::shared_ptr<FitnessModel> FitnessModel::create()
{
    auto model = std::shared_ptr<FitnessModel>(new FitnessModel);
    model->m_currentDate = Clock::currentDate();
    // The observer holds the model weakly, because the model owns the token and a strong capture
    // could keep both alive.
    std::weak_ptr<FitnessModel> weak = model;
    model->m_timeChange = EventCenter::defaultCenter().observe(
        kApplicationSignificantTimeChangeNotification, [weak](const Notification& notification) {
            if (auto strong = weak.lock())
                strong->timeChanged(notification);
        });
    return model;
}

FitnessModel::~FitnessModel()
{
    if (m_timeChange)
        m_timeChange->remove();
}

void FitnessModel::setCurrentDateFrom(Date date, ObjectPtr sender)
{
    if (date == m_currentDate)
        return;
    m_currentDate = date;
    EventCenter::defaultCenter().post(kFitnessCurrentDateChangedNotification, std::move(sender));
}

void FitnessModel::timeChanged(const Notification& notification)
{
    EventCenter::defaultCenter().post(kFitnessTodayChangedNotification, box(Value(notification.name)));
    auto calendar = Calendar::current();
    auto now = Clock::currentDate();
    auto today = calendar.startOfDay(now);
    auto yesterday = calendar.dateByAddingDays(today, -1);
    // The range takes in yesterday's midnight but not today's: just after midnight on the 10th, a
    // date at 15:00 on the 9th moves to now, while one on the 8th stays.
    if (yesterday <= m_currentDate && m_currentDate < today)
        setCurrentDateFrom(now, nullptr);
}
