/*
 * Tells and changes, per app identifier, whether an app's glance is shown. It keeps no copy of the
 * lists: each query or change opens the active watch's domain and synchronizes before reading. The
 * switch row built here names two methods of the method table, which take the app from a property
 * of the row and go on to isGlanceShown and setGlanceShown.
 */
#include "platform/ui/GlanceSettingsStore.h"

#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/runtime/PairingLog.h"

#include <algorithm>

namespace vyra {

namespace {

// A missing array reads as an empty list, so callers cannot tell it from one with no entries.
std::vector<std::string> identifiers(const WatchPrefsDomainAccessor& accessor, const char* key)
{
    std::vector<std::string> result;
    if (auto list = accessor.arrayForKey(key)) {
        for (const auto& item : *list)
            result.push_back(item.toString());
    }
    return result;
}

bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

}

std::shared_ptr<GlanceSettingsStore> GlanceSettingsStore::create()
{
    return std::make_shared<GlanceSettingsStore>();
}

GlanceSettingsStore::GlanceSettingsStore()
    : m_syncManager(WatchPrefsSyncManager::create())
{
}

// Built once on first use. The names must stay equal to the strings glanceSpecifierForApplication
// gives the row.
const MethodTable& GlanceSettingsStore::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("GlanceSettingsStore");
        t.add("glanceShownValue:", &GlanceSettingsStore::glanceShownValue);
        t.add("setGlanceShownValue:specifier:", &GlanceSettingsStore::setGlanceShownValue);
        return t;
    }();
    return table;
}

SpecifierPtr GlanceSettingsStore::glanceSpecifierForApplication(const std::string& appIdentifier)
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    (void)accessor->synchronize();
    if (!contains(identifiers(*accessor, kAvailableGlancesKey), appIdentifier))
        return nullptr;
    // shared_from_this needs the store to be owned by a shared_ptr, as create() makes it.
    auto row = Specifier::create("Show in Glances", std::static_pointer_cast<MethodTarget>(shared_from_this()),
        "setGlanceShownValue:specifier:", "glanceShownValue:", {}, CellType::Switch);
    row->setIdentifier(kGlanceRowIdentifier);
    // Both switch callbacks find their app through this property; without it they would not know
    // which glance is meant.
    row->setProperty(kGlanceAppKey, appIdentifier);
    return row;
}

// There is no cached state to replace, so the delegate is expected to query again.
void GlanceSettingsStore::reloadSettings()
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    (void)accessor->synchronize();
    if (auto delegate = m_delegate.lock())
        delegate->glanceSettingsDidReload(*this);
}

void GlanceSettingsStore::stopShowingGlanceForSpecifier(const SpecifierPtr& specifier)
{
    if (!specifier)
        return;
    (void)setGlanceShown(specifier->stringProperty(kGlanceAppKey), false);
}

// Looks only at the shown list and does not check that the app still has a glance available.
bool GlanceSettingsStore::isGlanceShown(const std::string& appIdentifier) const
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    (void)accessor->synchronize();
    return contains(identifiers(*accessor, kShownGlancesKey), appIdentifier);
}

Status GlanceSettingsStore::setGlanceShown(const std::string& appIdentifier, bool shown)
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    (void)accessor->synchronize();
    auto list = identifiers(*accessor, kShownGlancesKey);
    // Already as wanted, so nothing is written or pushed. With a and b shown, showing b stops
    // here, while hiding b goes on to store just a.
    if (contains(list, appIdentifier) == shown)
        return {};
    // A new app goes to the end; hiding removes every occurrence, duplicates included.
    if (shown)
        list.push_back(appIdentifier);
    else
        std::erase(list, appIdentifier);
    Array stored;
    for (const auto& item : list)
        stored.push_back(Value(item));
    // Each step runs only if the one before succeeded, so an unsaved list is not pushed. `written`
    // ends up holding the first failure, which is logged and returned.
    Status written = accessor->setObjectForKey(Value(std::move(stored)), kShownGlancesKey);
    if (written.ok())
        written = accessor->synchronize();
    if (written.ok())
        written = m_syncManager->synchronizeVeskDomain(kDomain, { kShownGlancesKey });
    if (!written.ok())
        PAIRING_LOG_WARNING(
            "Could not save the glance of %s: %s", appIdentifier.c_str(), written.error().description().c_str());
    return written;
}

Value GlanceSettingsStore::glanceShownValue(Specifier& specifier)
{
    return Value(isGlanceShown(specifier.stringProperty(kGlanceAppKey)));
}

// A row setter returns nothing, so a failed save shows only in the log written by setGlanceShown.
void GlanceSettingsStore::setGlanceShownValue(const Value& value, Specifier& specifier)
{
    (void)setGlanceShown(specifier.stringProperty(kGlanceAppKey), value.toBool());
}

}
