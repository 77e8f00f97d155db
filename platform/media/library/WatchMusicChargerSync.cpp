/*
 * Plays out the copying of a playlist to a watch as timed steps and publishes each state through
 * WatchMusicSyncManager; no song data moves here. A change of the sync defaults or of the charger
 * state queues startRun(), which picks the songs and, if there is something to copy on the
 * charger, schedules step() once per song. Both run on one serial queue, and the mutex guards the
 * fields shared with callers on other threads. Each start takes a new run number, which ends the
 * steps of the run before.
 */
#include "platform/media/library/WatchMusicChargerSync.h"

#include "platform/media/WatchMusicSync.h"
#include "platform/store/MusicLibrary.h"

namespace vyra {

namespace {

WatchMusicSyncManager::State stateOf(const std::vector<WatchMusicChargerSync::Song>& songs)
{
    WatchMusicSyncManager::State state;
    state.playlistItemCount = songs.size();
    for (const auto& song : songs)
        state.playlistItemBytes += song.bytes;
    return state;
}

}

WatchMusicChargerSync& WatchMusicChargerSync::shared()
{
    static WatchMusicChargerSync* sync = new WatchMusicChargerSync;
    return *sync;
}

WatchMusicChargerSync::WatchMusicChargerSync()
    : m_queue(TaskQueues::createSerial("com.vyra.watch.musicsync"))
{
    // Construction starts no run; the first one waits for a change of the defaults or the charger.
    m_defaultsToken = EventCenter::defaultCenter().observe(WatchMusicSyncDefaults::kChangedNotification,
        [this](const Notification&) { m_queue->async([this] { startRun(); }); });
}

bool WatchMusicChargerSync::isOnCharger()
{
    std::lock_guard lock(m_mutex);
    return m_onCharger;
}

void WatchMusicChargerSync::setOnCharger(bool onCharger)
{
    {
        std::lock_guard lock(m_mutex);
        // A repeated report must not restart a run in progress, because each start sets the copied
        // count back to zero.
        if (m_onCharger == onCharger)
            return;
        m_onCharger = onCharger;
    }
    m_queue->async([this] { startRun(); });
}

std::vector<WatchMusicChargerSync::Song> WatchMusicChargerSync::songsWithinLimit(
    const std::vector<Song>& playlist, uint64_t limit, int64_t limitType)
{
    if (limitType == WatchMusicSyncDefaults::kLimitTypeSongs)
        return { playlist.begin(), playlist.begin() + std::min<size_t>(playlist.size(), limit) };
    std::vector<Song> kept;
    uint64_t room = limit * 1048576, used = 0;
    for (const auto& song : playlist) {
        // Stops at the first song that does not fit, even if a later one would. With limit 1 the
        // room is 1048576 bytes: of songs of 600000, 400000 and 100000 bytes the first two are
        // kept, since the third would make 1100000.
        if (used + song.bytes > room)
            break;
        used += song.bytes;
        kept.push_back(song);
    }
    return kept;
}

// On the sync's own queue: what the watch will copy now, from the defaults and the library.
void WatchMusicChargerSync::startRun()
{
    std::vector<Song> songs;
    auto playlist = WatchMusicSyncDefaults::syncedPlaylist();
    auto library = MusicLibrary::defaultLibrary();
    if (playlist && library && WatchMusicSyncDefaults::syncEnabled()) {
        std::vector<Song> all;
        // A failed fetch counts as an empty playlist, which leaves nothing pending.
        for (const auto& item : library->itemsOfPlaylist(playlist->persistentID).valueOr({}))
            all.push_back({ item.bytes });
        songs = songsWithinLimit(all, WatchMusicSyncDefaults::limit(), WatchMusicSyncDefaults::limitType());
    }
    uint64_t run = 0;
    bool onCharger = false, onWatch = false;
    {
        std::lock_guard lock(m_mutex);
        run = ++m_run;
        m_songs = songs;
        m_copied = 0;
        onCharger = m_onCharger;
        onWatch = songs == m_onWatch;
    }
    auto state = stateOf(songs);
    state.pending = !songs.empty() && !onWatch;
    // Off the charger the state still shows songs as pending, but no step is scheduled.
    if (!onCharger || !state.pending) {
        WatchMusicSyncManager::shared()->updateState(state);
        return;
    }
    state.activeSyncRunIdentifier = "run-" + std::to_string(run);
    WatchMusicSyncManager::shared()->updateState(state);
    m_queue->asyncAfter(kSecondsPerSong, [this, run] { step(run); });
}

void WatchMusicChargerSync::step(uint64_t run)
{
    std::vector<Song> songs;
    size_t copied = 0;
    {
        std::lock_guard lock(m_mutex);
        // A newer run, or the watch left its charger: this one stops here.
        if (run != m_run || !m_onCharger)
            return;
        copied = ++m_copied;
        songs = m_songs;
    }
    auto state = stateOf(songs);
    state.activeSyncRunIdentifier = "run-" + std::to_string(run);
    // With three songs, the first two steps publish progress 1/3 and 2/3; the third records the
    // list as on the watch, so a later run with an equal list copies nothing.
    if (copied < songs.size()) {
        state.syncing = true;
        state.estimatedProgress = double(copied) / double(songs.size());
        WatchMusicSyncManager::shared()->updateState(state);
        m_queue->asyncAfter(kSecondsPerSong, [this, run] { step(run); });
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_onWatch = songs;
    }
    WatchMusicSyncManager::shared()->updateState(state);
}

}
