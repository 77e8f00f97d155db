#pragma once

#include "platform/ui/SoftwareUpdateTitleCell.h"

// The title row of the update pane: the picture of the paired watch behind a white gear.
class BRVSoftwareUpdateTitleCell : public vyra::SoftwareUpdateTitleCell {
public:
    std::string className() const override { return "BRVSoftwareUpdateTitleCell"; }

    vyra::ImagePtr gearBackgroundImage() override;
    std::shared_ptr<vyra::SoftwareUpdateAnimatedIcon> newSoftwareUpdateAnimatedIconWithFrame(
        const vyra::Rect& frame) override;
};
