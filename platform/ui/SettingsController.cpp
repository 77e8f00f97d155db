#include "platform/ui/SettingsController.h"

#include "platform/ui/SettingsPreferences.h"

namespace vyra {

SettingsController::~SettingsController() = default;

Value SettingsController::readPreferenceValue(Specifier& specifier)
{
    std::string key = specifier.key();
    std::string domain = specifier.defaultsDomain();
    if (key.empty() || domain.empty())
        return specifier.defaultValue();
    Value stored = SettingsPreferences::read(domain, key);
    return stored.isNull() ? specifier.defaultValue() : stored;
}

void SettingsController::setPreferenceValueSpecifier(const Value& value, Specifier& specifier)
{
    std::string key = specifier.key();
    std::string domain = specifier.defaultsDomain();
    if (key.empty() || domain.empty())
        return;
    SettingsPreferences::write(domain, key, value);
    std::string notification = specifier.stringProperty(SpecifierKey::kPostNotification);
    if (!notification.empty())
        SettingsPreferences::postChange(notification);
}

}
