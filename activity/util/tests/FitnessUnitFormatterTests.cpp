/*
 * Checks the formatter's texts run by run, the width-dependent layout numbers, and the reuse of
 * time formatters within a locale. The fixture sets a known bundle, locale and zone before each
 * test and puts the process-wide settings back afterwards. One table of texts is run at three
 * screen widths, with each result flattened into a string that shows text, font size and colour
 * together.
 */
#include "activity/util/FitnessUnitFormatter.h"
#include "activity/util/FitnessViewAdditions.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/ActivityRingsKit/ActivityFonts.h"
#include "platform/ui/ActivityRingsKit/ActivityTexts.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vyra;

namespace {

class FitnessUnitFormatterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bundle supplies the HR and MIN texts, en_US the grouping comma and AM/PM, and UTC
        // makes a time built in GMT read the same on the device.
        ResourceBundle::setMainBundle(ResourceBundle::bundleWithHostPath(FITNESS_RESOURCE_DIR));
        LocaleServices::setCurrentLocaleIdentifier("en_US");
        TimeZone::setDeviceZoneName("UTC");
    }
    void TearDown() override
    {
        // These settings belong to the process, so without this the next test would start with the
        // zone, locale or screen model this one left.
        ResourceBundle::setMainBundle(nullptr);
        LocaleServices::resetToDefaults();
        TimeZone::setDeviceZoneName("");
        Screen::setMainScreenModel(Screen::Model::Medium);
    }
};

// "text@size" for each run with a font, "text" for a run without: the whole of what a formatter built.
std::string describe(const AttributedString& text)
{
    std::string out;
    // Runs are printed in order with their boundaries, so a space merged into the value's run
    // would give "[350 @22]" and fail, though the plain text is the same.
    for (auto& run : text.runs()) {
        auto piece = text.string().substr(run.range.location, run.range.length);
        out += "[" + piece;
        // The size is cut to an integer, which loses nothing for the formatter's 22 and 18.
        if (run.attributes.font)
            out += "@" + std::to_string(static_cast<int>(run.attributes.font->pointSize()));
        if (run.attributes.foregroundColor)
            out += " white";
        out += "]";
    }
    return out;
}

}

TEST_F(FitnessUnitFormatterTest, TextsOfValuesUnitsAndDurationsAtEveryScreenWidth)
{
    DateComponents c;
    c.year = 2026, c.month = 3, c.day = 10, c.hour = 13, c.minute = 5;
    // Built in GMT, not in the device's zone, so the instant is fixed and only the formatting
    // depends on the device settings.
    Date afternoon = Calendar(CalendarIdentifier::Gregorian, TimeZone::gmt()).dateFromComponents(c);
    struct Case {
        const char* name;
        // A lambda without captures converts to this plain function pointer; the date is handed to
        // each case, and the cases without a time ignore it.
        AttributedString (*make)(Date);
        const char* expected;
    } cases[] = {
        { "value", [](Date) { return FitnessUnitFormatter::attrStringWithValue("1,234"); }, "[1,234@22]" },
        { "value and unit", [](Date) { return FitnessUnitFormatter::attrStringWithValueUnit("350", "CAL"); },
            "[350@22][ ][CAL@18]" },
        { "13:05 in twelve-hour time", [](Date d) { return FitnessUnitFormatter::twelveHourTimeFormatWithDate(d); },
            "[1:05@22][ ][PM@18]" },
        { "value of goal",
            [](Date) { return FitnessUnitFormatter::combinedAttrStringWithFirstSecondUnit(1234.4, 400, "CAL"); },
            "[1,234/400@22][ ][CAL@18]" },
        { "0 minutes", [](Date) { return FitnessUnitFormatter::timeIntervalHourMinuteFormatter(0); },
            "[0@22][ ][HR@18][ ][0@22][ ][MIN@18]" },
        { "59 minutes", [](Date) { return FitnessUnitFormatter::timeIntervalHourMinuteFormatter(59); },
            "[0@22][ ][HR@18][ ][59@22][ ][MIN@18]" },
        { "60 minutes", [](Date) { return FitnessUnitFormatter::timeIntervalHourMinuteFormatter(60); },
            "[1@22][ ][HR@18][ ][0@22][ ][MIN@18]" },
        { "125.9 minutes", [](Date) { return FitnessUnitFormatter::timeIntervalHourMinuteFormatter(125.9); },
            "[2@22][ ][HR@18][ ][5@22][ ][MIN@18]" },
        { "workout value and unit",
            [](Date) { return FitnessUnitFormatter::workoutAttrStringWithValueUnit("5.2", "KM"); },
            "[5.2@22 white][  white][KM@18 white]" },
        { "workout text", [](Date) { return FitnessUnitFormatter::workoutStandardAttributedString("Outdoor Run"); },
            "[Outdoor Run@22 white]" },
    };
    struct Width {
        Screen::Model model;
        double width;
        // The medium row repeats the formula with a scale of 2 and comes to 16; the small and
        // large rows are the line's end points, where the result is exactly 10 and 20.
        double scaled;
        double chosen;
    } widths[] = {
        // S(10, 20) and the small/medium/large choice of 1, 2, 3.
        { Screen::Model::Small, 320, 10, 1 },
        { Screen::Model::Medium, 375, std::round((10 + 55.0 * 10 / 94) * 2) / 2, 2 },
        { Screen::Model::Large, 414, 20, 3 },
    };
    for (auto& w : widths) {
        Screen::setMainScreenModel(w.model);
        SCOPED_TRACE(std::to_string(static_cast<int>(w.width)) + " pt");
        // Stops the test when the model has another width, since the expected numbers below hold
        // for this width alone.
        ASSERT_EQ(Screen::mainScreen().bounds().size.width, w.width);
        View view;
        EXPECT_DOUBLE_EQ(FitnessViewAdditions::scaledValueForSmallWidthBigWidth(view, 10, 20), w.scaled);
        EXPECT_EQ(FitnessViewAdditions::valueForSmallWidthMediumWidthLargeWidth(view, 1, 2, 3), w.chosen);
        // The texts are built again at each width with the same expectations, which shows that
        // their sizes do not follow the screen.
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(describe(c.make(afternoon)), c.expected);
        }
    }
}

TEST_F(FitnessUnitFormatterTest, DisplayFontAndMeridianOfTheLocale)
{
    EXPECT_EQ(ActivityFonts::displayFont(22).pointSize(), 22);
    DateComponents c;
    c.year = 2026, c.month = 3, c.day = 10, c.hour = 9;
    Date morning = Calendar(CalendarIdentifier::Gregorian, TimeZone::gmt()).dateFromComponents(c);
    EXPECT_EQ(FitnessUnitFormatter::meridianText(morning), "AM");
    // 09:00 GMT is 18:00 in Tokyo, so the same instant turns from AM to "6:00" PM. The locale
    // stays the same, so the kept formatters must take the new zone from the calendar of each
    // call.
    TimeZone::setDeviceZoneName("Asia/Tokyo");
    EXPECT_EQ(FitnessUnitFormatter::twelveHourText(morning), "6:00");
    EXPECT_EQ(FitnessUnitFormatter::meridianText(morning), "PM");
    EXPECT_EQ(ActivityTexts::numberText(-59.5, 0), "-60");
    EXPECT_EQ(ActivityTexts::percentText(0.42), "42%");
}

TEST_F(FitnessUnitFormatterTest, TimeFormatsAreMadeOncePerLocale)
{
    // The cache outlives a single test, so this may be a formatter an earlier test made; the
    // checks compare against it and do not assume it is new.
    auto first = FitnessUnitFormatter::sharedFormatter("h:mm");
    // Shared pointers compare by address, so equality here means the very same object and not
    // merely an equal pattern.
    EXPECT_EQ(FitnessUnitFormatter::sharedFormatter("h:mm"), first);
    EXPECT_NE(FitnessUnitFormatter::sharedFormatter("a"), first);
    DateComponents c;
    c.year = 2026, c.month = 3, c.day = 10, c.hour = 13, c.minute = 5;
    Date afternoon = Calendar(CalendarIdentifier::Gregorian, TimeZone::gmt()).dateFromComponents(c);
    EXPECT_EQ(FitnessUnitFormatter::meridianText(afternoon), "PM");
    LocaleServices::setCurrentLocaleIdentifier("de_DE");
    auto german = FitnessUnitFormatter::sharedFormatter("h:mm");
    // The old formatter is still held by `first`, so its address cannot be reused and a different
    // pointer does mean a new object.
    EXPECT_NE(german, first);
    EXPECT_EQ(german->localeIdentifier(), "de_DE");
    EXPECT_EQ(FitnessUnitFormatter::twelveHourText(afternoon), "1:05");
}
