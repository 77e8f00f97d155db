#pragma once

#include "platform/ui/View.h"

namespace vyra {

enum class BlurEffectStyle { ExtraLight, Light, Dark };

// A view that blurs what lies behind it and tints it (a light blur: mostly white), so what it covers can no
// longer be read, as over an app's window while it is in the background. Subviews draw sharp on top.
//
//   auto cover = std::make_shared<VisualEffectView>(BlurEffectStyle::Light, window->bounds());
//   window->addSubview(cover);
class VisualEffectView : public View {
public:
    // The blur's radius in points (three box passes of this size approach a Gaussian).
    static constexpr double kBlurRadius = 12;

    explicit VisualEffectView(BlurEffectStyle style, const Rect& frame = {});
    std::string className() const override { return "VisualEffectView"; }

    BlurEffectStyle style() const { return m_style; }
    // The tint laid over the blurred backdrop.
    Color tintColor() const;

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string screenTextLine() const override;

private:
    BlurEffectStyle m_style;
};

}
