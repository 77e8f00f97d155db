/*
 * Turns font descriptions into cairo scaled fonts and keeps them with their metrics and character
 * widths. A request first chooses a font file, then finds or builds the entry for that file, size
 * and slant, and measures each character once per entry. All of this lives in one shared cache
 * behind one mutex: the FontCache functions take the lock, and the code beneath them expects it to
 * be held. Nothing is ever evicted, so references and font pointers from the cache stay valid. The
 * UTF-8 helpers touch no shared state and need no lock.
 */
#include "platform/ui/FontCache.h"

#include "platform/foundation/CodecSupport.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace vyra {

namespace {

constexpr const char* kFontDirectory = "/usr/share/fonts/truetype/dejavu/";
constexpr double kSyntheticSlant = -0.2; // x shear of an italic drawn from an upright file

// The cairo face draws from the FreeType face, which must outlive it; the cache releases neither.
// ftFace stays null when the file could not be opened.
struct FileFace {
    FT_Face ftFace = nullptr;
    cairo_font_face_t* face = nullptr;
};

struct ScaledEntry {
    cairo_scaled_font_t* font = nullptr;
    FontCache::Metrics metrics;
    std::unordered_map<char32_t, double> advances;
};

struct Chosen {
    std::string path;
    bool syntheticSlant = false;
};

class Cache {
public:
    static Cache& shared()
    {
        // Never destroyed: fonts may be measured from threads that outlive static destruction order.
        static Cache* cache = new Cache;
        return *cache;
    }

    // Not recursive: code that holds it must not call a public FontCache function.
    std::mutex mutex;

    // Semibold shares the bold file and Medium the regular one. A bold italic "DejaVu Serif" asks
    // for DejaVuSerif-BoldItalic.ttf, then for DejaVuSerif-Bold.ttf with a drawn slant, and at
    // last for DejaVuSans.ttf, which is not checked for existence.
    Chosen choose(const Font& font)
    {
        bool bold = font.weight() == Font::Weight::Bold || font.weight() == Font::Weight::Semibold;
        std::string base = "DejaVuSans";
        bool serif = false;
        const std::string& family = font.family();
        if (family == "DejaVu Sans Mono")
            base = "DejaVuSansMono";
        else if (family == "DejaVu Serif") {
            base = "DejaVuSerif";
            serif = true;
        } else if (family == "DejaVu Sans Condensed")
            base = "DejaVuSansCondensed";
        else if (family == "DejaVu Serif Condensed") {
            base = "DejaVuSerifCondensed";
            serif = true;
        }
        std::string style;
        // The light face exists upright in the sans family only.
        if (font.weight() == Font::Weight::Light && !font.italic() && base == "DejaVuSans"
            && std::filesystem::exists(kFontDirectory + base + "-ExtraLight.ttf"))
            return { kFontDirectory + base + "-ExtraLight.ttf", false };
        if (bold && font.italic())
            style = serif ? "-BoldItalic" : "-BoldOblique";
        else if (bold)
            style = "-Bold";
        else if (font.italic())
            style = serif ? "-Italic" : "-Oblique";
        std::string path = kFontDirectory + base + style + ".ttf";
        if (std::filesystem::exists(path))
            return { path, false };
        // Slanted files come from an optional package: slant the upright one.
        std::string upright = kFontDirectory + base + (bold ? "-Bold" : "") + ".ttf";
        if (std::filesystem::exists(upright))
            return { upright, font.italic() };
        return { std::string(kFontDirectory) + "DejaVuSans.ttf", font.italic() };
    }

    cairo_font_face_t* face(const std::string& path)
    {
        auto it = m_faces.find(path);
        if (it != m_faces.end())
            return it->second.face;
        if (!m_library)
            FT_Init_FreeType(&m_library);
        FileFace entry;
        if (m_library && FT_New_Face(m_library, path.c_str(), 0, &entry.ftFace) == 0)
            entry.face = cairo_ft_font_face_create_for_ft_face(entry.ftFace, 0);
        else
            entry.face = cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        m_faces[path] = entry;
        return entry.face;
    }

    ScaledEntry& entry(const Font& font)
    {
        Chosen chosen = choose(font);
        // The key holds the file, not the weight, so Bold and Semibold of one family and size
        // share an entry.
        auto key = std::make_tuple(chosen.path, font.pointSize(), chosen.syntheticSlant);
        auto it = m_scaled.find(key);
        if (it != m_scaled.end())
            return it->second;

        cairo_matrix_t fontMatrix;
        // A size of zero or less is built at 1, as a zero scale would give cairo a matrix it
        // cannot invert.
        double size = font.pointSize() > 0 ? font.pointSize() : 1;
        cairo_matrix_init_scale(&fontMatrix, size, size);
        if (chosen.syntheticSlant) {
            cairo_matrix_t shear;
            // Cairo's y grows downward, so points above the baseline have negative y and move
            // right: y -10 shifts x by 2.
            cairo_matrix_init(&shear, 1, 0, kSyntheticSlant, 1, 0, 0);
            cairo_matrix_multiply(&fontMatrix, &shear, &fontMatrix);
        }
        cairo_matrix_t ctm;
        cairo_matrix_init_identity(&ctm);
        cairo_font_options_t* options = cairo_font_options_create();
        // Without hinting, widths are not rounded to whole pixels, so text measures in proportion
        // to its size.
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        ScaledEntry entry;
        entry.font = cairo_scaled_font_create(face(chosen.path), &fontMatrix, &ctm, options);
        cairo_font_options_destroy(options);

        cairo_font_extents_t extents;
        cairo_scaled_font_extents(entry.font, &extents);
        entry.metrics.ascent = extents.ascent;
        entry.metrics.descent = extents.descent;
        entry.metrics.lineHeight = extents.height;
        cairo_text_extents_t glyph;
        cairo_scaled_font_text_extents(entry.font, "H", &glyph);
        // The bearing runs from the baseline to the glyph's top and is negative above it, so the
        // sign is turned to give a height.
        entry.metrics.capHeight = -glyph.y_bearing;
        cairo_scaled_font_text_extents(entry.font, "x", &glyph);
        entry.metrics.xHeight = -glyph.y_bearing;
        // A map's nodes do not move when others are added, so the returned reference survives
        // later insertions.
        return m_scaled.emplace(key, std::move(entry)).first->second;
    }

private:
    FT_Library m_library = nullptr;
    std::map<std::string, FileFace> m_faces;
    std::map<std::tuple<std::string, double, bool>, ScaledEntry> m_scaled;
};

// Tabs are as wide as a space, and other control characters, line breaks included, take no room.
// That also keeps a zero character from reaching cairo as an empty string.
double advanceLocked(ScaledEntry& entry, char32_t c)
{
    if (c == '\t')
        c = ' ';
    if (c < 0x20 || c == 0x7F)
        return 0;
    auto it = entry.advances.find(c);
    if (it != entry.advances.end())
        return it->second;
    std::string utf8;
    CodecSupport::appendUtf8(utf8, c);
    cairo_text_extents_t extents;
    cairo_scaled_font_text_extents(entry.font, utf8.c_str(), &extents);
    entry.advances[c] = extents.x_advance;
    return extents.x_advance;
}

}

// The index must lie inside the text. The bytes E2 82 AC have length 3: the mask leaves 2, and the
// two following bytes bring it to 130 and then 8364, the euro sign. A malformed byte becomes
// U+FFFD and moves the index by one, so a loop over the text always ends.
char32_t decodeUtf8(std::string_view text, size_t& index)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(index);
    size_t length = utf8CharLength(text, index);
    if (length == 1) {
        ++index;
        return b0 < 0x80 ? b0 : 0xFFFD;
    }
    char32_t c = b0 & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k)
        c = (c << 6) | (byte(index + k) & 0x3F);
    index += length;
    return c;
}

// Answers 0 at the end of the text, and 1 for a stray, cut-off or wrongly continued sequence, so
// that a caller steps over just the bad byte.
size_t utf8CharLength(std::string_view text, size_t index)
{
    if (index >= text.size())
        return 0;
    unsigned char b0 = static_cast<unsigned char>(text[index]);
    size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 1;
    if (index + length > text.size())
        return 1;
    for (size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[index + k]) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

FontCache::Metrics FontCache::metrics(const Font& font)
{
    auto& cache = Cache::shared();
    std::lock_guard lock(cache.mutex);
    return cache.entry(font).metrics;
}

double FontCache::advance(const Font& font, char32_t character)
{
    auto& cache = Cache::shared();
    std::lock_guard lock(cache.mutex);
    return advanceLocked(cache.entry(font), character);
}

double FontCache::advance(const Font& font, std::string_view utf8)
{
    auto& cache = Cache::shared();
    std::lock_guard lock(cache.mutex);
    ScaledEntry& entry = cache.entry(font);
    double width = 0;
    // Adds up single character widths, so kerning between neighbours plays no part.
    for (size_t i = 0; i < utf8.size();)
        width += advanceLocked(entry, decodeUtf8(utf8, i));
    return width;
}

_cairo_scaled_font* FontCache::scaledFont(const Font& font)
{
    auto& cache = Cache::shared();
    std::lock_guard lock(cache.mutex);
    // The cache keeps ownership, so a caller must not destroy the font.
    return cache.entry(font).font;
}

std::string FontCache::fontFile(const Font& font)
{
    auto& cache = Cache::shared();
    std::lock_guard lock(cache.mutex);
    // Chooses the path without opening the file or making an entry.
    return cache.choose(font).path;
}

}
