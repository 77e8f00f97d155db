#pragma once

#include "activity/month/ActivityTappableDay.h"
#include "platform/ui/Font.h"

// A weekday letter of the week palette's header: its own colour, white over a shown disc, the move colour
// when highlighted.
class WeekPaletteTappableDay : public ActivityTappableDay {
public:
    WeekPaletteTappableDay();
    std::string className() const override { return "WeekPaletteTappableDay"; }
    void setText(std::string text) { m_text = std::move(text); }
    const std::string& text() const { return m_text; }
    void setFontTextColor(const vyra::Font& font, vyra::Color color);
    void setTextColorHighlighted(bool highlighted);
    void setCircleHiddenUpdateCircleColor(bool hidden, bool today) override;
    vyra::Color textColor() const { return m_shownColor; }
    void layoutSublayers() override;
    void drawInContext(vyra::GraphicsContext& context) override;

private:
    std::string m_text;
    vyra::Font m_dayFont;
    vyra::Color m_dayTextColor = vyra::Color::whiteColor();
    vyra::Color m_shownColor = vyra::Color::whiteColor();
    vyra::Rect m_textFrame;
};
