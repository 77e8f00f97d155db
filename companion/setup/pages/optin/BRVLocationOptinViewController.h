#pragma once

#include "companion/setup/pages/optin/BRVSettingOptinViewController.h"

// Location services for the watch: on, or off; information only when the phone has them on already.
class BRVLocationOptinViewController : public BRVSettingOptinViewController {
public:
    static constexpr const char* kWatchFacesBundlePath = "/System/Library/LocationBundles/HorvikFaces.bundle";

    BRVLocationOptinViewController();
    std::string className() const override { return "BRVLocationOptinViewController"; }

    static bool controllerNeedsToRun() { return !locationRestricted(); }
    // Parental restrictions take location away.
    static bool locationRestricted();
    void authorizeLocationForWatchFaces();

    void applyConfirmedOptin(bool choice) override;
};
