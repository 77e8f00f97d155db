/*
 * Holds the shared behaviour of settings pages: showing a further page and reading or writing a
 * row's preference. Showing links the new page to its opener and root before it appears;
 * preferences go through SettingsPreferences, addressed by the row's domain and key.
 */
#include "platform/ui/SettingsController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/SettingsPreferences.h"

namespace vyra {

SettingsController::~SettingsController() = default;

void SettingsController::showControllerAbove(
    ViewController& page, const std::shared_ptr<ViewController>& controller, bool animated)
{
    if (!controller)
        return;
    if (auto settings = std::dynamic_pointer_cast<SettingsController>(controller)) {
        // A parent or root set beforehand is kept. shared_from_this() requires the page to be
        // owned by a shared_ptr.
        if (!settings->parentController())
            settings->setParentController(std::static_pointer_cast<ViewController>(page.shared_from_this()));
        // Without a root of its own, this page passes on its navigation controller, which becomes
        // the root for pages further down.
        if (!settings->rootController())
            settings->setRootController(rootController() ? rootController() : page.navigationController());
    }
    if (auto navigation = page.navigationController()) {
        navigation->pushViewController(controller, animated);
        return;
    }
    if (auto root = std::dynamic_pointer_cast<NavigationController>(rootController())) {
        root->pushViewController(controller, animated);
        return;
    }
    page.presentViewController(controller, animated);
}

Value SettingsController::readPreferenceValue(Specifier& specifier)
{
    std::string key = specifier.key();
    std::string domain = specifier.defaultsDomain();
    if (key.empty() || domain.empty())
        return specifier.defaultValue();
    Value stored = SettingsPreferences::read(domain, key);
    // Null means nothing is stored, so the row's default applies.
    return stored.isNull() ? specifier.defaultValue() : stored;
}

void SettingsController::setPreferenceValueSpecifier(const Value& value, Specifier& specifier)
{
    std::string key = specifier.key();
    std::string domain = specifier.defaultsDomain();
    if (key.empty() || domain.empty())
        return;
    SettingsPreferences::write(domain, key, value);
    // Posted after the write, so a listener that reads at once can find the new value.
    std::string notification = specifier.stringProperty(SpecifierKey::kPostNotification);
    if (!notification.empty())
        SettingsPreferences::postChange(notification);
}

}
