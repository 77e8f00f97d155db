/*
 * Shows the privacy rows of a list file, followed by a group whose footer links to the phone's
 * privacy settings. Tapping the link is meant to reach showSettingsPrivacyPane through its name,
 * which appears both in the method table and in the footer.
 */
#include "companion/settings/BRVPrivacyController.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/ClassRegistry.h"

using namespace vyra;

VYRA_REGISTER_CLASS(BRVPrivacyController);

const MethodTable& BRVPrivacyController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("BRVPrivacyController", &ListController::classMethodTable());
        // This name must stay equal to the action string in the group's footer, which refers to
        // the method only by text.
        t.add("showSettingsPrivacyPane", &BRVPrivacyController::showSettingsPrivacyPane);
        return t;
    }();
    return table;
}

BRVPrivacyController::BRVPrivacyController()
{
    setBundleResourcePath(ResourceBundle::mainBundle()->bundlePath());
}

SpecifierList BRVPrivacyController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows = loadSpecifiersFromListFile("Privacy");
    rows.push_back(customGroupSpecifierForTitleDescription(localizedString("SHARED_SETTINGS_TITLE", "Privacy"),
        localizedString("SHARED_SETTINGS_DESCRIPTION", "Privacy")));
    return rows;
}

SpecifierPtr BRVPrivacyController::customGroupSpecifierForTitleDescription(
    const std::string& title, const std::string& description)
{
    std::string link = localizedString("PRIVACY_SETTINGS", "Privacy");
    // The link comes last, so its start is the total size less its own: a 7-byte description and a
    // 7-byte link give 15 bytes and a link starting at 8.
    std::string footer = description + " " + link;
    auto group = Specifier::groupSpecifier(title);
    group->setTarget(std::static_pointer_cast<BRVPrivacyController>(shared_from_this()));
    // Byte ranges, so a description in any script leaves the link on the link text.
    group->setHyperlinkFooter({ footer, footer.size() - link.size(), link.size(), {}, "showSettingsPrivacyPane" });
    return group;
}

void BRVPrivacyController::showSettingsPrivacyPane()
{
    InstalledAppDirectory::openSensitiveURL(kPrivacySettingsURL);
}
