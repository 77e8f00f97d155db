/*
 * Declares the mailbox row whose views are outlets filled by name through the method table. The
 * list controller sets texts and the unread state through the getters, and the cell itself looks
 * after tint and layout.
 */
#pragma once

#include "platform/ui/MethodTable.h"
#include "platform/ui/TableViewCell.h"

namespace vyra {
class ImageView;
class Label;
}

// A mailbox row ("PLXMailboxItemCell"): title, area and date, the unread marker and a grey disclosure mark.
class PLXInboxItemCell : public vyra::TableViewCell, public vyra::MethodTarget {
public:
    // Differs from the class name, so renaming the class must not change it: the storyboard
    // prototype is looked up by this string.
    static constexpr const char* kReuseIdentifier = "PLXMailboxItemCell";

    std::string className() const override { return "PLXInboxItemCell"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }
    void awakeFromNib() override;
    void layoutSubviews() override;

    std::shared_ptr<vyra::Label> titleLabel() const { return m_titleLabel.lock(); }
    std::shared_ptr<vyra::Label> areaLabel() const { return m_areaLabel.lock(); }
    std::shared_ptr<vyra::Label> dateLabel() const { return m_dateLabel.lock(); }
    std::shared_ptr<vyra::ImageView> unreadImageView() const { return m_unreadImageView.lock(); }
    std::shared_ptr<vyra::View> fauxAccessoryView() const { return m_fauxAccessoryView.lock(); }

private:
    // Weak outlets do not keep the views alive, and a getter gives null for one that is absent.
    std::weak_ptr<vyra::Label> m_titleLabel;
    std::weak_ptr<vyra::Label> m_areaLabel;
    std::weak_ptr<vyra::Label> m_dateLabel;
    std::weak_ptr<vyra::ImageView> m_unreadImageView;
    std::weak_ptr<vyra::View> m_fauxAccessoryView;
};
