#pragma once

#include "companion/setup/pages/optin/BRVOptinViewController.h"

// Diagnostics submission for the watch: on, or off; information only when the phone sends them already.
class BRVDiagnosticsOptinViewController : public BRVOptinViewController {
public:
    BRVDiagnosticsOptinViewController();
    std::string className() const override { return "BRVDiagnosticsOptinViewController"; }

    static bool controllerNeedsToRun();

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
