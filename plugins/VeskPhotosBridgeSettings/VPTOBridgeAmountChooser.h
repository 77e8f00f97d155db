#pragma once

#include "platform/ui/SettingsChooserController.h"
#include "platform/ui/TableViewController.h"

#include <array>
#include <cstdint>
#include <string>

struct VPTOAmount {
    uint32_t count;
    uint32_t megabytes;
};
// The photo amounts the chooser offers, with their estimated sizes.
extern const std::array<VPTOAmount, 4> amounts;

// The most photos the watch keeps: one of the four amounts, stored as the sync count.
class VPTOBridgeAmountChooser : public vyra::TableViewController, public vyra::SettingsChooserController {
public:
    VPTOBridgeAmountChooser();
    std::string className() const override { return "VPTOBridgeAmountChooser"; }

    // The estimated size text of a count: the table's megabytes for one of its counts, else count / 7.
    static std::string sizeAmount(uint64_t count);

    long tableViewNumberOfRowsInSection(vyra::TableView&, long) override { return 4; }
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;
};

// A text of the bundle's strings table "VeskPhotosBridgeSettings" (empty default).
std::string vptoString(const std::string& key);
// Replaces the first "%u" (or "%lu") of a format by a number.
std::string vptoFormatCount(std::string format, uint64_t value);
