// Lengths in UTF-16 units, cuts between whole composed sequences and locale upper-casing.
#include "platform/foundation/ComposedText.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// The byte length does not matter: ß has two bytes but one unit, while the emoji has four bytes
// and two units, a surrogate pair.
TEST(ComposedTextTest, Utf16Lengths)
{
    EXPECT_EQ(ComposedText::utf16Length(""), 0u);
    EXPECT_EQ(ComposedText::utf16Length("abcd"), 4u);
    EXPECT_EQ(ComposedText::utf16Length("\xC3\x9F"), 1u); // ß
    EXPECT_EQ(ComposedText::utf16Length("\xF0\x9F\x98\x80"), 2u); // an emoji outside the basic plane
}

TEST(ComposedTextTest, PrefixKeepsComposedSequencesWhole)
{
    struct Case {
        const char* name;
        const char* text;
        size_t units;
        const char* prefix;
    };
    // A sequence that the limit cuts is taken whole, so the prefix may be longer than asked. In
    // the emoji row abc fills three units and the emoji the fourth and fifth, so a limit of 4
    // gives five units. In the flag row the limit 2 falls inside the first indicator, yet both are
    // kept, since together they form one flag.
    const Case cases[] = {
        { "plain cut", "abcde", 4, "abcd" },
        { "shorter text", "ab", 4, "ab" },
        { "nothing", "abc", 0, "" },
        { "combining accent after the cut", "abcde\xCC\x81", 5, "abcde\xCC\x81" },
        { "surrogate pair straddling the cut", "abc\xF0\x9F\x98\x80z", 4, "abc\xF0\x9F\x98\x80" },
        { "flag of two regional indicators", "a\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 2,
            "a\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(ComposedText::prefixCoveringUnits(entry.text, entry.units), entry.prefix);
    }
}

TEST(ComposedTextTest, UpperCasingFollowsTheLocale)
{
    struct Case {
        const char* text;
        const char* locale;
        const char* upper;
    };
    // The result may be longer than the input, and the same i gives different capitals for en_US
    // and tr_TR.
    const Case cases[] = {
        { "ab", "en_US", "AB" },
        { "\xC3\x9F\xC3\x9F\xC3\x9F", "de_DE", "SSSSSS" }, // ßßß grows to six letters
        { "i", "en_US", "I" },
        { "i", "tr_TR", "\xC4\xB0" }, // dotted capital I
        { "\xC3\xA9t\xC3\xA9", "fr_FR", "\xC3\x89T\xC3\x89" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.text) + " " + entry.locale);
        EXPECT_EQ(ComposedText::upperCased(entry.text, entry.locale), entry.upper);
    }
}

}
