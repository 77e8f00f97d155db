/*
 * Drives sync progress from 0 to 1 and derives the state and activity label from it. Each change
 * is made inside m_state.with, which also captures the values from before; reportSyncChange() then
 * compares those with the current ones and tells the listeners what differs. Ticks form a chain in
 * which each one schedules the next. A generation number ends old chains: a tick whose number no
 * longer matches does nothing.
 */
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchListener.h"

#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/TaskQueues.h"

// The simulated watch's initial sync: it starts when pairing completes and advances one kSyncTick step at a time
// on the platform clock, reporting each change to the listeners.

namespace vyra {

void SimulatedWatch::setInitialSyncStalled(bool stalled)
{
    auto restart = m_state.with([&](State& s) -> std::optional<uint64_t> {
        if (s.syncStalled == stalled)
            return std::nullopt;
        s.syncStalled = stalled;
        // The number rises on stalling and on resuming alike. Without that, a quick stall and
        // resume would leave the old pending tick valid beside the new one, and progress would run
        // at double speed.
        uint64_t generation = ++s.syncGeneration;
        if (stalled || !s.paired || s.syncState == kInitialSyncComplete)
            return std::nullopt;
        return generation;
    });
    if (restart)
        scheduleTick(&SimulatedWatch::syncTick, *restart);
}

std::string SimulatedWatch::activityLabelForProgress(double progress)
{
    if (progress >= 1)
        return {};
    static const char* const labels[] = { "Preparing", "Settings", "Applications", "Data" };
    // Each label covers a quarter of the range: 0.6 * 4 = 2.4 is cut to index 2, "Applications".
    // Finished progress has returned an empty label above.
    auto index = std::clamp(static_cast<int>(progress * 4), 0, 3);
    return labels[index];
}

void SimulatedWatch::advanceSync(State& s, double progress)
{
    s.syncProgress = progress;
    s.syncLabel = activityLabelForProgress(progress);
    // Sync is finishing from 0.9 up to, but not including, 1; at 0.95 the state is finishing while
    // the label is still "Data".
    if (progress >= 1)
        s.syncState = kInitialSyncComplete;
    else
        s.syncState = progress >= 0.9 ? kInitialSyncFinishing : kInitialSyncSyncing;
}

namespace {

// What the listeners are told a change was from.
struct SyncBefore {
    int32_t state;
    double progress;
    std::string label;
};

}

void SimulatedWatch::setInitialSyncProgress(double progress)
{
    std::optional<SyncBefore> before;
    uint64_t generation = 0;
    bool tick = false;
    m_state.with([&](State& s) {
        if (!s.paired)
            return;
        // This stays empty for an unpaired watch, which is how the code below knows that nothing
        // changed.
        before = SyncBefore { s.syncState, s.syncProgress, s.syncLabel };
        advanceSync(s, std::clamp(progress, 0.0, 1.0));
        // Retires any pending tick, so the one scheduled below starts the only live chain. A value
        // below 1 also restarts a sync that was already complete.
        generation = ++s.syncGeneration;
        tick = !s.syncStalled && s.syncState != kInitialSyncComplete;
    });
    if (!before)
        return;
    auto me = self();
    // Listeners expect to be called on the link queue, so the report is posted there and carries
    // its own copy of the earlier values.
    linkQueue()->async([me, before = *before] { me->reportSyncChange(before.state, before.progress, before.label); });
    if (tick)
        scheduleTick(&SimulatedWatch::syncTick, generation);
}

void SimulatedWatch::completeInitialSync()
{
    setInitialSyncProgress(1);
}

void SimulatedWatch::syncTick(uint64_t generation)
{
    std::optional<SyncBefore> before;
    bool more = false;
    m_state.with([&](State& s) {
        // The state may have changed while this tick was waiting, so each condition for running is
        // tested again here.
        if (generation != s.syncGeneration || !s.paired || s.syncStalled || s.syncState == kInitialSyncComplete)
            return;
        before = SyncBefore { s.syncState, s.syncProgress, s.syncLabel };
        // One tick adds the share kSyncTick / syncDuration. With a share of 0.1, ten additions
        // from 0 give 0.9999999999999999 in doubles, which the next statement lifts to 1.0.
        double progress = std::min(1.0, s.syncProgress + kSyncTick / s.syncDuration);
        // Rounding must not leave the last step a hair short of done.
        advanceSync(s, progress > 1 - 1e-9 ? 1.0 : progress);
        more = s.syncState != kInitialSyncComplete;
    });
    if (!before)
        return;
    reportSyncChange(before->state, before->progress, before->label);
    if (more)
        scheduleTick(&SimulatedWatch::syncTick, generation);
}

void SimulatedWatch::reportSyncChange(int32_t oldState, double oldProgress, const std::string& oldLabel)
{
    // The current values are read when the report runs, not when the change was made. If progress
    // goes 0, 0.3, 0.6 before the queue gets to run, both reports show 0.6, compared with 0 and
    // 0.3.
    auto now = m_state.with([](const State& s) { return SyncBefore { s.syncState, s.syncProgress, s.syncLabel }; });
    // The pairing's completion flag is written only on entering or leaving the complete state, and
    // before the listeners run, so the write has been attempted by the time they are called.
    if (now.state != oldState && (now.state == kInitialSyncComplete || oldState == kInitialSyncComplete)) {
        auto id = pairingID();
        if (!id.empty())
            (void)WatchPrefsSync::setInitialSyncCompleteForPairing(id, now.state == kInitialSyncComplete);
    }
    forEachListener([&](SimulatedWatchListener& listener) {
        // An empty old label means no activity was under way, so none is reported as finished.
        if (!oldLabel.empty() && oldLabel != now.label)
            listener.initialSyncDidFinishActivity(*this, oldLabel, std::nullopt);
        if (now.progress != oldProgress)
            listener.initialSyncDidChangeProgress(*this);
        if (now.state != oldState)
            listener.initialSyncDidChangeState(*this);
    });
}

}
