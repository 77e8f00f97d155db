/*
 * Checks the length and mass formatters under three locales, and the conversion between units. The
 * current locale is shared state held by LocaleServices, so the first test sets it before using
 * the formatters and resets it at the end. The quantity test sets no locale.
 */
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/PersonMeasureFormatters.h"

#include <gtest/gtest.h>

using namespace vyra;

TEST(PersonMeasureFormattersTests, SystemUnitsAndTextsByLocale)
{
    struct Case {
        const char* locale;
        bool metric;
        MassUnit massUnit;
        const char* centimetres;
        const char* feet;
        const char* inches;
        const char* pounds;
        const char* kilograms;
    };
    // Metric use and the unit for a person's mass are separate answers: en_GB is not metric here
    // yet takes kilograms, while en_US takes pounds. The short texts are the same in the three
    // locales.
    const Case cases[] = {
        { "en_US", false, MassUnit::Pound, "175 cm", "5 ft", "9 in", "159 lb", "72 kg" },
        { "de_DE", true, MassUnit::Kilogram, "175 cm", "5 ft", "9 in", "159 lb", "72 kg" },
        { "en_GB", false, MassUnit::Kilogram, "175 cm", "5 ft", "9 in", "159 lb", "72 kg" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        LocaleServices::setCurrentLocaleIdentifier(c.locale);
        EXPECT_EQ(LengthFormatter::localeUsesMetricSystem(), c.metric);
        EXPECT_EQ(MassFormatter::unitForPersonMassFromKilograms(2), c.massUnit);
        LengthFormatter length;
        EXPECT_EQ(length.stringFromValue(175, LengthUnit::Centimetre), c.centimetres);
        length.setUnitStyle(MeasureUnitStyle::Short);
        EXPECT_EQ(length.stringFromValue(5, LengthUnit::Foot), c.feet);
        EXPECT_EQ(length.stringFromValue(9, LengthUnit::Inch), c.inches);
        MassFormatter mass;
        EXPECT_EQ(mass.stringFromValue(159, MassUnit::Pound), c.pounds);
        EXPECT_EQ(mass.stringFromValue(72, MassUnit::Kilogram), c.kilograms);
    }
    LocaleServices::setCurrentLocaleIdentifier("en_US");
    LengthFormatter full;
    full.setUnitStyle(MeasureUnitStyle::Long);
    EXPECT_EQ(full.stringFromValue(175, LengthUnit::Centimetre), "175 centimeters");
    // The checks above are EXPECT, not ASSERT, so a failed one still reaches this reset and later
    // tests do not inherit en_US.
    LocaleServices::resetToDefaults();
}

TEST(PersonMeasureFormattersTests, QuantitiesConvertBetweenUnitsOfTheirKind)
{
    // 175 / 2.54 is 68.89763..., and the expected value is rounded to four places, hence the wider
    // tolerance here than below.
    EXPECT_NEAR(LengthQuantity(175, LengthUnit::Centimetre).valueInUnit(LengthUnit::Inch), 68.8976, 1e-4);
    EXPECT_NEAR(LengthQuantity(1, LengthUnit::Foot).valueInUnit(LengthUnit::Inch), 12, 1e-12);
    EXPECT_NEAR(MassQuantity(1000, MassUnit::Pound).valueInUnit(MassUnit::Kilogram), 453.59237, 1e-9);
    EXPECT_NEAR(MassQuantity(1, MassUnit::Kilogram).valueInUnit(MassUnit::Gram), 1000, 1e-9);
}
