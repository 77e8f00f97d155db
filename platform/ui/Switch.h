/*
 * Keeps one boolean and two optional colours for a control whose size is fixed, so layout code can
 * place it but not stretch it.
 */
#pragma once

#include "platform/ui/Control.h"

#include <optional>

namespace vyra {

// An on/off control; a tap toggles it and sends value-changed.
class Switch : public Control {
public:
    static constexpr double kWidth = 51;
    static constexpr double kHeight = 31;

    Switch();
    explicit Switch(const Rect& frame);
    std::string className() const override { return "Switch"; }

    bool isOn() const { return m_on; }
    // Sends no value-changed, and the state changes at once whatever the animated argument says.
    void setOn(bool on, bool animated = false);
    std::optional<Color> onTintColor() const { return m_onTintColor; }
    void setOnTintColor(std::optional<Color> color) { m_onTintColor = color; }
    std::optional<Color> thumbTintColor() const { return m_thumbTintColor; }
    void setThumbTintColor(std::optional<Color> color) { m_thumbTintColor = color; }

    void setFrame(const Rect& frame) override;
    Size sizeThatFits(Size size) const override;
    void tapEndedInside(Point point) override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string screenTextLine() const override;

private:
    bool m_on = false;
    // Empty means the built-in green track; the colour is used only while the switch is on.
    std::optional<Color> m_onTintColor;
    // Empty means a white knob, in both states.
    std::optional<Color> m_thumbTintColor;
};

}
