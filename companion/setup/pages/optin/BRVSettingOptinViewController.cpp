/*
 * Turns a table of text keys into an opt-in page for one setting. The base class asks for the
 * texts while the view loads, and this class answers from the table according to the
 * information-only flag. A tap on a choice then finishes the page, asks for confirmation or
 * applies the refusal.
 */
#include "companion/setup/pages/optin/BRVSettingOptinViewController.h"

#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/pages/optin/BRVOptinAboutPage.h"
#include "companion/setup/pages/optin/BRVOptinPageSupport.h"

using namespace vyra;

BRVSettingOptinViewController::BRVSettingOptinViewController(BRVSettingOptinTexts texts)
    : m_texts(std::move(texts))
{
}

std::optional<std::string> BRVSettingOptinViewController::titleString() const
{
    return BRVLocalizedString(m_texts.titleKey);
}

std::string BRVSettingOptinViewController::detailTitleString() const
{
    return BRVLocalizedString(m_texts.detailTitleKey);
}

std::string BRVSettingOptinViewController::detailString() const
{
    return BRVLocalizedString(fyiMode() ? m_texts.fyiDetailKey : m_texts.detailKey);
}

std::string BRVSettingOptinViewController::suggestedButtonString() const
{
    return BRVLocalizedString(fyiMode() ? "OK" : m_texts.acceptKey);
}

std::string BRVSettingOptinViewController::alternateButtonString() const
{
    return BRVLocalizedString(m_texts.declineKey);
}

// Always has a value, so only information-only mode, checked by the base class, hides the link.
std::optional<std::string> BRVSettingOptinViewController::aboutButtonString() const
{
    return BRVLocalizedString(m_texts.aboutKey);
}

std::optional<std::string> BRVSettingOptinViewController::imageResource() const
{
    return BRVDeviceAssetName(m_texts.screenImage);
}

// Nothing is applied in information-only mode; the page just ends. Otherwise the button is
// compared by pointer, and any button but the suggested one counts as a decline, applied without
// an alert.
void BRVSettingOptinViewController::selecedOptinChoice(const std::shared_ptr<Button>& button)
{
    if (fyiMode()) {
        BRVSetupPageDone(*this);
        return;
    }
    if (button == suggestedChoiceButton())
        showOptinConfirmationAlert(m_texts.confirmationPrefix, true);
    else
        applyConfirmedOptin(false);
}

void BRVSettingOptinViewController::selectedAboutDetail(const std::shared_ptr<Button>&)
{
    BRVPresentOptinAboutPage(std::static_pointer_cast<ViewController>(shared_from_this()), m_texts.aboutTitleKey,
        m_texts.aboutGlyph, m_texts.aboutHeaderKey, m_texts.aboutBulletKeys, m_texts.aboutFooterKey);
}
