#pragma once

#include "platform/ui/SoftwareUpdateReleaseNotesDetail.h"

// The full release notes of an update, in the app's colours.
class BRVSoftwareUpdateReleaseNotesDetail : public vyra::SoftwareUpdateReleaseNotesDetail {
public:
    BRVSoftwareUpdateReleaseNotesDetail();
    std::string className() const override { return "BRVSoftwareUpdateReleaseNotesDetail"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
};
