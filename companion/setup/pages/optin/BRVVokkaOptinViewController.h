#pragma once

#include "companion/setup/pages/optin/BRVSettingOptinViewController.h"

// Whether the voice assistant page applies to the paired watch.
bool BRVAssistantSupportedForPairedWatch();

// The voice assistant for the watch: on, or off; information only when the phone has it on already or when
// the watch does not speak the phone's assistant language.
class BRVVokkaOptinViewController : public BRVSettingOptinViewController {
public:
    BRVVokkaOptinViewController();
    std::string className() const override { return "BRVVokkaOptinViewController"; }

    static bool controllerNeedsToRun();
    bool languageSupported() const { return m_languageSupported; }
    void setLanguageSupported(bool value) { m_languageSupported = value; }

    // A language the watch does not speak says so in place of the explanation.
    std::string detailTitleString() const override;
    std::string detailString() const override;
    void applyConfirmedOptin(bool choice) override;

private:
    bool m_languageSupported = false;
};
