/*
 * Gives typed access to the contact settings in the watch's preference domain. The integer and
 * boolean reads both go through getValueForKey, so they see freshly synchronized data. A write is
 * stored and synchronized before the push is requested, so the push finds the new value.
 */
#include "plugins/VeskContactsSettings/VCABContactsDomain.h"

#include "platform/store/ContactsStore.h"

using namespace vyra;

VCABContactsDomain::VCABContactsDomain()
    : m_syncManager(WatchPrefsSyncManager::create())
    , m_domainAccessor(WatchPrefsDomainAccessor::createForActiveWatch(ContactsStore::kSettingsDomain))
{
}

const std::set<std::string>& VCABContactsDomain::contactsKeys()
{
    static const std::set<std::string> keys
        = { ContactsStore::kSortOrderKey, ContactsStore::kNameOrderingKey, ContactsStore::kShortNameFormatEnabledKey,
              ContactsStore::kShortNameFormatKey, ContactsStore::kShortNamePreferNicknamesKey };
    return keys;
}

Value VCABContactsDomain::getValueForKey(const std::string& key)
{
    (void)m_domainAccessor->synchronize();
    return m_domainAccessor->objectForKey(key);
}

int64_t VCABContactsDomain::integerForKey(const std::string& key, int64_t defaultValue)
{
    Value value = getValueForKey(key);
    // A missing key or a value of another type, such as the string "1", gives the default instead
    // of being converted.
    if (!value.isNumber() && !value.isBool())
        return defaultValue;
    return value.toInteger(defaultValue);
}

bool VCABContactsDomain::boolForKey(const std::string& key, bool defaultValue)
{
    Value value = getValueForKey(key);
    if (!value.isNumber() && !value.isBool())
        return defaultValue;
    return value.toBool(defaultValue);
}

void VCABContactsDomain::setValueForKeySyncWithClient(const Value& value, const std::string& key, bool sync)
{
    (void)m_domainAccessor->setObjectForKey(value, key);
    (void)m_domainAccessor->synchronize();
    // Without sync the value stays in the local copy until some later push names its key.
    if (sync)
        (void)m_syncManager->synchronizeVeskDomain(ContactsStore::kSettingsDomain, { key });
}
