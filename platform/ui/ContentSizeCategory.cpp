#include "platform/ui/ContentSizeCategory.h"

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
    preferred() = category;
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
