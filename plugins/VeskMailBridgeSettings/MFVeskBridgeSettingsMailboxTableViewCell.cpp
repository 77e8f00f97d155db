/*
 * Builds and lays out a mailbox row: a checkmark at the left, an indented icon and title, and a
 * subtitle at the right. The setters put content into the inherited image view and labels, and
 * layoutSubviews() measures that content to place it. The level is the one input kept in a member
 * for layout, so changing it requests a new pass.
 */
#include "MFVeskBridgeSettingsMailboxTableViewCell.h"

#include "MFMailHelpers.h"
#include "MFMailImages.h"
#include "MFSoftLinking.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <cmath>

// The checkmark view is created here, once, because layoutSubviews() and setDisplayCheckmark() use
// it without a null check. It starts hidden to agree with the flag's initial false.
MFVeskBridgeSettingsMailboxTableViewCell::MFVeskBridgeSettingsMailboxTableViewCell(std::string reuseIdentifier)
    : TableViewCell(vyra::TableViewCellStyle::Value1, std::move(reuseIdentifier))
{
    setLevel(0);
    m_checkmarkImageView = std::make_shared<vyra::ImageView>();
    m_checkmarkImageView->setImage(MFMailImages::checkmark(MFSoftLinking::companionTintColor()));
    m_checkmarkImageView->setHidden(true);
    contentView()->addSubview(m_checkmarkImageView);
}

void MFVeskBridgeSettingsMailboxTableViewCell::layoutSubviews()
{
    // The base class lays out first; the frames set below must come after it to replace its own.
    TableViewCell::layoutSubviews();
    double scale = vyra::Screen::mainScreen().scale();
    // Rounds to whole device pixels to keep edges sharp. At scale 3, 15.5 becomes 46.5 pixels,
    // rounds to 47 and returns as about 15.67.
    auto pixel = [scale](double value) { return std::round(value * scale) / scale; };
    vyra::Rect content = contentView()->bounds();
    double height = content.height();
    m_checkmarkImageView->setFrame({ { 15, pixel((height - 14) / 2) }, { 14, 14 } });
    // The icon centred on the level's image centre, the title at the level's text left: rows of one level line
    // up whatever their icons' widths.
    if (auto image = imageView()->image()) {
        vyra::Size size = image->size();
        // The offsets put the icon's centre 19 points right of the helper's value, give or take
        // rounding. For a value of 30 and a 20-point icon, x is 10 + 29 = 39 and the centre 49.
        double x = std::round(MailTableCellImageCenterForLevel(m_level) - 10 - size.width / 2) + 29;
        imageView()->setFrame({ { pixel(x), pixel((height - size.height) / 2) }, size });
    }
    vyra::Size subtitleSize = detailTextLabel()->sizeThatFits({});
    // Measured from the cell's right edge, then shifted into content view coordinates, so the
    // subtitle ends 35 points from that edge even if the content view is narrower. In a 320-point
    // cell with a content origin of 0, a 60-point subtitle starts at 225.
    double subtitleX = pixel(bounds().width() - 35 - subtitleSize.width - contentView()->frame().x());
    detailTextLabel()->setFrame({ { subtitleX, 0 }, { subtitleSize.width, height } });
    double titleX = pixel(MailTableCellTextLeftForLevel(m_level) + 16);
    // The title stops 5 points before a subtitle, at 220 in that example, or 15 points before the
    // content's edge when there is none.
    double titleEnd = subtitleSize.width > 0 ? subtitleX - 5 : content.width() - 15;
    vyra::Size titleSize = textLabel()->sizeThatFits({});
    // The outer max keeps the width from going negative when a deep level or long subtitle leaves
    // the title no room.
    textLabel()->setFrame({ { titleX, 0 }, { std::max(0.0, std::min(titleSize.width, titleEnd - titleX)), height } });
}

void MFVeskBridgeSettingsMailboxTableViewCell::setIcon(vyra::ImagePtr icon)
{
    imageView()->setImage(std::move(icon));
}

void MFVeskBridgeSettingsMailboxTableViewCell::setTitle(const std::string& title)
{
    textLabel()->setText(title);
    textLabel()->setTextColor(vyra::CompanionPalette::textColor());
}

void MFVeskBridgeSettingsMailboxTableViewCell::setSubtitle(const std::string& subtitle)
{
    detailTextLabel()->setText(subtitle);
    detailTextLabel()->setTextColor(vyra::CompanionPalette::detailTextColor());
}

std::string MFVeskBridgeSettingsMailboxTableViewCell::title()
{
    return textLabel()->text();
}

std::string MFVeskBridgeSettingsMailboxTableViewCell::subtitle()
{
    return detailTextLabel()->text();
}

void MFVeskBridgeSettingsMailboxTableViewCell::setLevel(uint32_t level)
{
    m_level = level;
    setNeedsLayout();
}

void MFVeskBridgeSettingsMailboxTableViewCell::setDisplayCheckmark(bool display)
{
    m_displayCheckmark = display;
    m_checkmarkImageView->setHidden(!display);
}
