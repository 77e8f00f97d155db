/*
 * Sets the look of the badge through overrides that the base cell can query: padding, images,
 * digit colours and reuse identifier.
 */
#pragma once

#include "platform/ui/BadgedTableCell.h"

// The unread-count bubble of the settings host's link rows: the "UnreadBubble" image with black digits.
class BRVBadgedTableCell : public vyra::BadgedTableCell {
public:
    explicit BRVBadgedTableCell(vyra::CellType type = vyra::CellType::Link);
    std::string className() const override { return "BRVBadgedTableCell"; }

    std::string reuseIdentifierForClassAndType(vyra::CellType type) const override;
    // Also the source of the bubble's left cap, so a change here moves the stretch point of the
    // image.
    double badgePadding() const override { return 13.5; }
    std::shared_ptr<vyra::Image> unreadBubbleImage() const override;
    std::shared_ptr<vyra::Image> unreadBubbleHighlightedImage() const override { return nullptr; }
    vyra::Color badgeNumberLabelTextColor() const override { return vyra::Color::black(); }
    // Calls the virtual getter, so a subclass that changes the normal colour changes the
    // highlighted one too.
    vyra::Color badgeNumberLabelHighlightedTextColor() const override { return badgeNumberLabelTextColor(); }
};
