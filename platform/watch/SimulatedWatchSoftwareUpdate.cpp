/*
 * Plays the watch's side of a software update on state kept in m_state, from scan through download
 * to installation. Starting a download or an installation raises updateGeneration and schedules a
 * later step that carries the new number; a step whose number is no longer current returns without
 * effect, so raising the number cancels what is queued. Listeners and completions are called
 * outside m_state.with, on copies taken inside it. An installation needs a finished download of
 * the offered update. Injected failures wait in updateFailures until the matching step takes one.
 */
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchListener.h"

#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/WatchUpdateManager.h"

// The simulated watch's software update: the offered update, the scan and state queries, the download on the
// platform clock and the installation, each of which an injected failure can strike.

namespace vyra {

namespace {

// Takes the first failure listed for the step and removes it, so each one strikes once. With Scan
// 1, Install 2 and Scan 3 listed, two scans get 1 and then 3, and the Install entry stays. The
// list belongs to the guarded state, so call this inside m_state.with.
std::optional<int64_t> takeFailure(
    std::vector<std::pair<SimulatedWatch::UpdateStep, int64_t>>& failures, SimulatedWatch::UpdateStep step)
{
    auto it = std::find_if(failures.begin(), failures.end(), [step](auto& f) { return f.first == step; });
    if (it == failures.end())
        return std::nullopt;
    // The code is copied out first because erase invalidates the iterator.
    auto code = it->second;
    failures.erase(it);
    return code;
}

Error updateError(int64_t code)
{
    return Error(WatchUpdateManager::kErrorDomain, code);
}

}

void SimulatedWatch::offerUpdate(WatchUpdateDescriptor descriptor)
{
    m_state.with([&](State& s) {
        s.offeredUpdate = std::move(descriptor);
        // A download finished for an earlier offer must not count for this one, or installUpdate
        // would accept an update that was not downloaded.
        s.downloaded = false;
    });
}

void SimulatedWatch::withdrawUpdate()
{
    m_state.with([](State& s) {
        s.offeredUpdate.reset();
        s.download.reset();
        s.downloaded = false;
        // A download tick still queued now carries an old number and returns without touching the
        // state.
        ++s.updateGeneration;
    });
}

void SimulatedWatch::stallDownload(bool stalled)
{
    auto restart = m_state.with([&](State& s) -> std::optional<uint64_t> {
        // Setting the same value again changes nothing, so repeated calls do not restart the
        // ticks.
        if (s.downloadStalled == stalled)
            return std::nullopt;
        // Kept even with no download running: one started later then stalls at its first tick.
        s.downloadStalled = stalled;
        if (!s.download)
            return std::nullopt;
        // Both directions need a fresh tick: one to report the stall, the other to move again,
        // since a stalled download schedules no further ticks. The new number retires any tick
        // still waiting, so two chains never run side by side.
        return ++s.updateGeneration;
    });
    if (restart)
        scheduleTick(&SimulatedWatch::downloadTick, *restart);
}

// Also restarts a download that stalled because the watch was unreachable. If it still is, the new
// tick finds the phase already Stalled and reports nothing.
void SimulatedWatch::resumeDownload(const WatchUpdateDescriptor& descriptor)
{
    auto generation = m_state.with([&](State& s) -> std::optional<uint64_t> {
        if (!s.download || !s.download->descriptor.isSameUpdate(descriptor))
            return std::nullopt;
        s.downloadStalled = false;
        return ++s.updateGeneration;
    });
    if (generation)
        scheduleTick(&SimulatedWatch::downloadTick, *generation);
}

int32_t SimulatedWatch::updateManagerState() const
{
    // The order of the tests matters. During an installation downloaded is still true, so
    // installing must be tested first. An offer stays unknown until a scan has succeeded, but a
    // download or installation shows without one.
    return m_state.with([](const State& s) {
        if (s.installing)
            return WatchUpdateManager::kStateInstalling;
        if (s.downloaded)
            return s.offeredUpdate && s.offeredUpdate->denialReasons ? WatchUpdateManager::kStateWaitingToInstall
                                                                     : WatchUpdateManager::kStateReadyToInstall;
        if (s.download)
            return WatchUpdateManager::kStateDownloading;
        if (!s.scanned)
            return WatchUpdateManager::kStateUnknown;
        return s.offeredUpdate ? WatchUpdateManager::kStateUpdateAvailable : WatchUpdateManager::kStateUpToDate;
    });
}

void SimulatedWatch::scanForUpdate(ScanCompletion completion)
{
    auto me = self();
    linkQueue()->asyncAfter(1, [me, completion = std::move(completion)] {
        std::optional<WatchUpdateDescriptor> found;
        std::optional<Error> error;
        // Reachability and failures are judged when the delayed block runs, not when the scan was
        // asked for. An unreachable watch leaves the injected failure in place for a later scan.
        me->m_state.with([&](State& s) {
            if (!s.reachable)
                error = updateError(WatchUpdateManager::kErrorWatchUnreachable);
            else if (auto code = takeFailure(s.updateFailures, UpdateStep::Scan))
                error = updateError(*code);
            else {
                // A scan that finds nothing still counts, so the state turns from unknown to up to
                // date even though the completion receives an error.
                s.scanned = true;
                found = s.offeredUpdate;
                if (!found)
                    error = updateError(WatchUpdateManager::kErrorNoUpdateFound);
            }
        });
        completion(found, error);
    });
}

void SimulatedWatch::queryUpdateState(StateCompletion completion)
{
    auto me = self();
    linkQueue()->async([me, completion = std::move(completion)] {
        auto error = me->m_state.with([](State& s) -> std::optional<Error> {
            if (!s.reachable)
                return updateError(WatchUpdateManager::kErrorWatchUnreachable);
            if (auto code = takeFailure(s.updateFailures, UpdateStep::StateQuery))
                return updateError(*code);
            return std::nullopt;
        });
        if (error) {
            // Unknown is also the state of a watch that was never scanned; the error tells the two
            // apart.
            completion(WatchUpdateManager::kStateUnknown, std::nullopt, error);
            return;
        }
        auto state = me->updateManagerState();
        std::optional<WatchUpdateDescriptor> descriptor;
        // A descriptor goes along only with states that have an update to name.
        if (state != WatchUpdateManager::kStateUpToDate && state != WatchUpdateManager::kStateUnknown)
            descriptor = me->offeredUpdate();
        completion(state, descriptor, std::nullopt);
    });
}

void SimulatedWatch::acceptTerms(const WatchUpdateDescriptor& descriptor)
{
    m_state.with([&](State& s) {
        // Acceptance of any update other than the one on offer is ignored.
        if (s.offeredUpdate && s.offeredUpdate->isSameUpdate(descriptor))
            s.offeredUpdate->userDidAcceptTermsAndConditions = true;
    });
}

void SimulatedWatch::startDownload(const WatchUpdateDescriptor& descriptor)
{
    // Zero means refused: nothing offered, a different update, or one already downloading or
    // downloaded. The pre-increment gives a started download a nonzero number.
    uint64_t generation = m_state.with([&](State& s) -> uint64_t {
        if (!s.offeredUpdate || !s.offeredUpdate->isSameUpdate(descriptor) || s.download || s.downloaded)
            return 0;
        s.download = WatchUpdateDownload { *s.offeredUpdate, {} };
        s.download->progress.estimatedTimeRemaining = s.downloadDuration;
        return ++s.updateGeneration;
    });
    if (generation) {
        scheduleTick(&SimulatedWatch::downloadTick, generation);
        return;
    }
    auto me = self();
    // The refusal is reported from the link queue, so listeners hear it as they hear other results
    // and not as part of this call.
    linkQueue()->async([me, descriptor] {
        WatchUpdateDownload failed { descriptor, {} };
        me->forEachListener([&](SimulatedWatchListener& l) {
            l.updateDownloadDidFail(*me, failed, updateError(WatchUpdateManager::kErrorNoUpdateTracked));
        });
    });
}

// Advances the download by one tick's share of its duration and reports the result. With a
// duration of four ticks the portion goes 0.25, 0.5, 0.75, 1; after the first, three quarters of
// the duration remain, and injected failures are looked for from the second on.
void SimulatedWatch::downloadTick(uint64_t generation)
{
    enum class Outcome { None, Progress, Stalled, Failed, Finished };
    Outcome outcome = Outcome::None;
    WatchUpdateDownload download;
    Error error;
    bool waiting = false;
    m_state.with([&](State& s) {
        if (generation != s.updateGeneration || !s.download)
            return;
        auto& progress = s.download->progress;
        if (!s.reachable || s.downloadStalled) {
            // A stall is reported once; further ticks during it stay silent.
            if (progress.phase == WatchUpdateDownloadPhase::Stalled)
                return;
            progress.phase = WatchUpdateDownloadPhase::Stalled;
            outcome = Outcome::Stalled;
        } else {
            progress.phase = WatchUpdateDownloadPhase::Downloading;
            progress.portionComplete
                = std::min(1.0f, progress.portionComplete + static_cast<float>(kSyncTick / s.downloadDuration));
            // Repeated float additions can end just short of 1, say at 0.9999995, which would cost
            // another tick for a sliver.
            if (progress.portionComplete > 1 - 1e-6f)
                progress.portionComplete = 1;
            progress.estimatedTimeRemaining = (1 - progress.portionComplete) * s.downloadDuration;
            outcome = Outcome::Progress;
            if (progress.portionComplete >= 0.5f) {
                // Looked up at each tick from halfway on, so a failure injected late still
                // strikes, even on the last tick, where it wins over finishing.
                if (auto code = takeFailure(s.updateFailures, UpdateStep::Download)) {
                    error = updateError(*code);
                    outcome = Outcome::Failed;
                }
            }
            if (outcome == Outcome::Progress && progress.portionComplete >= 1) {
                progress.phase = WatchUpdateDownloadPhase::PreparingUpdate;
                outcome = Outcome::Finished;
            }
        }
        // Copied before the reset below, so listeners still receive the final progress.
        download = *s.download;
        if (outcome == Outcome::Failed)
            s.download.reset();
        if (outcome == Outcome::Finished) {
            s.download.reset();
            s.downloaded = true;
            waiting = s.offeredUpdate && s.offeredUpdate->denialReasons.has_value();
        }
    });
    if (outcome == Outcome::None)
        return;
    forEachListener([&](SimulatedWatchListener& l) {
        switch (outcome) {
        case Outcome::None:
            break;
        case Outcome::Progress:
        case Outcome::Stalled:
            l.updateDownloadDidChangeProgress(*this, download);
            break;
        case Outcome::Failed:
            l.updateDownloadDidFail(*this, download, error);
            break;
        case Outcome::Finished:
            l.updateDownloadDidChangeProgress(*this, download);
            download.progress.phase = WatchUpdateDownloadPhase::Finished;
            l.updateDownloadDidFinish(*this, download, false, waiting);
            break;
        }
    });
    // The number is the one this tick came with: if a listener withdrew the update meanwhile, the
    // tick scheduled here finds it outdated. Stalled, failed and finished downloads end the chain.
    if (outcome == Outcome::Progress)
        scheduleTick(&SimulatedWatch::downloadTick, generation);
}

void SimulatedWatch::installUpdate(const WatchUpdateDescriptor& descriptor)
{
    uint64_t generation = 0;
    double duration = 0;
    // The first refusal that applies is reported, so a denied update on an unreachable watch
    // answers with its denial reasons.
    auto refusal = m_state.with([&](State& s) -> std::optional<Error> {
        duration = s.installDuration;
        if (!s.downloaded || !s.offeredUpdate || !s.offeredUpdate->isSameUpdate(descriptor))
            return updateError(WatchUpdateManager::kErrorNoUpdateTracked);
        if (s.offeredUpdate->denialReasons)
            return *s.offeredUpdate->denialReasons;
        if (!s.reachable)
            return updateError(WatchUpdateManager::kErrorWatchUnreachable);
        s.installing = true;
        // finishInstall must present this number, so anything that raises it again makes the
        // scheduled finish a no-op.
        generation = ++s.updateGeneration;
        return std::nullopt;
    });
    auto me = self();
    if (refusal) {
        linkQueue()->async([me, descriptor, error = *refusal] {
            me->forEachListener(
                [&](SimulatedWatchListener& l) { l.updateInstallationDidFail(*me, descriptor, error); });
        });
        return;
    }
    linkQueue()->async([me, descriptor] {
        me->forEachListener([&](SimulatedWatchListener& l) { l.updateWillProceedWithInstallation(*me, descriptor); });
    });
    linkQueue()->asyncAfter(duration, [me, generation, descriptor] { me->finishInstall(generation, descriptor); });
}

void SimulatedWatch::finishInstall(uint64_t generation, WatchUpdateDescriptor descriptor)
{
    // New software speaks the phone's pairing version.
    uint32_t phoneVersion = PairedWatchRegistry::sharedInstance()->pairingCompatibilityVersion();
    bool finished = false;
    std::optional<Error> error;
    m_state.with([&](State& s) {
        if (generation != s.updateGeneration || !s.installing)
            return;
        // Separates an outdated call, which stays silent, from a failed installation, which
        // listeners must hear about.
        finished = true;
        s.installing = false;
        if (auto code = takeFailure(s.updateFailures, UpdateStep::Install)) {
            error = updateError(*code);
            // A refused installation keeps the download for a later attempt; other failures lose it.
            if (*code != WatchUpdateManager::kErrorInstallationDenied)
                s.downloaded = false;
            return;
        }
        s.identity.softwareVersion = descriptor.productVersion;
        s.identity.buildVersion = descriptor.productBuildVersion;
        // The version never drops: a watch at 3 with a phone at 4 becomes 4, while one at 5 stays
        // at 5.
        s.identity.pairingCompatibilityVersion = std::max(s.identity.pairingCompatibilityVersion, phoneVersion);
        s.offeredUpdate.reset();
        s.downloaded = false;
    });
    if (!finished)
        return;
    if (error) {
        forEachListener([&](SimulatedWatchListener& l) { l.updateInstallationDidFail(*this, descriptor, *error); });
        return;
    }
    // The new properties are announced first, so listeners know the new version when they hear
    // that the installation finished.
    forEachListener([&](SimulatedWatchListener& l) { l.watchPropertiesDidChange(*this); });
    forEachListener([&](SimulatedWatchListener& l) { l.updateInstallationDidFinish(*this, descriptor); });
}

}
