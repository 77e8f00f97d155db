#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ParagraphStyle.h"

#include <memory>
#include <optional>
#include <string>

namespace vyra {
class Label;
class NavigationBar;
}

// Colours, fonts and images of the companion app's look.
vyra::Color BRVTranslucentFillColor();
vyra::Color BRVTranslucentFillHighlightedColor();
vyra::Color BRVButtonTintColor();
vyra::Color BRVAppTintColor();

vyra::Font BRVAlternateMediumFont(double size);
vyra::Font BRVAlternateRegularFont(double size);
vyra::Font BRVSetupTitleFont();

// How the app's pages make their labels: on a clear background, in the font, colour and alignment given, with
// `lines` lines (0 wraps as many as needed), shrinking to fit the width when asked.
struct BRVLabelStyle {
    vyra::Font font;
    vyra::Color color = vyra::Color::whiteColor();
    vyra::TextAlignment alignment = vyra::TextAlignment::Center;
    int lines = 0;
    bool adjustsFontSizeToFitWidth = false;
};
std::shared_ptr<vyra::Label> BRVMakeLabel(const BRVLabelStyle& style, std::optional<std::string> text = {});

vyra::ImagePtr BRVRoundedFillImage(vyra::Color color);
vyra::ImagePtr BRVPillImage(const std::optional<std::string>& title, bool highlighted);
vyra::ImagePtr BRVPillImageWithMinimumSize(
    const std::optional<std::string>& title, bool highlighted, double minimumWidth, double minimumHeight);
vyra::Size BRVPillSizeForTitle(const std::optional<std::string>& title);

vyra::ImagePtr BRVPixelImageWithColor(vyra::Color color);
vyra::ImagePtr BRVClearPixelImage();
vyra::ImagePtr BRVNavigationBarBackgroundImage();
vyra::ImagePtr BRVForegroundPixelImage();
vyra::ImagePtr BRVSeparatorPixelImage();

void BRVStyleNavigationBar(vyra::NavigationBar& bar);
