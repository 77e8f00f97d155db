#pragma once

#include "companion/setup/pages/optin/BRVOptinViewController.h"

// Whether the voice assistant page applies to the paired watch.
bool BRVAssistantSupportedForPairedWatch();

// The voice assistant for the watch: on, or off; information only when the phone has it on already or when
// the watch does not speak the phone's assistant language.
class BRVVokkaOptinViewController : public BRVOptinViewController {
public:
    BRVVokkaOptinViewController();
    std::string className() const override { return "BRVVokkaOptinViewController"; }

    static bool controllerNeedsToRun();
    bool languageSupported() const { return m_languageSupported; }
    void setLanguageSupported(bool value) { m_languageSupported = value; }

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

private:
    bool m_languageSupported = false;
};
