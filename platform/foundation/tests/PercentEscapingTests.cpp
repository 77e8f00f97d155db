/*
 * Runs percentEscaped and percentUnescaped over tables of inputs, then sends one mixed string
 * through both to show that unescaping undoes escaping.
 */
#include "platform/foundation/PercentEscaping.h"

#include <gtest/gtest.h>

namespace {

using namespace vyra;

TEST(PercentEscaping, EscapesAllButUnreservedAndTheAllowedCharacters)
{
    struct Case {
        const char* name;
        const char* text;
        const char* allowed;
        const char* expected;
    };
    // Characters outside the unreserved set become % and two uppercase hex digits per byte, unless
    // listed in allowed; bytes above ASCII are escaped even when listed, so \xC3\xA9 gives %C3%A9
    // either way.
    const Case cases[] = {
        { "unreserved stay", "Az09-._~", "", "Az09-._~" },
        { "a component escapes the delimiters", "a#b&c=d/e%f", "", "a%23b%26c%3Dd%2Fe%25f" },
        { "a whole URL keeps its own", "a#b&c=d/e", "#&=/", "a#b&c=d/e" },
        { "space and UTF-8 bytes", "\xC3\xA9 x", "", "%C3%A9%20x" },
        { "UTF-8 bytes are never allowed through", "\xC3\xA9", "\xC3\xA9", "%C3%A9" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(percentEscaped(c.text, c.allowed), c.expected);
    }
}

TEST(PercentEscaping, UnescapesOrAnswersNoneForABrokenEscape)
{
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> expected;
    };
    // One bad escape makes the whole result nullopt, not a partly decoded string: 50% has no
    // digits after the sign and a%4 has one.
    const Case cases[] = {
        { "plain text", "GENERAL_LINK", std::string("GENERAL_LINK") },
        { "either case of hex digits", "%23-64%2f", std::string("#-64/") },
        { "UTF-8", "%E2%9C%93", std::string("\xE2\x9C\x93") },
        { "a lone percent", "50%", std::nullopt },
        { "one digit at the end", "a%4", std::nullopt },
        { "not hex", "%zz", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(percentUnescaped(c.text), c.expected);
    }
    EXPECT_EQ(percentUnescaped(percentEscaped("a#b /\xC3\xA9%")), std::string("a#b /\xC3\xA9%"));
}

}
