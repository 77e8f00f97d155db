#pragma once

#include "platform/foundation/Object.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/Image.h"

#include <memory>
#include <vector>

class MRWUILiveCalendarIconSource;

class MRWUILiveCalendarIconSourceDelegate {
public:
    virtual ~MRWUILiveCalendarIconSourceDelegate() = default;
    virtual void calendarLiveImageSourceUpdatedImage(MRWUILiveCalendarIconSource& source, const vyra::ImagePtr& image)
        = 0;
};

// Today's calendar icon: the weekday (red, black for Japanese) over the day of the month on white, 40 points
// at 2x. It draws again, on the main queue, whenever the time changes significantly, the day changes at
// midnight or the locale changes, and hands the new picture to its delegate.
class MRWUILiveCalendarIconSource : public vyra::Object {
public:
    static std::shared_ptr<MRWUILiveCalendarIconSource> create();
    ~MRWUILiveCalendarIconSource() override = default;
    std::string className() const override { return "MRWUILiveCalendarIconSource"; }

    const vyra::ImagePtr& image() const { return m_image; }
    std::weak_ptr<MRWUILiveCalendarIconSourceDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<MRWUILiveCalendarIconSourceDelegate> delegate) { m_delegate = std::move(delegate); }

    static vyra::ImagePtr drawCalendarImage();
    // The weekday's abbreviation (0 Sunday) from the day-names library, opened by its path at the first call;
    // empty when the library or its function is missing (logged once).
    static std::string dayOfWeekAbbreviation(int weekdayIndex);
    // Forgets the library lookup, so the next call opens it again (tests).
    static void resetDayNamesLookup();

private:
    MRWUILiveCalendarIconSource() = default;
    void timeOrLocaleChanged();

    std::weak_ptr<MRWUILiveCalendarIconSourceDelegate> m_delegate;
    vyra::ImagePtr m_image;
    std::vector<vyra::EventCenter::TokenPtr> m_observations;
};
