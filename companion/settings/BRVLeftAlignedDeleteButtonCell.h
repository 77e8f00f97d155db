#pragma once

#include "platform/ui/ListTableCell.h"

// The unpair button's cell: its title on the left, in red, also while the row is highlighted.
class BRVLeftAlignedDeleteButtonCell : public vyra::ListTableCell {
public:
    BRVLeftAlignedDeleteButtonCell();
    std::string className() const override { return "BRVLeftAlignedDeleteButtonCell"; }

    void layoutSubviews() override;
};
