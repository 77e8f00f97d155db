/*
 * Checks the font size and weight that text styles get from a size category, and the notice posted
 * when the preferred category changes. That category is state shared beyond a single test, so the
 * fixture's destructor puts it back to Large. The notice test relies on this: its first step
 * expects Large to be current already.
 */
#include "platform/runtime/EventCenter.h"
#include "platform/ui/ContentSizeCategory.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

class ContentSizeCategoryTest : public ::testing::Test {
protected:
    ~ContentSizeCategoryTest() override { setPreferredContentSizeCategory(ContentSizeCategory::Large); }
};

}

TEST_F(ContentSizeCategoryTest, TextStylesFollowTheCategory)
{
    struct Case {
        TextStyle style;
        ContentSizeCategory category;
        double pointSize;
        Font::Weight weight;
    };
    const Case cases[] = {
        { TextStyle::Body, ContentSizeCategory::Large, 17, Font::Weight::Regular },
        { TextStyle::Headline, ContentSizeCategory::Large, 17, Font::Weight::Semibold },
        { TextStyle::Subheadline, ContentSizeCategory::Large, 15, Font::Weight::Regular },
        { TextStyle::Body, ContentSizeCategory::ExtraSmall, 14, Font::Weight::Regular },
        { TextStyle::Subheadline, ContentSizeCategory::ExtraExtraExtraLarge, 21, Font::Weight::Regular },
        { TextStyle::Headline, ContentSizeCategory::AccessibilityExtraExtraExtraLarge, 53, Font::Weight::Semibold },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(contentSizeCategoryName(c.category)) + " " + std::to_string(int(c.style)));
        auto font = preferredFontForTextStyle(c.style, c.category);
        EXPECT_EQ(font.pointSize(), c.pointSize);
        EXPECT_EQ(font.weight(), c.weight);
    }
    // Without a category argument the lookup goes by the preferred category, so Body now gives 19
    // where Large gives 17.
    setPreferredContentSizeCategory(ContentSizeCategory::ExtraLarge);
    EXPECT_EQ(preferredFontForTextStyle(TextStyle::Body).pointSize(), 19);
}

TEST_F(ContentSizeCategoryTest, AChangePostsTheNoticeOnce)
{
    int notices = 0;
    auto token = EventCenter::defaultCenter().observe(
        kContentSizeCategoryDidChangeNotification, [&](const Notification&) { ++notices; });
    // Setting the category that is already current posts nothing. The count moves only on the step
    // from Large to Small, and repeating Small leaves it at 1.
    setPreferredContentSizeCategory(ContentSizeCategory::Large);
    EXPECT_EQ(notices, 0);
    setPreferredContentSizeCategory(ContentSizeCategory::Small);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(preferredContentSizeCategory(), ContentSizeCategory::Small);
    setPreferredContentSizeCategory(ContentSizeCategory::Small);
    EXPECT_EQ(notices, 1);
}
