#pragma once

#include "companion/setup/pages/optin/BRVOptinViewController.h"

// Location services for the watch: on, or off; information only when the phone has them on already.
class BRVLocationOptinViewController : public BRVOptinViewController {
public:
    static constexpr const char* kWatchFacesBundlePath = "/System/Library/LocationBundles/HorvikFaces.bundle";

    BRVLocationOptinViewController();
    std::string className() const override { return "BRVLocationOptinViewController"; }

    static bool controllerNeedsToRun() { return !locationRestricted(); }
    // Parental restrictions take location away.
    static bool locationRestricted();
    void authorizeLocationForWatchFaces();

    std::optional<std::string> titleString() const override;
    std::string detailTitleString() const override;
    std::string detailString() const override;
    std::string suggestedButtonString() const override;
    std::string alternateButtonString() const override;
    std::optional<std::string> aboutButtonString() const override;
    std::optional<std::string> imageResource() const override;
    void selecedOptinChoice(const std::shared_ptr<vyra::Button>& button) override;
    void selectedAboutDetail(const std::shared_ptr<vyra::Button>& button) override;
    void applyConfirmedOptin(bool choice) override;
};
