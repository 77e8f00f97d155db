#pragma once

#include "platform/ui/Font.h"

#include <string_view>

struct _cairo_scaled_font;

namespace vyra {

// The font files behind Font values and their cairo scaled fonts, loaded once per process. Metrics come from
// unhinted outlines, so they do not depend on any display or resolution. Thread-safe.
class FontCache {
public:
    struct Metrics {
        double ascent = 0;
        double descent = 0; // positive
        double lineHeight = 0;
        double capHeight = 0;
        double xHeight = 0;
    };

    static Metrics metrics(const Font& font);
    // Advance width of one character (tab as a space, control characters as nothing).
    static double advance(const Font& font, char32_t character);
    static double advance(const Font& font, std::string_view utf8);
    // The scaled font at the font's size (unit CTM); owned by the cache.
    static _cairo_scaled_font* scaledFont(const Font& font);
    // The file a font is drawn from (for diagnostics and tests).
    static std::string fontFile(const Font& font);
};

// Decodes the UTF-8 character at `index` and moves `index` past it; a malformed byte reads as U+FFFD.
char32_t decodeUtf8(std::string_view text, size_t& index);
// Byte length of the character starting at `index`.
size_t utf8CharLength(std::string_view text, size_t index);

}
