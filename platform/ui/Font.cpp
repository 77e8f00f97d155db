/*
 * Describes a font by family, size, weight and slant, and leaves all measuring to FontCache. The
 * factory functions for system, italic and monospaced fonts go through named, which turns style
 * words into attributes and swaps unknown families for the system one.
 */
#include "platform/ui/Font.h"

#include "platform/ui/FontCache.h"

#include <array>

namespace vyra {

namespace {

constexpr const char* kSystemFamily = "DejaVu Sans";
// Names match exactly. FontCache picks files by these same strings, so a family added here needs a
// case there too.
constexpr std::array kKnownFamilies { "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "DejaVu Sans Condensed",
    "DejaVu Serif Condensed" };

}

Font::Font()
    : m_family(kSystemFamily)
{
}

Font Font::systemFont(double pointSize, Weight weight)
{
    return named(kSystemFamily, pointSize, weight);
}

Font Font::italicSystemFont(double pointSize)
{
    return named(kSystemFamily, pointSize, Weight::Regular, true);
}

Font Font::monospacedFont(double pointSize, Weight weight)
{
    return named("DejaVu Sans Mono", pointSize, weight);
}

Font Font::named(std::string family, double pointSize, Weight weight, bool italic)
{
    // Style words in a face name ("DejaVu Sans Bold Oblique") select weight and slant.
    auto strip = [&](std::string_view word) {
        std::string suffix = " " + std::string(word);
        if (family.size() > suffix.size() && family.ends_with(suffix)) {
            family.resize(family.size() - suffix.size());
            return true;
        }
        return false;
    };
    // Repeats because the words may come in any order: "DejaVu Sans Oblique Bold" loses Bold in
    // the first pass and Oblique in the second. Words found here override the weight and italic
    // arguments.
    for (bool changed = true; changed;) {
        changed = false;
        if (strip("Oblique") || strip("Italic")) {
            italic = true;
            changed = true;
        }
        if (strip("Bold")) {
            weight = Weight::Bold;
            changed = true;
        }
        if (strip("Book"))
            changed = true;
    }
    bool known = false;
    for (auto* k : kKnownFamilies)
        known = known || family == k;
    Font font;
    // Only the family falls back; weight and slant read from an unknown name still apply.
    font.m_family = known ? family : kSystemFamily;
    font.m_pointSize = pointSize;
    font.m_weight = weight;
    font.m_italic = italic;
    return font;
}

Font Font::withSize(double pointSize) const
{
    Font font = *this;
    font.m_pointSize = pointSize;
    return font;
}

double Font::ascender() const
{
    return FontCache::metrics(*this).ascent;
}

double Font::descender() const
{
    // The cache holds the descent as a positive distance, hence the sign change.
    return -FontCache::metrics(*this).descent;
}

double Font::lineHeight() const
{
    return FontCache::metrics(*this).lineHeight;
}

double Font::capHeight() const
{
    return FontCache::metrics(*this).capHeight;
}

double Font::xHeight() const
{
    return FontCache::metrics(*this).xHeight;
}

Size Font::measure(std::string_view utf8) const
{
    return { FontCache::advance(*this, utf8), lineHeight() };
}

}
