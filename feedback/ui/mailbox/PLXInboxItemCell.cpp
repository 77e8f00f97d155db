#include "feedback/ui/mailbox/PLXInboxItemCell.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

VYRA_REGISTER_CLASS(PLXInboxItemCell);

const vyra::MethodTable& PLXInboxItemCell::classMethodTable()
{
    static const vyra::MethodTable table = [] {
        vyra::MethodTable t("PLXInboxItemCell");
        t.addOutlet("titleLabel", &PLXInboxItemCell::m_titleLabel);
        t.addOutlet("areaLabel", &PLXInboxItemCell::m_areaLabel);
        t.addOutlet("dateLabel", &PLXInboxItemCell::m_dateLabel);
        t.addOutlet("unreadImageView", &PLXInboxItemCell::m_unreadImageView);
        t.addOutlet("fauxAccessoryView", &PLXInboxItemCell::m_fauxAccessoryView);
        return t;
    }();
    return table;
}

void PLXInboxItemCell::awakeFromNib()
{
    vyra::TableViewCell::awakeFromNib();
    if (auto accessory = fauxAccessoryView())
        accessory->setTintColor(vyra::Color::lightGray());
}
