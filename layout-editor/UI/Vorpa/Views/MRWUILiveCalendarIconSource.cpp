/*
 * Draws today's calendar picture and draws it again when the date or locale changes. create()
 * draws the first picture and then subscribes; each notification replaces m_image and tells the
 * delegate, if there is one. The weekday text comes from a function looked up in a library at run
 * time, and the outcome of that lookup, found or not, is shared by the whole process behind a
 * mutex.
 */
#include "layout-editor/UI/Vorpa/Views/MRWUILiveCalendarIconSource.h"

#include "layout-editor/UI/Vorpa/Models/MRWLog.h"
#include "platform/daynames/DayNames.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/Application.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/LocaleNotifications.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>

namespace {

using AbbreviationFunction = const char* (*)(int, const char*);

// An empty optional means the lookup has not been tried; a null pointer inside it means it was
// tried and failed.
struct DayNamesLookup {
    std::mutex mutex;
    std::optional<AbbreviationFunction> function;
};

DayNamesLookup& dayNamesLookup()
{
    static DayNamesLookup lookup;
    return lookup;
}

AbbreviationFunction abbreviationFunction()
{
    auto& lookup = dayNamesLookup();
    // Held while the library loads, so callers arriving together wait for a single lookup.
    std::lock_guard lock(lookup.mutex);
    if (lookup.function)
        return *lookup.function;
    // Recorded before the attempt, so a failure is remembered and neither tried nor logged again.
    lookup.function = nullptr;
    void* library = dlopen(vyra::ContainerPaths::resolve(kDayNamesLibraryPath).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        MRWLogError(std::string("### Failed to Soft Linked: ") + kDayNamesLibraryPath);
        return nullptr;
    }
    // The library stays open for the process: the function is kept.
    lookup.function = reinterpret_cast<AbbreviationFunction>(dlsym(library, kDayNamesAbbreviationSymbol));
    // Null when the library lacks the symbol; dayOfWeekAbbreviation checks for that.
    return *lookup.function;
}

const vyra::Font& weekdayFont()
{
    static const vyra::Font font = vyra::Font::systemFont(8.5, vyra::Font::Weight::Medium);
    return font;
}

const vyra::Font& dayFont()
{
    static const vyra::Font font = vyra::Font::systemFont(23, vyra::Font::Weight::Light).withProportionalNumbers();
    return font;
}

constexpr vyra::Color kSystemRed = vyra::Color::rgb255(255, 59, 48);

}

std::shared_ptr<MRWUILiveCalendarIconSource> MRWUILiveCalendarIconSource::create()
{
    // The constructor is private, so std::make_shared cannot be used.
    auto source = std::shared_ptr<MRWUILiveCalendarIconSource>(new MRWUILiveCalendarIconSource);
    source->m_image = drawCalendarImage();
    vyra::LocaleNotifications::startCalendarDayNotifications();
    // The source keeps the observation tokens, so a strong capture in the handlers could keep it
    // alive through its own subscriptions.
    std::weak_ptr<MRWUILiveCalendarIconSource> weak = source;
    for (const char* name : { vyra::kApplicationSignificantTimeChangeNotification,
             vyra::kCalendarDayChangedNotification, vyra::kCurrentLocaleDidChangeNotification }) {
        // Pictures are drawn on the main queue, whichever thread posts.
        source->m_observations.push_back(vyra::EventCenter::defaultCenter().observe(
            name,
            [weak](const vyra::Notification&) {
                if (auto self = weak.lock())
                    self->timeOrLocaleChanged();
            },
            nullptr, vyra::TaskQueues::main()));
    }
    return source;
}

void MRWUILiveCalendarIconSource::timeOrLocaleChanged()
{
    // Stored before the delegate is called, so image() already gives the new picture inside the
    // callback.
    m_image = drawCalendarImage();
    if (auto d = m_delegate.lock())
        d->calendarLiveImageSourceUpdatedImage(*this, m_image);
}

std::string MRWUILiveCalendarIconSource::dayOfWeekAbbreviation(int weekdayIndex)
{
    auto function = abbreviationFunction();
    if (!function)
        return {};
    const char* text = function(weekdayIndex, vyra::LocaleServices::languageCode().c_str());
    // A std::string must not be built from null, so a missing name becomes empty text.
    return text ? text : "";
}

void MRWUILiveCalendarIconSource::resetDayNamesLookup()
{
    auto& lookup = dayNamesLookup();
    std::lock_guard lock(lookup.mutex);
    // Goes back to "not tried" rather than null, which would count as a failed lookup. The library
    // itself is not closed.
    lookup.function.reset();
}

vyra::ImagePtr MRWUILiveCalendarIconSource::drawCalendarImage()
{
    vyra::Calendar calendar = vyra::Calendar::current();
    vyra::DateComponents today = calendar.components(vyra::Clock::currentDate());
    vyra::ParagraphStyle centred;
    centred.alignment = vyra::TextAlignment::Center;
    vyra::Color weekdayColor = vyra::LocaleServices::languageCode() == "ja" ? vyra::Color::black() : kSystemRed;

    vyra::TextAttributes weekdayAttributes;
    weekdayAttributes.font = weekdayFont();
    weekdayAttributes.foregroundColor = weekdayColor;
    weekdayAttributes.paragraphStyle = centred;
    vyra::TextAttributes dayAttributes;
    dayAttributes.font = dayFont();
    dayAttributes.foregroundColor = vyra::Color::black();
    dayAttributes.paragraphStyle = centred;

    // The scale is fixed at 2 whatever the screen, giving 80 by 80 pixels.
    auto context = vyra::GraphicsContext::createImageContext({ 40, 40 }, false, 2.0);
    context->fillRect({ 0, 0, 40, 40 }, vyra::Color::whiteColor());
    // The calendar counts weekdays from 1 (Sunday).
    std::string weekday = dayOfWeekAbbreviation(today.weekday - 1);
    // Without a name the picture still shows the day of the month.
    if (!weekday.empty())
        context->drawTextWithBaselineOrigin(
            vyra::AttributedString(weekday, weekdayAttributes), { 0, 11.6, 40, weekdayFont().lineHeight() });
    // The 40-point width with centred alignment keeps one and two digit days in the middle.
    context->drawTextWithBaselineOrigin(
        vyra::AttributedString(std::to_string(today.day), dayAttributes), { 0, 31.1, 40, dayFont().lineHeight() });
    return context->makeImage();
}
