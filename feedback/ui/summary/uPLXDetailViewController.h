#pragma once

#include "feedback/core/mailboxes/PLXMailboxContent.h"
#include "platform/ui/ViewController.h"

#include <memory>

// The detail column's screens: they show one mailbox item, set before the screen loads.
class uPLXDetailViewController : public vyra::ViewController {
public:
    std::string className() const override { return "uPLXDetailViewController"; }
    const std::shared_ptr<PLXDetailMailboxContent>& detailItem() const { return m_detailItem; }
    void setDetailItem(std::shared_ptr<PLXDetailMailboxContent> item) { m_detailItem = std::move(item); }

private:
    std::shared_ptr<PLXDetailMailboxContent> m_detailItem;
};
