/*
 * Names the appearance properties a settings list understands and holds one set of their values. A
 * ListController owns a ListAppearance by value, built with its defaults, and lays the settings
 * over them through apply() in its own applyAppearance(). Of these colours, that controller's
 * loading and appearance code pushes the background and separator ones into the table.
 */
#pragma once

#include "platform/ui/Color.h"

namespace vyra {

class AppearanceSettings;

// Appearance properties of settings list controllers.
namespace AppearanceKey {
// Each key is spelled like the ListAppearance field it stands for; backgroundColor and
// separatorColor have a field but no key in this list.
inline constexpr const char* kUsesDarkTheme = "usesDarkTheme";
inline constexpr const char* kForegroundColor = "foregroundColor";
inline constexpr const char* kTextColor = "textColor";
inline constexpr const char* kAltTextColor = "altTextColor";
inline constexpr const char* kEditablePlaceholderTextColor = "editablePlaceholderTextColor";
inline constexpr const char* kEditableTextColor = "editableTextColor";
inline constexpr const char* kEditableInsertionPointColor = "editableInsertionPointColor";
inline constexpr const char* kEditableSelectionBarColor = "editableSelectionBarColor";
inline constexpr const char* kEditableSelectionHighlightColor = "editableSelectionHighlightColor";
inline constexpr const char* kCellAccessoryColor = "cellAccessoryColor";
inline constexpr const char* kCellHighlightColor = "cellHighlightColor";
inline constexpr const char* kButtonTextColor = "buttonTextColor";
inline constexpr const char* kFooterHyperlinkColor = "footerHyperlinkColor";
inline constexpr const char* kSegmentedSliderTrackColor = "segmentedSliderTrackColor";
}

// The colours a settings list draws its table, cells, fields and footers with. Without proxies set, the
// companion palette's dark look.
struct ListAppearance {
    bool usesDarkTheme = true;
    // Copied into the table together with separatorColor by loadView() and again by
    // applyAppearance(), so changing the struct alone does not recolour a table that already
    // exists.
    Color backgroundColor;
    Color foregroundColor;
    Color textColor;
    Color altTextColor;
    Color separatorColor;
    Color editablePlaceholderTextColor;
    Color editableTextColor;
    Color editableInsertionPointColor;
    Color editableSelectionBarColor;
    Color editableSelectionHighlightColor;
    Color cellAccessoryColor;
    Color cellHighlightColor;
    Color buttonTextColor;
    Color footerHyperlinkColor;
    Color segmentedSliderTrackColor;

    ListAppearance();
    // These defaults with the values the settings set.
    void apply(const AppearanceSettings& settings);
};

}
