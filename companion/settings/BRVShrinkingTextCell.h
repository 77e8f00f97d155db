#pragma once

#include "platform/ui/ListTableCell.h"

// The cell of a long identifier: its text shrinks to fit the row's width and shows dimmed, as a value that is
// read (and copied), never edited.
class BRVShrinkingTextCell : public vyra::ListTableCell {
public:
    BRVShrinkingTextCell();
    std::string className() const override { return "BRVShrinkingTextCell"; }

    void layoutSubviews() override;
};
