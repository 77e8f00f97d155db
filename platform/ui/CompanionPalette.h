#pragma once

#include "platform/ui/Color.h"

#include <memory>
#include <string>

namespace vyra {

class Image;
class NavigationBar;

// The dark look of the companion app's settings panes: one palette shared by the host and every plug-in,
// so a pane never picks colours of its own.
class CompanionPalette {
public:
    static Color backgroundColor(); // behind the lists
    static Color foregroundColor(); // cell backgrounds
    static Color separatorColor();
    static Color textColor();
    static Color detailTextColor(); // values, subtitles, footers
    static Color alternateTextColor();
    static Color buttonTextColor(); // button rows and links
    static Color cellHighlightColor(); // selected cell background
    static Color tintColor(); // the bridge tint: the system orange
    static Color accessoryColor(); // slider end glyphs and similar
    static Color accessoryHighlightColor();
    static Color destructiveColor();
    static Color progressBarTintColor(); // the filled part of a progress bar
    static Color progressBarTrackTintColor(); // the rest of its track
    static Color systemOrangeColor();

    // The style-sheet form of a colour: "rgba(255, 149, 0, 1)".
    static std::string cssString(const Color& color);

    // Black bar, no shadow line, the near-opaque black background, orange tint, white title: the one style of
    // the companion app's navigation bars.
    static void styleNavigationBar(NavigationBar& bar);
    // The bar's background: one black pixel at alpha 0.99 (the bar stretches it over its whole size).
    static std::shared_ptr<Image> navigationBarBackgroundImage();
};

}
