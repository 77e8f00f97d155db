/*
 * Offers the voice assistant during setup, or only informs when it is on already or the watch
 * lacks the language. controllerNeedsToRun decides whether the page appears; the constructor then
 * repeats only the watch's language check to choose the mode and the texts. A confirmed acceptance
 * or a decline is written to the assistant's preferences before the page reports that it is done.
 */
#include "companion/setup/pages/optin/BRVVokkaOptinViewController.h"

#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/flow/BRVSetupPagesHost.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/pages/optin/BRVOptinPageSupport.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/runtime/PairingLog.h"
#include "platform/system/DevicePolicyService.h"
#include "platform/system/VoiceAssistantPrefs.h"

using namespace vyra;

BRV_REGISTER_GANDLE_CONTROLLER(BRVVokkaOptinViewController, "BRVOptinViewController");

namespace {

const BRVSettingOptinTexts kTexts { "VOKKA_TITLE", "WHAT_IS_VOKKA", "VOKKA_DETAIL", "VOKKA_DETAIL_FYI", "VOKKA_ACCEPT",
    "VOKKA_DECLINE", "ABOUT_VOKKA", "Screen-Vokka", "VOKKA", "ABOUT_VOKKA", "AboutVokka", "WHAT_IS_VOKKA_DESCRIPTION",
    {}, std::nullopt };

// Empty when no watch is paired; the language checks then receive the empty version.
std::string watchSystemVersion()
{
    auto device = BRVSetupPagesHost()->pairedPindle();
    return device ? device->valueForProperty(PairedWatchDevice::kSystemVersion).toString() : std::string();
}

}

bool BRVAssistantSupportedForPairedWatch()
{
    // Without the assistant's framework there is nothing to offer.
    auto assistant = VoiceAssistantPrefs::load();
    if (!assistant)
        return false;
    // Comes before the language checks: an assistant already on still gets its page, which informs
    // instead of asking.
    if (assistant->assistantEnabled())
        return true;
    if (!DeviceInfo::boolAnswer("assistant"))
        return false;
    // Only an explicit no blocks; any other value lets the checks go on.
    if (DevicePolicyService::sharedConnection().effectiveBoolValueForSetting(
            DevicePolicyService::kSettingAssistantAllowed)
        == DevicePolicyService::kBoolNo)
        return false;
    auto code = assistant->currentLanguageCode();
    auto version = watchSystemVersion();
    std::optional<Error> phoneError, watchError;
    // Stops at the first failure, so when the phone lacks the language, watchError stays unset and
    // is logged as "(null)".
    bool needsToRun = code && assistant->isLanguageSupported(*code, &phoneError)
        && assistant->isLanguageSupportedForProductVersion(*code, version, &watchError);
    PAIRING_LOG_WARNING("########### languageCode: %s; needsToRun: %d, phoneError: %s; watchError: %s",
        code ? code->c_str() : "(null)", needsToRun ? 1 : 0, phoneError ? phoneError->description().c_str() : "(null)",
        watchError ? watchError->description().c_str() : "(null)");
    return needsToRun;
}

bool BRVVokkaOptinViewController::controllerNeedsToRun()
{
    auto assistant = VoiceAssistantPrefs::load();
    // Tested here because the support check returns true for an enabled assistant without looking
    // at restrictions.
    if (!assistant || assistant->isRestricted())
        return false;
    return BRVAssistantSupportedForPairedWatch();
}

BRVVokkaOptinViewController::BRVVokkaOptinViewController()
    : BRVSettingOptinViewController(kTexts)
{
    auto assistant = VoiceAssistantPrefs::load();
    auto code = assistant ? assistant->currentLanguageCode() : std::nullopt;
    auto version = watchSystemVersion();
    m_languageSupported = assistant && code && assistant->isLanguageSupportedForProductVersion(*code, version);
    // Supported and off gives the choice; supported and on, or unsupported, gives information
    // only. m_languageSupported implies a non-null assistant, so the dereference holds.
    setFyiMode(m_languageSupported ? assistant->assistantEnabled() : true);
    PAIRING_LOG_WARNING("########### phoneLanguageCode: %s; watchProductVersion: %s; languageSupported: %d",
        code ? code->c_str() : "(null)", version.c_str(), m_languageSupported ? 1 : 0);
}

std::string BRVVokkaOptinViewController::detailTitleString() const
{
    // The base class reads this while loading the view, so a later setLanguageSupported does not
    // by itself change the label.
    if (!m_languageSupported)
        return BRVLocalizedString("VOKKA_FYI_NOT_SUPPORTED_TITLE");
    return BRVSettingOptinViewController::detailTitleString();
}

std::string BRVVokkaOptinViewController::detailString() const
{
    if (!m_languageSupported)
        return BRVLocalizedString("VOKKA_FYI_NOT_SUPPORTED_BODY");
    return BRVSettingOptinViewController::detailString();
}

void BRVVokkaOptinViewController::applyConfirmedOptin(bool choice)
{
    if (auto assistant = VoiceAssistantPrefs::load()) {
        assistant->setAssistantEnabled(choice);
        (void)assistant->synchronize();
    }
    BRVSetupPageDone(*this);
}
