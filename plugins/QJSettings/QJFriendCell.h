#pragma once

#include "platform/ui/ListTableCell.h"

// The row of one friend slot: its text starts right of the slot's clock-position indicator.
class QJFriendCell : public vyra::ListTableCell {
public:
    QJFriendCell();
    std::string className() const override { return "QJFriendCell"; }
};
