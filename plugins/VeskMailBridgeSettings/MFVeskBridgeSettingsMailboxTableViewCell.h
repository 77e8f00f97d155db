#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewCell.h"

// A row of the include-mail pickers: icon and title indented by the mailbox level, a subtitle on the right,
// a checkmark for the current choice.
class MFVeskBridgeSettingsMailboxTableViewCell : public vyra::TableViewCell {
public:
    static constexpr const char* kMailboxCellIdentifier = "kMailboxCellIdentifier";
    static constexpr const char* kAccountCellIdentifier = "kAccountCellIdentifier";

    explicit MFVeskBridgeSettingsMailboxTableViewCell(std::string reuseIdentifier);
    std::string className() const override { return "MFVeskBridgeSettingsMailboxTableViewCell"; }

    void setIcon(vyra::ImagePtr icon);
    void setTitle(const std::string& title);
    void setSubtitle(const std::string& subtitle);
    void setLevel(uint32_t level);
    uint32_t level() const { return m_level; }
    void setDisplayCheckmark(bool display);
    bool displayCheckmark() const { return m_displayCheckmark; }
    std::string title();
    std::string subtitle();
    void layoutSubviews() override;

private:
    uint32_t m_level = 0;
    bool m_displayCheckmark = false;
    std::shared_ptr<vyra::ImageView> m_checkmarkImageView;
};
