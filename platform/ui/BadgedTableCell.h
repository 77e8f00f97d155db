#pragma once

#include "platform/ui/ListTableCell.h"

namespace vyra {

class Image;
class ImageView;
class Label;

// A list cell with an unread-count bubble: the number of its row's badge property on a stretchable bubble
// image, right-aligned before the accessory. Subclasses restyle it through the hooks.
class BadgedTableCell : public ListTableCell {
public:
    explicit BadgedTableCell(CellType type = CellType::Link);
    std::string className() const override { return "BadgedTableCell"; }

    virtual std::string reuseIdentifierForClassAndType(CellType type) const;
    virtual double badgePadding() const { return 10; }
    virtual std::shared_ptr<Image> unreadBubbleImage() const;
    // Null: the normal image is used when highlighted.
    virtual std::shared_ptr<Image> unreadBubbleHighlightedImage() const { return nullptr; }
    virtual Color badgeNumberLabelTextColor() const;
    virtual Color badgeNumberLabelHighlightedTextColor() const { return badgeNumberLabelTextColor(); }

    int64_t badgeNumber() const { return m_badgeNumber; }
    void setBadgeNumber(int64_t number);
    // The bubble: hidden without a badge.
    std::shared_ptr<View> badgeView() const { return m_badge; }
    std::shared_ptr<Label> badgeLabel() const { return m_badgeLabel; }
    // Width of the bubble for the current number: the text plus padding on both sides, never narrower than tall.
    Size badgeSize() const;

    void refreshCellContentsWithSpecifier(const SpecifierPtr& specifier, const Value& value) override;
    void setHighlighted(bool highlighted, bool animated) override;
    void layoutSubviews() override;

protected:
    void didSetUp() override;

private:
    void applyBadgeStyle();

    int64_t m_badgeNumber = 0;
    std::shared_ptr<View> m_badge;
    std::shared_ptr<ImageView> m_bubble;
    std::shared_ptr<Label> m_badgeLabel;
};

}
