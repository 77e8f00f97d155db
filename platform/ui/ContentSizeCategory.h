#pragma once

#include <string_view>

namespace vyra {

// The text size the user chose for the whole phone; apps scale their text styles by it.
enum class ContentSizeCategory {
    ExtraSmall,
    Small,
    Medium,
    Large,
    ExtraLarge,
    ExtraExtraLarge,
    ExtraExtraExtraLarge,
    AccessibilityMedium,
    AccessibilityLarge,
    AccessibilityExtraLarge,
    AccessibilityExtraExtraLarge,
    AccessibilityExtraExtraExtraLarge,
};

// The application's preferred category (Large until set). Main thread.
ContentSizeCategory preferredContentSizeCategory();
void setPreferredContentSizeCategory(ContentSizeCategory category);
std::string_view contentSizeCategoryName(ContentSizeCategory category);

}
