#include "platform/watch/WatchFaceSettings.h"

#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"

namespace vyra {

WatchFaceSettings& WatchFaceSettings::shared()
{
    static WatchFaceSettings settings;
    return settings;
}

WatchFaceSettings::WatchFaceSettings()
    : m_syncManager(WatchPrefsSyncManager::create())
{
}

bool WatchFaceSettings::notificationsIndicatorEnabled() const
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    (void)accessor->synchronize();
    bool exists = false;
    bool enabled = accessor->boolForKey(kNotificationsIndicatorKey, &exists);
    return exists ? enabled : true;
}

Status WatchFaceSettings::setNotificationsIndicatorEnabled(bool enabled)
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    if (Status written = accessor->setObjectForKey(Value(enabled), kNotificationsIndicatorKey); !written.ok())
        return written;
    if (Status synchronized = accessor->synchronize(); !synchronized.ok())
        return synchronized;
    return m_syncManager->synchronizeVeskDomain(kDomain, { kNotificationsIndicatorKey });
}

}
