#pragma once

#include "platform/ui/Geometry.h"

#include <string>
#include <string_view>

namespace vyra {

// A font with real metrics (DejaVu families on this machine). Value type; cheap to copy.
class Font {
public:
    enum class Weight { Light, Regular, Medium, Semibold, Bold };

    Font();
    static Font systemFont(double pointSize, Weight weight = Weight::Regular);
    static Font boldSystemFont(double pointSize) { return systemFont(pointSize, Weight::Bold); }
    static Font italicSystemFont(double pointSize);
    static Font monospacedFont(double pointSize, Weight weight = Weight::Regular);
    // A named family ("DejaVu Sans", "DejaVu Serif", ...); unknown names fall back to the system family.
    static Font named(std::string family, double pointSize, Weight weight = Weight::Regular, bool italic = false);

    const std::string& family() const { return m_family; }
    double pointSize() const { return m_pointSize; }
    Weight weight() const { return m_weight; }
    bool italic() const { return m_italic; }
    Font withSize(double pointSize) const;
    // Digits of their own widths instead of one common width (a font feature; DejaVu's digits share one width,
    // so the metrics stay as they are).
    bool proportionalNumbers() const { return m_proportionalNumbers; }
    Font withProportionalNumbers(bool proportional = true) const
    {
        Font font = *this;
        font.m_proportionalNumbers = proportional;
        return font;
    }

    // Metrics in points.
    double ascender() const;
    double descender() const; // negative, below the baseline
    double lineHeight() const;
    double capHeight() const;
    double xHeight() const;

    // Advance width and line height of one line of text (no wrapping).
    Size measure(std::string_view utf8) const;

    friend bool operator==(const Font&, const Font&) = default;

private:
    std::string m_family;
    double m_pointSize = 17;
    Weight m_weight = Weight::Regular;
    bool m_italic = false;
    bool m_proportionalNumbers = false;
};

}
