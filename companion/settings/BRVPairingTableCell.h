#pragma once

#include "platform/ui/ListTableCell.h"

// The paired watch's row: its name, and below it the case size and material of the watch record that the row
// carries under "PairingCellDevice".
class BRVPairingTableCell : public vyra::ListTableCell {
public:
    static constexpr const char* kDeviceKey = "PairingCellDevice";

    BRVPairingTableCell();
    std::string className() const override { return "BRVPairingTableCell"; }

    void refreshCellContentsWithSpecifier(const vyra::SpecifierPtr& specifier, const vyra::Value& value) override;
};
