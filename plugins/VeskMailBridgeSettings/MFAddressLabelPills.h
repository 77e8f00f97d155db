#pragma once

#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/Color.h"
#include "platform/ui/ContentSizeCategory.h"
#include "platform/ui/Image.h"

#include <memory>
#include <optional>

// The "to" and "cc" pills of the mail app: the label of an address type in white on a pill of the text size's
// pill image, filled with a background colour. Types: 1 from, 2 to, 3 cc; any other type has no pill.
// A missing category means the application's preferred one. Main thread.
vyra::ImagePtr MFImageForAddressLabelTypeCustomBundleAndBackground(int type,
    std::optional<vyra::ContentSizeCategory> category, double width,
    const std::shared_ptr<vyra::ResourceBundle>& bundle, vyra::Color background);
vyra::ImagePtr MFImageForAddressLabelType(int type, std::optional<vyra::ContentSizeCategory> category, double width);
// The width a pill needs for its full label, or its short label when the full one does not fit `maxWidth`.
double MFDefaultWidthForAddressLabelTypeCustomBundle(int type, std::optional<vyra::ContentSizeCategory> category,
    double maxWidth, const std::shared_ptr<vyra::ResourceBundle>& bundle);
double MFDefaultWidthForAddressLabelType(int type, std::optional<vyra::ContentSizeCategory> category, double maxWidth);

// The label a pill of that width shows: the full text, or the short one when the full text overflows.
std::string MFAddressLabelTextForWidth(
    int type, vyra::ContentSizeCategory category, double maxWidth, const std::shared_ptr<vyra::ResourceBundle>& bundle);
// The "to" pill above the "cc" pill, 2 points apart, as wide as the wider: the icon of "to or cc". Made once.
vyra::ImagePtr MFIncludesMeIconImage();
