/*
 * Keeps the active watch's glance list in memory and writes edits back to its preferences domain.
 * reloadSettings builds a new list from the domain, swaps it in under the mutex and then tells the
 * delegate; it runs at creation and on each change notification. Edits alter the list under the
 * mutex, after which store writes and pushes the whole list. The mutex is not recursive, so store
 * and the delegate must be called with it released.
 */
#include "platform/ui/GlanceSettingsManager.h"

#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/runtime/CrossProcessNotify.h"

namespace vyra {

std::shared_ptr<GlanceSettingsManager> GlanceSettingsManager::sharedManager()
{
    // The static local is built once, even when several threads make the first call together.
    static auto manager = [] {
        auto shared = std::shared_ptr<GlanceSettingsManager>(new GlanceSettingsManager);
        std::weak_ptr<GlanceSettingsManager> weak = shared;
        auto registered
            = CrossProcessNotify::registerDispatch(kGlancesChangedNotification, TaskQueues::main(), [weak](int) {
                  if (auto manager = weak.lock())
                      manager->reloadSettings();
              });
        // A failed registration is tolerated: the token stays 0 and the settings are still loaded.
        if (registered.ok())
            shared->m_dispatchToken = registered.value();
        // Loaded after registering, so a change that arrives between the two steps is not missed.
        shared->reloadSettings();
        return shared;
    }();
    return manager;
}

std::weak_ptr<GlanceSettingsManagerDelegate> GlanceSettingsManager::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate;
}

void GlanceSettingsManager::setDelegate(std::weak_ptr<GlanceSettingsManagerDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

void GlanceSettingsManager::reloadSettings()
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    (void)accessor->synchronize();
    auto list = accessor->arrayForKey(kDefinitionsKey);
    std::vector<GlanceDefinitionPtr> definitions;
    // A missing array gives an empty list and no settings; an empty array gives an empty list that
    // counts as settings.
    if (list) {
        for (auto& entry : *list) {
            auto* fields = entry.ifDictionary();
            if (!fields)
                continue;
            auto field = [fields](const char* key) {
                auto it = fields->find(key);
                return it == fields->end() ? Value() : it->second;
            };
            // An entry without a string identifier is dropped, while the other fields may be
            // absent and are converted from an empty Value.
            if (!field(kIdentifierKey).isString())
                continue;
            definitions.push_back(std::make_shared<GlanceDefinition>(GlanceDefinition { field(kNameKey).toString(),
                field(kIdentifierKey).toString(), field(kActiveKey).toBool(), field(kCannotBeDisabledKey).toBool() }));
        }
    }
    std::shared_ptr<GlanceSettingsManagerDelegate> delegate;
    {
        // List and maximum change under one lock, so hasMaximumActiveGlances never compares values
        // from two reloads.
        std::lock_guard lock(m_mutex);
        m_hasSettings = list.has_value();
        m_maximumActive = accessor->integerForKey(kMaximumActiveKey);
        m_definitions = std::move(definitions);
        delegate = m_delegate.lock();
    }
    // Called after unlocking, because a delegate that reads the list takes the same mutex.
    if (delegate)
        delegate->settingsManagerReloadedGlances(*this);
}

bool GlanceSettingsManager::hasSettings() const
{
    std::lock_guard lock(m_mutex);
    return m_hasSettings;
}

int64_t GlanceSettingsManager::maximumActiveGlances() const
{
    std::lock_guard lock(m_mutex);
    return m_maximumActive;
}

bool GlanceSettingsManager::hasMaximumActiveGlances() const
{
    std::lock_guard lock(m_mutex);
    int64_t active = 0;
    for (auto& definition : m_definitions)
        active += definition->active ? 1 : 0;
    // A maximum of zero or less never counts as reached. With a maximum of 5, five active glances
    // give true and four give false.
    return m_maximumActive > 0 && active >= m_maximumActive;
}

// The vector is a copy, but its pointers share the definitions held here.
std::vector<GlanceDefinitionPtr> GlanceSettingsManager::definitions() const
{
    std::lock_guard lock(m_mutex);
    return m_definitions;
}

void GlanceSettingsManager::enumerateGlances(
    const std::function<void(const GlanceDefinitionPtr&, size_t, bool&)>& body) const
{
    // Walks a snapshot without the lock, so `body` may move glances or reload.
    auto list = definitions();
    bool stop = false;
    for (size_t i = 0; i < list.size() && !stop; ++i)
        body(list[i], i, stop);
}

bool GlanceSettingsManager::moveGlanceFromIndexToIndex(size_t from, size_t to)
{
    {
        std::lock_guard lock(m_mutex);
        if (from >= m_definitions.size() || to >= m_definitions.size())
            return false;
        // `to` is the position in the finished list: moving 0 to 2 in A B C D leaves B C D, then
        // gives B C A D. After the erase, the largest valid `to` equals the size, which insert
        // accepts as the end.
        auto moved = m_definitions[from];
        m_definitions.erase(m_definitions.begin() + static_cast<long>(from));
        m_definitions.insert(m_definitions.begin() + static_cast<long>(to), moved);
    }
    (void)store();
    // True means the move was made in memory; the status of the store is not passed on.
    return true;
}

Status GlanceSettingsManager::setGlanceActive(const GlanceDefinitionPtr& glance, bool active)
{
    if (!glance)
        return Status::success();
    {
        std::lock_guard lock(m_mutex);
        glance->active = active;
    }
    return store();
}

// Writes locally, synchronizes, then pushes, and returns the first failure without trying the
// later steps. The maximum is only read, never written. Takes the mutex through definitions().
Status GlanceSettingsManager::store()
{
    Array list;
    for (auto& definition : definitions()) {
        list.push_back(Dictionary { { kNameKey, Value(definition->name) },
            { kIdentifierKey, Value(definition->identifier) }, { kActiveKey, Value(definition->active) },
            { kCannotBeDisabledKey, Value(definition->cannotBeDisabled) } });
    }
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    if (auto set = accessor->setObjectForKey(Value(list), kDefinitionsKey); !set.ok())
        return set;
    if (auto synced = accessor->synchronize(); !synced.ok())
        return synced;
    return WatchPrefsSyncManager::create()->synchronizeVeskDomain(kDomain, { kDefinitionsKey });
}

}
