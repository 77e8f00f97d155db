/*
 * Checks the live calendar icon: its picture by language, the weekday text from the day names
 * library, and the redraws at midnight and on locale changes. Pictures are judged by counting red
 * and dark pixels in two bands of rows, the weekday above and the day number below, so no
 * reference picture is needed. The day names lookup and the locale outlive a single test, so the
 * fixture resets them. A test that needs weekday names calls installDayNames before its first
 * lookup or drawing.
 */
#include "layout-editor/UI/Vorpa/Views/MRWUILayoutCalendarView.h"
#include "layout-editor/tests/GraphTestSupport.h"
#include "platform/daynames/DayNames.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/LocaleNotifications.h"

#include <filesystem>

using namespace layouttest;

namespace {

// Keeps the pictures in the order they arrive, so that a test can count redraws and look at the
// latest one.
class Recorder : public MRWUILiveCalendarIconSourceDelegate {
public:
    void calendarLiveImageSourceUpdatedImage(MRWUILiveCalendarIconSource&, const vyra::ImagePtr& image) override
    {
        images.push_back(image);
    }
    std::vector<vyra::ImagePtr> images;
};

class CalendarIconTest : public GraphTest {
protected:
    // The lookup remembers its outcome, a failed one included, so a result from an earlier test
    // would otherwise decide this one.
    CalendarIconTest() { MRWUILiveCalendarIconSource::resetDayNamesLookup(); }
    ~CalendarIconTest() override
    {
        vyra::LocaleNotifications::stopCalendarDayNotifications();
        vyra::LocaleServices::resetToDefaults();
        MRWUILiveCalendarIconSource::resetDayNamesLookup();
    }
    void installDayNames()
    {
        auto target = vyra::ContainerPaths::resolve(kDayNamesLibraryPath);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(DAY_NAMES_LIBRARY, target, std::filesystem::copy_options::overwrite_existing);
    }
    // Pixels of a band of rows (in pixels of the 80 × 80 picture) that are red, and that are dark.
    static std::pair<int, int> redAndDark(const vyra::Image& image, int fromRow, int toRow)
    {
        int red = 0, dark = 0;
        for (int y = fromRow; y < toRow; ++y) {
            for (int x = 0; x < 80; ++x) {
                auto c = image.pixelAt(x, y);
                // White counts as neither colour, since its green and blue are too high for red
                // and all its channels too high for dark. Blended edge pixels may also fall
                // between the two limits.
                if (c.red > 0.7 && c.green < 0.5 && c.blue < 0.5)
                    ++red;
                if (c.red < 0.35 && c.green < 0.35 && c.blue < 0.35)
                    ++dark;
            }
        }
        return { red, dark };
    }

    vyra::testing::TaskEnvironment m_env;
};

TEST_F(CalendarIconTest, TheWeekdayIsRedOrBlackByLanguage)
{
    installDayNames();
    struct Case {
        const char* locale;
        bool red;
    };
    const Case cases[] = { { "en_US", true }, { "de_DE", true }, { "ja_JP", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        vyra::LocaleServices::setCurrentLocaleIdentifier(c.locale);
        auto image = MRWUILiveCalendarIconSource::drawCalendarImage();
        ASSERT_TRUE(image);
        // 40 points at scale 2 give the 80 × 80 pixels that redAndDark walks.
        EXPECT_EQ(image->size(), (vyra::Size { 40, 40 }));
        EXPECT_EQ(image->scale(), 2);
        // The baseline lies at 11.6 × 2 = 23.2 pixels, so rows 8 to 23 hold the letters above it.
        auto [red, dark] = redAndDark(*image, 8, 24); // the weekday line, baseline 11.6 pt
        if (c.red) {
            EXPECT_GT(red, 10);
            EXPECT_EQ(dark, 0);
        } else {
            EXPECT_EQ(red, 0);
            EXPECT_GT(dark, 10);
        }
        // Here the baseline is at 31.1 × 2 = 62.2 pixels, inside rows 30 to 63. The number is dark
        // in every language tested.
        auto day = redAndDark(*image, 30, 64); // the day number, baseline 31.1 pt
        EXPECT_EQ(day.first, 0);
        EXPECT_GT(day.second, 20);
        EXPECT_NEAR(image->pixelAt(1, 78).red, 1, 0.02) << "white behind";
    }
}

TEST_F(CalendarIconTest, TheAbbreviationComesFromTheDayNamesLibrary)
{
    installDayNames();
    EXPECT_EQ(MRWUILiveCalendarIconSource::dayOfWeekAbbreviation(1), "Mon");
    vyra::LocaleServices::setCurrentLocaleIdentifier("ja_JP");
    // Day 0 is Sunday, so the valid days end at 6 and 7 gives an empty string.
    EXPECT_EQ(MRWUILiveCalendarIconSource::dayOfWeekAbbreviation(0), "日");
    EXPECT_EQ(MRWUILiveCalendarIconSource::dayOfWeekAbbreviation(7), "");
}

TEST_F(CalendarIconTest, AMissingLibraryIsLoggedOnceAndTheDayStillShows)
{
    // Without installDayNames the first lookup fails, logs the path and gives an empty string.
    EXPECT_EQ(MRWUILiveCalendarIconSource::dayOfWeekAbbreviation(1), "");
    EXPECT_TRUE(logged("### Failed to Soft Linked: /System/Library/PrivateFrameworks/DayNames.framework/DayNames"));
    // Clearing the log makes the next check see just what the drawing itself logs.
    vyra::SystemConsoleLog::clearRecentLines();
    auto image = MRWUILiveCalendarIconSource::drawCalendarImage();
    EXPECT_FALSE(logged("### Failed to Soft Linked: /System/Library/PrivateFrameworks/DayNames.framework/DayNames"))
        << "opened once per process";
    EXPECT_EQ(redAndDark(*image, 8, 24).first, 0);
    EXPECT_GT(redAndDark(*image, 30, 64).second, 20);
}

TEST_F(CalendarIconTest, RedrawsAtMidnightAndOnLocaleChanges)
{
    installDayNames();
    auto view = MRWUILayoutCalendarView::create();
    EXPECT_EQ(view->frame(), vyra::Rect(0, 0, 40, 40));
    auto recorder = std::make_shared<Recorder>();
    auto source = MRWUILiveCalendarIconSource::create();
    source->setDelegate(recorder);
    auto shown = view->imageView()->image();
    ASSERT_TRUE(shown);
    EXPECT_NEAR(shown->pixelAt(1, 1).alpha, 0, 0.02) << "cropped round";

    vyra::Calendar calendar = vyra::Calendar::current();
    vyra::Date now = vyra::Clock::currentDate();
    // Counted from the start of the next calendar day: at 22:00 on a 24-hour day this gives 7200
    // seconds.
    double untilMidnight = calendar.dateByAddingDays(calendar.startOfDay(now), 1).seconds - now.seconds;
    // Stops one second short of midnight; the advance by 2 below then ends one second past it.
    m_env.advance(untilMidnight - 1);
    EXPECT_TRUE(recorder->images.empty());
    int dayBefore = calendar.components(vyra::Clock::currentDate()).day;
    m_env.advance(2);
    ASSERT_EQ(recorder->images.size(), 1u);
    EXPECT_NE(calendar.components(vyra::Clock::currentDate()).day, dayBefore);
    EXPECT_EQ(recorder->images[0], source->image());
    EXPECT_NE(view->imageView()->image(), shown) << "the view shows the new picture";

    // And again the next midnight: the timer is re-armed.
    m_env.advance(24 * 3600);
    EXPECT_EQ(recorder->images.size(), 2u);

    vyra::LocaleNotifications::setCurrentLocaleIdentifier("ja_JP");
    // Lets the announced locale change reach the source before the pictures are counted.
    m_env.runUntilIdle();
    ASSERT_EQ(recorder->images.size(), 3u);
    EXPECT_EQ(redAndDark(*recorder->images.back(), 8, 24).first, 0) << "a black weekday now";
    vyra::LocaleNotifications::setCurrentLocaleIdentifier("ja_JP");
    m_env.runUntilIdle();
    EXPECT_EQ(recorder->images.size(), 3u) << "no change, no notification";
}

}
