/*
 * Reads and writes preference values through the store of the named domain, and posts change
 * notifications. Failures do not reach the caller: a read answers null, while a failed write or
 * post is logged.
 */
#include "platform/ui/SettingsPreferences.h"

#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/SystemConsoleLog.h"

namespace vyra {

Value SettingsPreferences::read(const std::string& domain, const std::string& key)
{
    auto store = PrefsDomainStore::forDomain(domain);
    // An unusable domain looks the same to callers as an unset key: both give null, and
    // SettingsController then falls back to the row's default.
    if (!store || !store->valid())
        return {};
    (void)store->synchronize();
    return store->objectForKey(key);
}

void SettingsPreferences::write(const std::string& domain, const std::string& key, const Value& value)
{
    auto store = PrefsDomainStore::forDomain(domain);
    // Checked before the write, so a refused domain is logged and left untouched.
    if (!store || !store->valid()) {
        SystemConsoleLog::logf(LogLevel::Error, "SettingsListKit", "Refusing preference domain \"%s\"", domain.c_str());
        return;
    }
    auto status = store->setObjectForKey(value, key);
    if (!status.ok()) {
        SystemConsoleLog::logf(LogLevel::Error, "SettingsListKit", "Cannot write %s in %s: %s", key.c_str(),
            domain.c_str(), status.error().description().c_str());
    }
}

void SettingsPreferences::postChange(const std::string& notification)
{
    auto status = CrossProcessNotify::post(notification);
    if (!status.ok()) {
        SystemConsoleLog::logf(LogLevel::Warning, "SettingsListKit", "Cannot post %s: %s", notification.c_str(),
            status.error().description().c_str());
    }
}

}
