#pragma once

#include "platform/ui/Font.h"

namespace vyra {

// The rings kit's type: a condensed display face for the big numbers, a medium face for small print.
class ActivityFonts {
public:
    static Font displayFont(double pointSize) { return Font::named("DejaVu Sans Condensed", pointSize); }
    static Font lightDisplayFont(double pointSize)
    {
        return Font::named("DejaVu Sans Condensed", pointSize, Font::Weight::Light);
    }
    static Font boldDisplayFont(double pointSize)
    {
        return Font::named("DejaVu Sans Condensed", pointSize, Font::Weight::Bold);
    }
    static Font mediumFont(double pointSize) { return Font::named("DejaVu Sans", pointSize, Font::Weight::Medium); }
};

}
