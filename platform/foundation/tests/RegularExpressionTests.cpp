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
    auto result = (*catastrophic)->findsMatchIn(std::string(30, 'a') + "b");
    // The engine gives up within its limit instead of running for ages.
    EXPECT_FALSE(result);
}
