#pragma once

#include "companion/setup/pages/optin/BRVSettingOptinViewController.h"

// Diagnostics submission for the watch: on, or off; information only when the phone sends them already.
class BRVDiagnosticsOptinViewController : public BRVSettingOptinViewController {
public:
    BRVDiagnosticsOptinViewController();
    std::string className() const override { return "BRVDiagnosticsOptinViewController"; }

    static bool controllerNeedsToRun();

    void applyConfirmedOptin(bool choice) override;
};
