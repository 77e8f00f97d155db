#include "MFVeskBridgeSettingsMailboxTableViewCell.h"

#include "MFMailHelpers.h"
#include "MFMailImages.h"
#include "MFSoftLinking.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <cmath>

MFVeskBridgeSettingsMailboxTableViewCell::MFVeskBridgeSettingsMailboxTableViewCell(std::string reuseIdentifier)
    : TableViewCell(vyra::TableViewCellStyle::Value1, std::move(reuseIdentifier))
{
    setIndentationWidth(1);
    setLevel(0);
    m_checkmarkImageView = std::make_shared<vyra::ImageView>();
    m_checkmarkImageView->setImage(MFMailImages::checkmark(MFSoftLinking::companionTintColor()));
    m_checkmarkImageView->setHidden(true);
    contentView()->addSubview(m_checkmarkImageView);
}

void MFVeskBridgeSettingsMailboxTableViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    double height = contentView()->bounds().size.height;
    m_checkmarkImageView->setFrame({ { 15, std::round((height - 14) / 2) }, { 14, 14 } });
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
    // Text at the mail indent plus 16; the toolkit's own inset (15) is taken off.
    setIndentationLevel(MailTableCellTextLeftForLevel(level) + 16 - 59);
}

void MFVeskBridgeSettingsMailboxTableViewCell::setDisplayCheckmark(bool display)
{
    m_displayCheckmark = display;
    m_checkmarkImageView->setHidden(!display);
}
