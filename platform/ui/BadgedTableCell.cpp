/*
 * Shows a row's badge number in a pill inside the cell's content view. didSetUp builds the pill
 * hidden; refreshing from a specifier passes its number to setBadgeNumber, which updates text,
 * visibility and style and requests layout, where the pill is sized and placed. Highlighting
 * restyles the pill without touching its number.
 */
#include "platform/ui/BadgedTableCell.h"

#include "platform/ui/CompanionPalette.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <cmath>

namespace vyra {

namespace {

constexpr double kBubbleHeight = 24;

}

BadgedTableCell::BadgedTableCell(CellType type)
    : ListTableCell(type)
{
}

void BadgedTableCell::didSetUp()
{
    m_badge = std::make_shared<View>();
    m_bubble = std::make_shared<ImageView>();
    m_badgeLabel = std::make_shared<Label>();
    m_badgeLabel->setFont(Font::systemFont(15, Font::Weight::Medium));
    m_badgeLabel->setTextAlignment(TextAlignment::Center);
    m_badge->addSubview(m_bubble);
    m_badge->addSubview(m_badgeLabel);
    m_badge->setHidden(true);
    contentView()->addSubview(m_badge);
}

std::string BadgedTableCell::reuseIdentifierForClassAndType(CellType type) const
{
    return className() + "." + cellTypeName(type);
}

std::shared_ptr<Image> BadgedTableCell::unreadBubbleImage() const
{
    // A red pill, drawn once, stretched to the number's width.
    static const std::shared_ptr<Image> bubble = [] {
        auto context = GraphicsContext::createImageContext({ kBubbleHeight, kBubbleHeight }, false, 2);
        context->setFillColor(CompanionPalette::destructiveColor());
        context->fillEllipseInRect({ { 0, 0 }, { kBubbleHeight, kBubbleHeight } });
        auto image = context->makeImage();
        // The left cap is half the width, 12 of 24, so the round ends keep their shape while the
        // middle stretches.
        return image->stretchableImageWithLeftCapWidthTopCapHeight(kBubbleHeight / 2, 0);
    }();
    return bubble;
}

Color BadgedTableCell::badgeNumberLabelTextColor() const
{
    return Color::whiteColor();
}

void BadgedTableCell::setBadgeNumber(int64_t number)
{
    // The views used below are made in didSetUp, so setup must have happened by this point.
    ensureSetUp();
    // Negative numbers count as 0, which clears the text and hides the pill.
    m_badgeNumber = std::max<int64_t>(0, number);
    m_badgeLabel->setText(m_badgeNumber ? std::to_string(m_badgeNumber) : std::string());
    m_badge->setHidden(m_badgeNumber == 0);
    m_badge->setAccessibilityLabel(m_badgeLabel->text());
    applyBadgeStyle();
    setNeedsLayout();
}

Size BadgedTableCell::badgeSize() const
{
    if (!m_badgeNumber || !m_badgeLabel)
        return { 0, 0 };
    double text = m_badgeLabel->font().measure(m_badgeLabel->text()).width;
    double padding = badgePadding();
    // With the default padding of 10, text 8.4 wide needs 28.4 and gets 29; text 3 wide needs 23
    // and is raised to 24, which makes a circle.
    return { std::max(kBubbleHeight, std::ceil(text + 2 * padding)), kBubbleHeight };
}

void BadgedTableCell::applyBadgeStyle()
{
    // Highlighting can arrive before the views exist; there is nothing to style then.
    if (!m_badge)
        return;
    bool highlighted = isHighlighted() || isSelected();
    auto image = highlighted && unreadBubbleHighlightedImage() ? unreadBubbleHighlightedImage() : unreadBubbleImage();
    m_bubble->setImage(image);
    m_badgeLabel->setTextColor(highlighted ? badgeNumberLabelHighlightedTextColor() : badgeNumberLabelTextColor());
}

void BadgedTableCell::refreshCellContentsWithSpecifier(const SpecifierPtr& specifier, const Value& value)
{
    ListTableCell::refreshCellContentsWithSpecifier(specifier, value);
    // A null specifier resets the number to 0, so a cell given new contents does not keep an
    // earlier badge.
    setBadgeNumber(specifier ? specifier->badgeNumber() : 0);
}

void BadgedTableCell::setHighlighted(bool highlighted, bool animated)
{
    ListTableCell::setHighlighted(highlighted, animated);
    // Must follow the base call, because the style is chosen from the cell's highlighted and
    // selected state.
    applyBadgeStyle();
}

void BadgedTableCell::layoutSubviews()
{
    // The base class lays out first, since the detail label's frame is read below.
    ListTableCell::layoutSubviews();
    if (!m_badge)
        return;
    Size size = badgeSize();
    Rect bounds = contentView()->bounds();
    double x = bounds.size.width - size.width - 8;
    // Keep clear of a value text on the right.
    if (auto detail = detailTextLabelIfCreated(); detail && !detail->text().empty()) {
        // With a content width of 320 and a pill 29 wide, x starts at 283; a detail label
        // beginning at 250 moves it to 213, leaving a gap of 8.
        x = std::min(x, detail->frame().origin.x - size.width - 8);
    }
    m_badge->setFrame({ { x, (bounds.size.height - size.height) / 2 }, size });
    m_bubble->setFrame({ { 0, 0 }, size });
    m_badgeLabel->setFrame({ { 0, 0 }, size });
}

}
