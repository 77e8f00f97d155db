/*
 * Holds the colours of a list: construction fills them from CompanionPalette, and apply then
 * overwrites those that the given settings name. Calls to apply build on each other, since a key
 * that is absent leaves the current value alone.
 */
#include "platform/ui/ListAppearance.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/CompanionPalette.h"

namespace vyra {

// Each field takes its own copy of a palette colour, so fields that start out equal are still
// independent. Overriding textColor later does not change editableTextColor, though both begin as
// the palette's text colour.
ListAppearance::ListAppearance()
    : backgroundColor(CompanionPalette::backgroundColor())
    , foregroundColor(CompanionPalette::foregroundColor())
    , textColor(CompanionPalette::textColor())
    , altTextColor(CompanionPalette::detailTextColor())
    , separatorColor(CompanionPalette::separatorColor())
    , editablePlaceholderTextColor(CompanionPalette::accessoryColor())
    , editableTextColor(CompanionPalette::textColor())
    , editableInsertionPointColor(CompanionPalette::tintColor())
    , editableSelectionBarColor(CompanionPalette::tintColor())
    , editableSelectionHighlightColor(CompanionPalette::tintColor().withAlpha(0.2))
    , cellAccessoryColor(CompanionPalette::accessoryColor())
    , cellHighlightColor(CompanionPalette::cellHighlightColor())
    , buttonTextColor(CompanionPalette::buttonTextColor())
    , footerHyperlinkColor(CompanionPalette::tintColor())
    , segmentedSliderTrackColor(CompanionPalette::detailTextColor())
{
}

void ListAppearance::apply(const AppearanceSettings& settings)
{
    // The test is for presence, so an explicit false is applied too. The flag does not alter the
    // colours here.
    if (auto value = settings.flag(AppearanceKey::kUsesDarkTheme))
        usesDarkTheme = *value;
    // Pairs a settings key with a pointer to the member it sets, so one loop can serve all the
    // colours.
    struct Entry {
        const char* key;
        Color ListAppearance::*field;
    };
    // A new colour field needs an entry here as well as a default in the constructor; without the
    // entry, settings cannot reach it.
    static constexpr Entry kColors[] = {
        { AppearanceKey::kBackgroundColor, &ListAppearance::backgroundColor },
        { AppearanceKey::kForegroundColor, &ListAppearance::foregroundColor },
        { AppearanceKey::kTextColor, &ListAppearance::textColor },
        { AppearanceKey::kAltTextColor, &ListAppearance::altTextColor },
        { AppearanceKey::kSeparatorColor, &ListAppearance::separatorColor },
        { AppearanceKey::kEditablePlaceholderTextColor, &ListAppearance::editablePlaceholderTextColor },
        { AppearanceKey::kEditableTextColor, &ListAppearance::editableTextColor },
        { AppearanceKey::kEditableInsertionPointColor, &ListAppearance::editableInsertionPointColor },
        { AppearanceKey::kEditableSelectionBarColor, &ListAppearance::editableSelectionBarColor },
        { AppearanceKey::kEditableSelectionHighlightColor, &ListAppearance::editableSelectionHighlightColor },
        { AppearanceKey::kCellAccessoryColor, &ListAppearance::cellAccessoryColor },
        { AppearanceKey::kCellHighlightColor, &ListAppearance::cellHighlightColor },
        { AppearanceKey::kButtonTextColor, &ListAppearance::buttonTextColor },
        { AppearanceKey::kFooterHyperlinkColor, &ListAppearance::footerHyperlinkColor },
        { AppearanceKey::kSegmentedSliderTrackColor, &ListAppearance::segmentedSliderTrackColor },
    };
    for (const auto& entry : kColors) {
        if (auto color = settings.color(entry.key))
            this->*entry.field = *color;
    }
}

}
