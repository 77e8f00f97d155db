/*
 * Declares a spinner view whose animating flag and hidesWhenStopped setting together decide
 * whether it is shown when started, stopped or reconfigured.
 */
#pragma once

#include "platform/ui/View.h"

#include <optional>

namespace vyra {

enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

// A spinner: shown while animating; hidden when stopped if hidesWhenStopped.
class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
    std::string className() const override { return "ActivityIndicatorView"; }

    ActivityIndicatorViewStyle style() const { return m_style; }
    // Affects the default colour and what sizeThatFits() reports; the frame keeps the size chosen
    // at construction.
    void setStyle(ActivityIndicatorViewStyle style) { m_style = style; }
    std::optional<Color> color() const { return m_color; }
    void setColor(std::optional<Color> color) { m_color = color; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool value);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }

    // Ignores the proposed size: 37 by 37 for WhiteLarge, 20 by 20 for the others.
    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string screenTextLine() const override;

private:
    ActivityIndicatorViewStyle m_style;
    // Empty means the style decides: gray for Gray, white for the other two.
    std::optional<Color> m_color;
    bool m_hidesWhenStopped = true;
    bool m_animating = false;
};

}
