/*
 * Connects a mailbox row's storyboard outlets and places its right-hand views by hand.
 * awakeFromNib sets the tint and resizing once, while layoutSubviews recomputes positions from the
 * current content width on every pass.
 */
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
    // Laid out for a phone's width; the texts widen and the right-hand marks follow the cell's edge.
    for (auto view : std::initializer_list<std::shared_ptr<vyra::View>> { titleLabel(), areaLabel() }) {
        // An outlet missing from the prototype locks to null and is skipped.
        if (view)
            view->setAutoresizingMask(vyra::AutoresizingMask::kFlexibleWidth);
    }
}

void PLXInboxItemCell::layoutSubviews()
{
    vyra::TableViewCell::layoutSubviews();
    // The marks keep to the right-hand edge, whatever the column's width.
    double width = contentView()->bounds().width();
    // Without an accessory the date is measured from the cell's own edge.
    double right = width;
    if (auto accessory = fauxAccessoryView()) {
        auto frame = accessory->frame();
        // Width 320 and a mark 8 wide put the mark at 302; a date 70 wide then starts at 228,
        // which is 302 - 4 - 70. Just x changes, so the heights and vertical positions of the
        // storyboard stay.
        right = width - 10 - frame.size.width;
        accessory->setFrame({ right, frame.origin.y, frame.size.width, frame.size.height });
    }
    if (auto date = dateLabel()) {
        auto frame = date->frame();
        date->setFrame({ right - 4 - frame.size.width, frame.origin.y, frame.size.width, frame.size.height });
    }
}
