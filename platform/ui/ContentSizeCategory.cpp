/*
 * Keeps the preferred text size of the running app and turns text styles into fonts of matching
 * size. The setter stores the category and posts a notice; the font lookup reads it through the
 * getter and picks a point size from a table for the style. Tables and enum share one order,
 * smallest category first, so a category added to the enum needs a value at the same place in each
 * table.
 */
#include "platform/ui/ContentSizeCategory.h"

#include "platform/runtime/EventCenter.h"

#include <array>

namespace vyra {

namespace {

// A local static gives the getter and setter one shared value that already reads Large when first
// asked for.
ContentSizeCategory& preferred()
{
    static ContentSizeCategory category = ContentSizeCategory::Large;
    return category;
}

}

ContentSizeCategory preferredContentSizeCategory()
{
    return preferred();
}

void setPreferredContentSizeCategory(ContentSizeCategory category)
{
    // Setting the same category again posts nothing. The new value is stored before the post, so
    // an observer that asks for a font gets the new size.
    if (preferred() == category)
        return;
    preferred() = category;
    EventCenter::defaultCenter().post(kContentSizeCategoryDidChangeNotification);
}

// The category is read at the time of the call, and the font has that fixed size; callers ask
// again after the notice to follow a change.
Font preferredFontForTextStyle(TextStyle style)
{
    return preferredFontForTextStyle(style, preferredContentSizeCategory());
}

Font preferredFontForTextStyle(TextStyle style, ContentSizeCategory category)
{
    // Point sizes by category, smallest first.
    static constexpr std::array<double, 12> kBody { 14, 15, 16, 17, 19, 21, 23, 28, 33, 40, 47, 53 };
    static constexpr std::array<double, 12> kSubheadline { 12, 13, 14, 15, 17, 19, 21, 25, 30, 36, 42, 49 };
    static constexpr std::array<double, 12> kFootnote { 10, 11, 12, 13, 15, 17, 19, 23, 27, 33, 38, 44 };
    static constexpr std::array<double, 12> kCaption { 9, 10, 11, 12, 14, 16, 18, 22, 26, 32, 37, 43 };
    auto index = static_cast<size_t>(category);
    // A value outside the enum, including a negative one, which turns into a huge index, is
    // treated as Large: index 3, so body text gets 17 points.
    if (index >= kBody.size())
        index = static_cast<size_t>(ContentSizeCategory::Large);
    switch (style) {
    case TextStyle::Headline:
        return Font::systemFont(kBody[index], Font::Weight::Semibold);
    case TextStyle::Subheadline:
        return Font::systemFont(kSubheadline[index]);
    case TextStyle::Footnote:
        return Font::systemFont(kFootnote[index]);
    case TextStyle::Caption:
        return Font::systemFont(kCaption[index]);
    // Body shares its table with Headline, which differs only in weight; the return below also
    // serves a style value outside the enum.
    case TextStyle::Body:
        break;
    }
    return Font::systemFont(kBody[index]);
}

std::string_view contentSizeCategoryName(ContentSizeCategory category)
{
    switch (category) {
    case ContentSizeCategory::ExtraSmall:
        return "ExtraSmall";
    case ContentSizeCategory::Small:
        return "Small";
    case ContentSizeCategory::Medium:
        return "Medium";
    case ContentSizeCategory::Large:
        return "Large";
    case ContentSizeCategory::ExtraLarge:
        return "ExtraLarge";
    case ContentSizeCategory::ExtraExtraLarge:
        return "ExtraExtraLarge";
    case ContentSizeCategory::ExtraExtraExtraLarge:
        return "ExtraExtraExtraLarge";
    case ContentSizeCategory::AccessibilityMedium:
        return "AccessibilityMedium";
    case ContentSizeCategory::AccessibilityLarge:
        return "AccessibilityLarge";
    case ContentSizeCategory::AccessibilityExtraLarge:
        return "AccessibilityExtraLarge";
    case ContentSizeCategory::AccessibilityExtraExtraLarge:
        return "AccessibilityExtraExtraLarge";
    case ContentSizeCategory::AccessibilityExtraExtraExtraLarge:
        return "AccessibilityExtraExtraExtraLarge";
    }
    // Reached only by a value outside the enum, and matches the fallback of the font lookup.
    return "Large";
}

}
