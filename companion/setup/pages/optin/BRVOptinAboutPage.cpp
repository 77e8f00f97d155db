/*
 * Fills an about page with localized texts and presents it over the calling page.
 */
#include "companion/setup/pages/optin/BRVOptinAboutPage.h"

#include "companion/app/BRVAboutTextViewController.h"
#include "companion/setup/flow/BRVWatchView.h"
#include "platform/foundation/ResourceBundle.h"

void BRVPresentOptinAboutPage(const std::shared_ptr<vyra::ViewController>& presenter, const std::string& titleKey,
    const std::string& glyphName, const std::string& headerKey, std::vector<std::string> bulletKeys,
    std::optional<std::string> footerKey)
{
    auto bundle = vyra::ResourceBundle::mainBundle();
    auto text = [&](const std::string& key) { return bundle->localizedStringForKey(key, "", "OptinDescriptions"); };
    auto about = std::make_shared<BRVAboutTextViewController>();
    about->setTitleString(text(titleKey));
    about->setHeaderGlyph(BRVDeviceImageNamed(glyphName));
    about->setHeaderString(text(headerKey));
    // Bullets are handed over as raw keys, unlike the title, header and footer, which are looked
    // up here.
    about->setBullets(std::move(bulletKeys));
    // Without a footer key the setter is not called, so the page keeps its own default.
    if (footerKey)
        about->setFooterString(text(*footerKey));
    about->presentWithController(presenter);
}
