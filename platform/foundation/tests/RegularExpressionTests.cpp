/*
 * Exercises compiling a pattern and then matching text with it. Both steps return a result that
 * can fail, so checks on an answer dereference twice: once for the compiled expression, once for
 * the yes or no.
 */
#include "platform/foundation/RegularExpression.h"

#include <gtest/gtest.h>

using vyra::RegularExpression;

TEST(RegularExpression, FindsAnywhereUnlessAnchored)
{
    auto expression = RegularExpression::compile("diag[0-9]+\\.tgz");
    ASSERT_TRUE(expression);
    EXPECT_TRUE(*(*expression)->findsMatchIn("sysdiag42.tgz.part"));
    EXPECT_FALSE(*(*expression)->findsMatchIn("diag.tgz"));
    auto anchored = RegularExpression::compile("^log");
    ASSERT_TRUE(anchored);
    EXPECT_FALSE(*(*anchored)->findsMatchIn("crash.log"));
    EXPECT_TRUE(*(*RegularExpression::compile("é+"))->findsMatchIn("café"));
}

TEST(RegularExpression, BadAndHostilePatternsAreErrors)
{
    EXPECT_FALSE(RegularExpression::compile("[unclosed"));
    EXPECT_FALSE(RegularExpression::compile(std::string(RegularExpression::kMaximumPatternLength + 1, 'a')));
    auto catastrophic = RegularExpression::compile("(a+)+$");
    ASSERT_TRUE(catastrophic);
    // The final b keeps $ from matching, and 30 a's can be split among the nested groups in 2^29
    // ways. The result is not dereferenced below because a failed call is expected, not an answer
    // of false.
    auto result = (*catastrophic)->findsMatchIn(std::string(30, 'a') + "b");
    // The engine gives up within its limit instead of running for ages.
    EXPECT_FALSE(result);
}

TEST(RegularExpression, WholeMatchesCaseInsensitiveAndLiteralText)
{
    auto folded = RegularExpression::compile("stacks.*\\.(log|ips)", RegularExpression::kCaseInsensitive);
    ASSERT_TRUE(folded);
    EXPECT_TRUE(*(*folded)->matchesWhole("Stacks-x.LOG"));
    EXPECT_FALSE(*(*folded)->matchesWhole("old-stacks-x.log")) << "the whole name, not a part of it";
    EXPECT_TRUE(*(*folded)->findsMatchIn("old-stacks-x.log"));
    EXPECT_FALSE(*(*RegularExpression::compile("stacks"))->matchesWhole("STACKS"));

    // Each other text is one that must not match once the text is escaped. An unescaped dot would
    // accept phoneXlocal, and quoting with \Q...\E would end early at the \E in x\E.*, leaving .*
    // live to match anything.
    struct Case {
        const char* text;
        const char* other;
    } literals[] = {
        { "phone.local", "phoneXlocal" },
        { "my(phone)", "myphone" },
        { "a[b", "ab" },
        { "x\\E.*", "x\\Eanything" },
        { "^$|+?{2}", "" },
    };
    for (const auto& c : literals) {
        SCOPED_TRACE(c.text);
        auto literal = RegularExpression::compile(RegularExpression::escapedPattern(c.text));
        ASSERT_TRUE(literal);
        EXPECT_TRUE(*(*literal)->matchesWhole(c.text));
        EXPECT_FALSE(*(*literal)->matchesWhole(c.other));
    }
}
