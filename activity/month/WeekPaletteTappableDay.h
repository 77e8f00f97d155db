#pragma once

#include "activity/month/ActivityTappableDay.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextLayer.h"

// A weekday letter of the week palette's header: its own colour, white over a shown disc, the move colour
// when highlighted. The letter is a text layer over the disc, so a circled day still shows its letter.
class WeekPaletteTappableDay : public ActivityTappableDay {
public:
    WeekPaletteTappableDay();
    std::string className() const override { return "WeekPaletteTappableDay"; }
    void setText(std::string text);
    const std::string& text() const { return m_label->string(); }
    void setFontTextColor(const vyra::Font& font, vyra::Color color);
    void setTextColorHighlighted(bool highlighted);
    void setCircleHiddenUpdateCircleColor(bool hidden, bool today) override;
    vyra::Color textColor() const { return m_shownColor; }
    const vyra::TextLayerPtr& label() const { return m_label; }
    void layoutSublayers() override;
    void buildSublayers() override;

private:
    void showColor(vyra::Color color);

    vyra::TextLayerPtr m_label = vyra::TextLayer::create();
    vyra::Font m_dayFont;
    vyra::Color m_dayTextColor = vyra::Color::whiteColor();
    vyra::Color m_shownColor = vyra::Color::whiteColor();
};
