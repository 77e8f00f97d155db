#pragma once

#include "companion/setup/pages/optin/BRVOptinViewController.h"

// Whether the watch installs the watch apps of the phone's apps on its own ("ZVAlwaysInstallKey"). Skipped for
// a watch restored from a backup.
class BRVWrexaAppsChoiceViewController : public BRVOptinViewController {
public:
    static constexpr const char* kCompanionDomain = "com.quelm.companionappd";
    static constexpr const char* kAlwaysInstallKey = "ZVAlwaysInstallKey";

    std::string className() const override { return "BRVWrexaAppsChoiceViewController"; }

    static bool controllerNeedsToRun();

    std::optional<std::string> titleString() const override;
    std::string detailTitleString() const override;
    std::string detailString() const override;
    std::string suggestedButtonString() const override;
    std::string alternateButtonString() const override;
    // Two blanks: the button is there and does nothing.
    std::optional<std::string> aboutButtonString() const override { return std::string("  "); }
    std::optional<std::string> imageResource() const override;
    void selecedOptinChoice(const std::shared_ptr<vyra::Button>& button) override;
    // The choice needs no confirmation.
    void applyConfirmedOptin(bool) override { }
};
