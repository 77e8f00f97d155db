#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskQueues.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace vyra {

// The watch's music sync as the simulated watch runs it: while it is on its charger, with music sync on and a
// playlist chosen, it copies the playlist's songs up to the limit (songs, or megabytes), one song every
// kSecondsPerSong of the platform clock, and reports each step to the sync manager (pending, then syncing
// with its progress, then synced). Each run has an identifier of its own; a change of the sync defaults while
// charging starts a new run, and leaving the charger leaves the rest pending.
class WatchMusicChargerSync {
public:
    static constexpr double kSecondsPerSong = 2;

    static WatchMusicChargerSync& shared();
    void setOnCharger(bool onCharger);
    bool isOnCharger();

    struct Song {
        uint64_t bytes = 0;
        friend bool operator==(const Song&, const Song&) = default;
    };
    // The songs of the playlist that fit the limit, in playlist order.
    static std::vector<Song> songsWithinLimit(const std::vector<Song>& playlist, uint64_t limit, int64_t limitType);

private:
    WatchMusicChargerSync();
    void startRun();
    void step(uint64_t run);

    std::mutex m_mutex;
    TaskQueuePtr m_queue;
    EventCenter::TokenPtr m_defaultsToken;
    bool m_onCharger = false;
    uint64_t m_run = 0;
    std::vector<Song> m_songs;
    size_t m_copied = 0;
    // The songs the last finished run copied: the watch keeps them off its charger too.
    std::vector<Song> m_onWatch;
};

}
