#pragma once

#include "platform/ui/Font.h"

#include <string_view>

namespace vyra {

// Posted on the default EventCenter, without an object, when the preferred category changes.
inline constexpr const char* kContentSizeCategoryDidChangeNotification = "ContentSizeCategoryDidChangeNotification";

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

// The application's preferred category (Large until set). Main thread; a change posts the notice above.
ContentSizeCategory preferredContentSizeCategory();
void setPreferredContentSizeCategory(ContentSizeCategory category);
std::string_view contentSizeCategoryName(ContentSizeCategory category);

// The text styles apps set their text in; each scales with the preferred category (at Large: headline 17
// semibold, subheadline 15, body 17, footnote 13, caption 12).
enum class TextStyle { Headline, Subheadline, Body, Footnote, Caption };
Font preferredFontForTextStyle(TextStyle style);
Font preferredFontForTextStyle(TextStyle style, ContentSizeCategory category);

}

// The names the watch stores for its preferred text size, smallest first.
namespace vyra::ContentSizeCategoryName {

inline constexpr const char* kExtraSmall = "ContentSizeCategoryExtraSmall";
inline constexpr const char* kSmall = "ContentSizeCategorySmall";
inline constexpr const char* kMedium = "ContentSizeCategoryMedium";
inline constexpr const char* kLarge = "ContentSizeCategoryLarge";
inline constexpr const char* kExtraLarge = "ContentSizeCategoryExtraLarge";
inline constexpr const char* kExtraExtraLarge = "ContentSizeCategoryExtraExtraLarge";
inline constexpr const char* kExtraExtraExtraLarge = "ContentSizeCategoryExtraExtraExtraLarge";

}
