/*
 * Checks the order Collation gives to UTF-8 texts: accents and case first, then near-ties, the
 * effect of the locale and malformed bytes. The fixture sorts small lists with Collation::less,
 * while the later tests call compare directly and look at its sign or negation. The current locale
 * is shared state, so it is put back after each test.
 */
#include "platform/foundation/Collation.h"
#include "platform/foundation/LocaleServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vyra;

namespace {

class CollationTest : public ::testing::Test {
protected:
    void TearDown() override { LocaleServices::resetToDefaults(); }

    static std::vector<std::string> sorted(std::vector<std::string> texts)
    {
        std::stable_sort(texts.begin(), texts.end(), Collation::less);
        return texts;
    }
};

TEST_F(CollationTest, AccentsSortBesideTheirLetterAndCaseDoesNotCount)
{
    struct Case {
        const char* name;
        std::vector<std::string> input;
        std::vector<std::string> expected;
    };
    // B10 comes before b2 because the digits are compared one by one, 1 before 2, and not as the
    // numbers 10 and 2.
    const Case cases[] = {
        { "accent before a later letter", { "Zebra", "Éclair", "Dune" }, { "Dune", "Éclair", "Zebra" } },
        { "lower case before a later capital", { "Banana", "apple", "Cherry" }, { "apple", "Banana", "Cherry" } },
        { "accented lower case", { "école", "Echo", "ezra" }, { "Echo", "école", "ezra" } },
        { "umlaut and sharp s", { "Zoo", "Öl", "Straße", "Otter" }, { "Öl", "Otter", "Straße", "Zoo" } },
        { "digits before letters", { "b2", "B10", "a" }, { "a", "B10", "b2" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sorted(c.input), c.expected);
    }
}

TEST_F(CollationTest, TextsEqualButForCaseKeepAFixedOrder)
{
    EXPECT_EQ(Collation::compare("Maps", "Maps"), 0);
    int one = Collation::compare("maps", "Maps");
    EXPECT_NE(one, 0);
    EXPECT_EQ(Collation::compare("Maps", "maps"), -one);
    EXPECT_LT(Collation::compare("", "a"), 0);
}

TEST_F(CollationTest, FollowsTheCurrentLocale)
{
    // Swedish puts "Ö" after "Z"; the default locale puts it beside "O".
    EXPECT_LT(Collation::compare("Öl", "Zoo"), 0);
    LocaleServices::setCurrentLocaleIdentifier("sv_SE");
    EXPECT_GT(Collation::compare("Öl", "Zoo"), 0);
}

TEST_F(CollationTest, BrokenUtf8StillOrders)
{
    // \xC3 opens a two-byte sequence, but "(" cannot continue it. No particular place is demanded,
    // just that swapping the arguments negates the result, as a sort needs.
    std::string broken = "\xC3(";
    int order = Collation::compare(broken, "abc");
    EXPECT_EQ(Collation::compare("abc", broken), -order);
}

}
