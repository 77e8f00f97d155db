#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/wallet/WalletPassDisplayProfile.h"

#include <memory>
#include <optional>

class VZWPassColorProfile;
using VZWPassColorProfilePtr = std::shared_ptr<VZWPassColorProfile>;

// The colours a small rendering of a wallet pass needs, derived from the pass's own: readable label and
// highlight colours, darkening and lightening alphas for overlays, and a profile for text over the strip image.
class VZWPassColorProfile : public vyra::Object {
public:
    struct TextAttributes {
        vyra::Color foregroundColor;
        vyra::Font font;
    };

    static VZWPassColorProfilePtr vzwProfileForDisplayProfile(const vyra::WalletPassDisplayProfile& profile);
    static VZWPassColorProfilePtr vzwProfileForPassDescription(const vyra::WalletPassDescription& description);
    VZWPassColorProfile(vyra::Color background, vyra::Color foreground, std::optional<vyra::Color> label);
    std::string className() const override { return "VZWPassColorProfile"; }

    vyra::Color backgroundColor() const { return m_backgroundColor; }
    vyra::Color foregroundColor() const { return m_foregroundColor; }
    vyra::Color labelColor() const { return m_labelColor; }
    vyra::Color highlightColor() const { return m_highlightColor; }
    bool isLight() const { return m_backgroundLightness > kLightThreshold; }
    double overlayDarkeningAlpha() const { return m_overlayDarkeningAlpha; }
    double regularDarkeningAlpha() const { return m_regularDarkeningAlpha; }
    double overlayLighteningAlpha() const { return m_overlayLighteningAlpha; }
    double regularLighteningAlpha() const { return m_regularLighteningAlpha; }
    double backgroundLightness() const { return m_backgroundLightness; }
    const VZWPassColorProfilePtr& stripProfile() const { return m_stripProfile; }

    vyra::Color labelColorOverStrip(bool overStrip) const;
    vyra::Color foregroundColorOverStrip(bool overStrip) const;
    TextAttributes labelAttributesForFont(const vyra::Font& font) const { return { m_labelColor, font }; }
    TextAttributes foregroundAttributesForFont(const vyra::Font& font) const { return { m_foregroundColor, font }; }
    vyra::ImagePtr labelImageForGlyph(const vyra::ImagePtr& glyph) const { return imageForGlyph(glyph, m_labelColor); }
    vyra::ImagePtr foregroundImageForGlyph(const vyra::ImagePtr& glyph) const
    {
        return imageForGlyph(glyph, m_foregroundColor);
    }

    static vyra::ImagePtr imageForGlyph(const vyra::ImagePtr& glyph, vyra::Color color);
    // 0 small, 1 medium, 2 large.
    static int sizeForFont(const vyra::Font& font);
    static int sizeForGlyph(const vyra::ImagePtr& glyph);

    static constexpr double kLightThreshold = 0.22;

private:
    void calculateColors(vyra::Color background, vyra::Color foreground, std::optional<vyra::Color> label);

    double m_backgroundLightness = 0;
    double m_foregroundLightness = 0;
    double m_labelLightness = 0;
    VZWPassColorProfilePtr m_stripProfile;
    vyra::Color m_backgroundColor;
    vyra::Color m_foregroundColor;
    vyra::Color m_labelColor;
    vyra::Color m_highlightColor;
    double m_overlayDarkeningAlpha = 0;
    double m_regularDarkeningAlpha = 0;
    double m_overlayLighteningAlpha = 0;
    double m_regularLighteningAlpha = 0;
};

// A toolkit colour of a wallet colour (none for none).
std::optional<vyra::Color> colorWithZWColor(const std::optional<vyra::WalletColor>& color);
// The device-grey lightness of a colour, 0...1.
double VZWColorLightness(vyra::Color color);
// The colour blended with black (darken) or white through the darken or overlay mode at `blendAlpha`, then
// covered with the same base at `overlayAlpha`; the stored premultiplied bytes taken as they are.
vyra::Color VZWBlendColor(vyra::Color color, bool darken, double blendAlpha, double overlayAlpha);
