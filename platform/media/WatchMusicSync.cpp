/*
 * Reads and writes the music sync defaults in the active watch's preference domain, and holds the
 * latest reported state of the sync. Getters open an accessor for each call and replace missing or
 * unusable values with defaults. Setters gather their values in a dictionary for one shared
 * routine that stores, synchronizes, pushes and announces them, in that order. The manager
 * compares each report with the state it holds and posts an event only if they differ.
 */
#include "platform/media/WatchMusicSync.h"

#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskQueues.h"

#include <cmath>
#include <set>

namespace vyra {

namespace {

// No accessor is kept between calls, so each call asks for the active watch anew. A failed
// synchronize is ignored here.
std::shared_ptr<WatchPrefsDomainAccessor> openDefaults()
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(WatchMusicSyncDefaults::kDomain);
    (void)accessor->synchronize();
    return accessor;
}

// All values land in the store before one synchronize, one push of their keys and one announcement.
Status writeDefaults(const Dictionary& values)
{
    auto accessor = openDefaults();
    // Checked up front: without a watch nothing is set, pushed or announced.
    if (!accessor->isBound())
        return Error::withDescription(WatchMusicSyncDefaults::kDomain, 1, "no active paired watch");
    std::set<std::string> keys;
    for (const auto& [key, value] : values) {
        // The first failure ends the call before the synchronize, the push and the announcement.
        if (auto status = accessor->setObjectForKey(value, key); !status)
            return status;
        keys.insert(key);
    }
    if (auto status = accessor->synchronize(); !status)
        return status;
    (void)WatchPrefsSyncManager::create()->synchronizeVeskDomain(WatchMusicSyncDefaults::kDomain, keys);
    // Reached even if the push fails, since its result is discarded.
    EventCenter::defaultCenter().post(WatchMusicSyncDefaults::kChangedNotification);
    return {};
}

}

std::optional<WatchMusicSyncDefaults::Playlist> WatchMusicSyncDefaults::syncedPlaylist()
{
    auto accessor = openDefaults();
    bool exists = false;
    int64_t id = accessor->integerForKey(kPlaylistIDKey, &exists);
    // An id of 0 means no playlist, just as a missing key does.
    if (!exists || id == 0)
        return std::nullopt;
    // The cast brings back the unsigned bits: a stored -1 reads as 18446744073709551615. A missing
    // name becomes an empty one.
    return Playlist { static_cast<uint64_t>(id), accessor->stringForKey(kPlaylistNameKey).value_or("") };
}

bool WatchMusicSyncDefaults::syncEnabled()
{
    return openDefaults()->boolForKey(kEnabledKey);
}

uint64_t WatchMusicSyncDefaults::limit()
{
    bool exists = false;
    int64_t value = openDefaults()->integerForKey(kLimitKey, &exists);
    // A missing, zero or negative limit gives the default.
    return exists && value > 0 ? static_cast<uint64_t>(value) : kDefaultStorageLimit;
}

int64_t WatchMusicSyncDefaults::limitType()
{
    // Any value but the one for songs, a missing key's included, reads as storage.
    return openDefaults()->integerForKey(kLimitTypeKey) == kLimitTypeSongs ? kLimitTypeSongs : kLimitTypeStorage;
}

Status WatchMusicSyncDefaults::setSyncedPlaylist(const Playlist& playlist, bool enabled)
{
    Dictionary values;
    // Persistent identifiers are 64-bit; the store keeps their bits in a signed integer.
    values[kPlaylistIDKey] = Value(static_cast<int64_t>(playlist.persistentID));
    values[kPlaylistNameKey] = Value(playlist.name);
    values[kEnabledKey] = Value(enabled);
    return writeDefaults(values);
}

Status WatchMusicSyncDefaults::setSyncEnabled(bool enabled)
{
    // Holds this one key, so the stored playlist and limit are not touched.
    Dictionary values;
    values[kEnabledKey] = Value(enabled);
    return writeDefaults(values);
}

Status WatchMusicSyncDefaults::setLimit(uint64_t limit, int64_t type)
{
    Dictionary values;
    values[kLimitKey] = Value(static_cast<int64_t>(limit));
    // Unknown types are stored as storage, matching how limitType reads them.
    values[kLimitTypeKey] = Value(type == kLimitTypeSongs ? kLimitTypeSongs : kLimitTypeStorage);
    return writeDefaults(values);
}

std::shared_ptr<WatchMusicSyncManager> WatchMusicSyncManager::shared()
{
    // Owned by a shared_ptr, as shared_from_this in updateState requires.
    static auto manager = std::make_shared<WatchMusicSyncManager>();
    return manager;
}

WatchMusicSyncManager::State WatchMusicSyncManager::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void WatchMusicSyncManager::updateState(const State& state)
{
    {
        std::lock_guard lock(m_mutex);
        // NaN never equals itself: the progress is compared apart from the rest.
        auto sameProgress = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        State before = m_state;
        State after = state;
        // With the progress zeroed in both copies, the defaulted comparison covers the other
        // fields. Otherwise repeated reports of an unknown progress would each count as a change.
        before.estimatedProgress = after.estimatedProgress = 0;
        if (before == after && sameProgress(m_state.estimatedProgress, state.estimatedProgress))
            return;
        m_state = state;
    }
    static auto queue = TaskQueues::createSerial("com.quelm.vesk.music.syncmanager");
    // Keeps the manager alive until the event is posted. The event carries the manager, not the
    // state, so after two quick updates both events may find the later state. The lock is already
    // released, so observers can call state().
    auto self = shared_from_this();
    queue->async([self] { EventCenter::defaultCenter().post(kStateChangedNotification, self); });
}

}
