#include "platform/ui/ContentSizeCategory.h"

#include "platform/runtime/EventCenter.h"

namespace vyra {

namespace {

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
    if (preferred() == category)
        return;
    preferred() = category;
    EventCenter::defaultCenter().post(kContentSizeCategoryDidChangeNotification);
}

Font preferredFontForTextStyle(TextStyle style)
{
    // Points added to each style's Large size, smallest category first.
    static constexpr double kSteps[] = { -3, -2, -1, 0, 2, 4, 6, 10, 15, 20, 25, 30 };
    double step = kSteps[static_cast<size_t>(preferred())];
    switch (style) {
    case TextStyle::Headline:
        return Font::systemFont(17 + step, Font::Weight::Semibold);
    case TextStyle::Subheadline:
        return Font::systemFont(15 + step);
    case TextStyle::Body:
        return Font::systemFont(17 + step);
    case TextStyle::Footnote:
        return Font::systemFont(13 + step);
    case TextStyle::Caption:
        return Font::systemFont(12 + step);
    }
    return Font::systemFont(17 + step);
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
    return "Large";
}

}
