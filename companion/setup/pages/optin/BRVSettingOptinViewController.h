#pragma once

#include "companion/setup/pages/optin/BRVOptinViewController.h"

#include <optional>
#include <string>
#include <vector>

// The texts of an opt-in page for one setting the watch shares with the phone, each a key of the app's tables.
struct BRVSettingOptinTexts {
    const char* titleKey;
    const char* detailTitleKey;
    const char* detailKey;
    // In information-only mode.
    const char* fyiDetailKey;
    const char* acceptKey;
    const char* declineKey;
    const char* aboutKey;
    const char* screenImage;
    // "<prefix>_ENABLE_ALERT_..." of the confirmation alert.
    const char* confirmationPrefix;
    // The about page (BRVPresentOptinAboutPage).
    const char* aboutTitleKey;
    const char* aboutGlyph;
    const char* aboutHeaderKey;
    std::vector<std::string> aboutBulletKeys;
    std::optional<std::string> aboutFooterKey;
};

// An opt-in page for one setting (location, diagnostics, the voice assistant): its texts from a table, OK only
// in information-only mode, and the suggested choice confirmed by an alert before it applies; declining
// applies at once. A page adds only whether it runs and what the choice does.
class BRVSettingOptinViewController : public BRVOptinViewController {
public:
    explicit BRVSettingOptinViewController(BRVSettingOptinTexts texts);

    std::optional<std::string> titleString() const override;
    std::string detailTitleString() const override;
    std::string detailString() const override;
    std::string suggestedButtonString() const override;
    std::string alternateButtonString() const override;
    std::optional<std::string> aboutButtonString() const override;
    std::optional<std::string> imageResource() const override;
    void selecedOptinChoice(const std::shared_ptr<vyra::Button>& button) override;
    void selectedAboutDetail(const std::shared_ptr<vyra::Button>& button) override;

private:
    BRVSettingOptinTexts m_texts;
};
