/*
 * Checks placeholder filling, where the arguments arrive as ready-made texts, and the grouping of
 * whole numbers by the current locale.
 */
#include "platform/foundation/FormattedText.h"
#include "platform/foundation/LocaleServices.h"

#include <gtest/gtest.h>

using namespace vyra;

TEST(FormattedTextTests, PlaceholdersTakeTheirArgumentsInOrderOrByPosition)
{
    struct Case {
        const char* name;
        const char* format;
        std::vector<std::string> arguments;
        const char* expected;
    };
    // Numeric forms convert nothing, as the arguments are already text. An unknown form takes no
    // argument: in "%x %@" the y goes to %@.
    const Case cases[] = {
        { "objects in order", "%@ error: %@", { "_setHeight:", "no data" }, "_setHeight: error: no data" },
        { "integer forms", "%d h, %ld m, %lld s", { "4", "5", "6" }, "4 h, 5 m, 6 s" },
        { "by position", "%2$@ before %1$@", { "a", "b" }, "b before a" },
        { "percent sign", "100%% %@", { "done" }, "100% done" },
        { "no argument left: empty", "%@ and %@", { "one" }, "one and " },
        { "unknown form kept", "%x %@", { "y" }, "%x y" },
        { "trailing percent kept", "50%", {}, "50%" },
        { "two texts, no separator", "%@%@", { "5 ft", "9 in" }, "5 ft9 in" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatText(c.format, c.arguments), c.expected);
    }
}

TEST(FormattedTextTests, WholeNumbersInTheCurrentLocale)
{
    LocaleServices::setCurrentLocaleIdentifier("en_US");
    EXPECT_EQ(localizedIntegerText(4), "4");
    EXPECT_EQ(localizedIntegerText(1000), "1,000");
    LocaleServices::setCurrentLocaleIdentifier("de_DE");
    EXPECT_EQ(localizedIntegerText(1000), "1.000");
    // The current locale outlives the test, so it is put back. A failed EXPECT_ does not end the
    // test, so this line is still reached.
    LocaleServices::resetToDefaults();
}
