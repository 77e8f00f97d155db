#include "platform/watch/SimulatedWatch.h"

#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/EventCenter.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchPrefsStore.h"
#include "platform/watch/WatchUpdateManager.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace vyra {

namespace {

TaskQueuePtr linkQueue()
{
    return SimulatedWatchCenter::shared().queue();
}

void postOnLink(const char* name)
{
    std::string eventName(name);
    linkQueue()->async([eventName] { EventCenter::defaultCenter().post(eventName); });
}

}

SimulatedWatch::SimulatedWatch(SimulatedWatchIdentity identity)
    : m_identity(std::move(identity))
{
}

std::optional<std::string> SimulatedWatch::identityProblem(const SimulatedWatchIdentity& identity)
{
    if (identity.advertisedName.empty())
        return "the advertised name is empty";
    for (const char* divider :
        { PairingSupportConstants::kMagicCodeDivider, PairingSupportConstants::kAdvertisingDivider }) {
        if (identity.advertisedName.find(divider) != std::string::npos)
            return std::string("the advertised name contains the divider \"") + divider + "\"";
    }
    if (identity.bluetoothData.empty())
        return "the Bluetooth data is empty";
    auto code = PairingSupportKit::magicCodeFromBluetoothDataAndName(identity.bluetoothData, identity.advertisedName,
        identity.pairingCompatibilityVersion, identity.material, identity.size);
    if (code.size() > PairingSupportConstants::kMagicCodeMaximumLength)
        return "the magic code is longer than the pairing-code payload";
    return std::nullopt;
}

SimulatedWatchIdentity SimulatedWatch::identity() const
{
    std::lock_guard lock(m_mutex);
    return m_identity;
}

void SimulatedWatch::setSoftwareVersion(std::string marketingVersion, std::string buildVersion)
{
    {
        std::lock_guard lock(m_mutex);
        m_identity.softwareVersion = std::move(marketingVersion);
        m_identity.buildVersion = std::move(buildVersion);
    }
    auto me = self();
    linkQueue()->async(
        [me] { me->forEachListener([&](SimulatedWatchListener& l) { l.watchPropertiesDidChange(*me); }); });
}

void SimulatedWatch::setPairingCompatibilityVersion(uint32_t version)
{
    {
        std::lock_guard lock(m_mutex);
        m_identity.pairingCompatibilityVersion = version;
    }
    auto me = self();
    linkQueue()->async(
        [me] { me->forEachListener([&](SimulatedWatchListener& l) { l.watchPropertiesDidChange(*me); }); });
}

std::string SimulatedWatch::magicCode() const
{
    std::lock_guard lock(m_mutex);
    return PairingSupportKit::magicCodeFromBluetoothDataAndName(m_identity.bluetoothData, m_identity.advertisedName,
        m_identity.pairingCompatibilityVersion, m_identity.material, m_identity.size);
}

std::string SimulatedWatch::advertisingName() const
{
    std::lock_guard lock(m_mutex);
    return PairingSupportKit::advertisedNameFromInfo(
        m_identity.advertisedName, m_identity.pairingCompatibilityVersion, m_identity.material, m_identity.size);
}

std::string SimulatedWatch::displayedPasskey() const
{
    std::lock_guard lock(m_mutex);
    return m_passkey;
}

std::string SimulatedWatch::screenText() const
{
    std::lock_guard lock(m_mutex);
    if (!m_passkey.empty())
        return "passkey " + m_passkey;
    if (!m_paired) {
        return "pairing code "
            + PairingSupportKit::magicCodeFromBluetoothDataAndName(m_identity.bluetoothData, m_identity.advertisedName,
                m_identity.pairingCompatibilityVersion, m_identity.material, m_identity.size);
    }
    if (m_installing)
        return "installing " + (m_offeredUpdate ? m_offeredUpdate->productVersion : std::string());
    if (m_syncState != kInitialSyncComplete) {
        char text[64];
        std::snprintf(text, sizeof text, "syncing %.0f%%", m_syncProgress * 100);
        return text;
    }
    return "watch face";
}

bool SimulatedWatch::isNearby() const
{
    std::lock_guard lock(m_mutex);
    return m_nearby;
}

void SimulatedWatch::setNearby(bool nearby)
{
    std::lock_guard lock(m_mutex);
    m_nearby = nearby;
}

bool SimulatedWatch::isReachable() const
{
    std::lock_guard lock(m_mutex);
    return m_reachable;
}

void SimulatedWatch::setReachable(bool reachable)
{
    std::lock_guard lock(m_mutex);
    m_reachable = reachable;
}

bool SimulatedWatch::isPaired() const
{
    std::lock_guard lock(m_mutex);
    return m_paired;
}

std::string SimulatedWatch::pairingID() const
{
    std::lock_guard lock(m_mutex);
    return m_pairingID;
}

void SimulatedWatch::failNextPairing(int64_t code)
{
    std::lock_guard lock(m_mutex);
    if (code == 0)
        m_pairingFailure.reset();
    else
        m_pairingFailure = code;
}

std::optional<int64_t> SimulatedWatch::takePairingFailure()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_pairingFailure, std::nullopt);
}

void SimulatedWatch::failNextUpdateStep(UpdateStep step, int64_t code)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_updateFailures, [step](auto& f) { return f.first == step; });
    if (code != 0)
        m_updateFailures.emplace_back(step, code);
}

void SimulatedWatch::failNextRestore(int64_t code)
{
    std::lock_guard lock(m_mutex);
    if (code == 0)
        m_restoreFailure.reset();
    else
        m_restoreFailure = code;
}

std::optional<int64_t> SimulatedWatch::takeRestoreFailure()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_restoreFailure, std::nullopt);
}

void SimulatedWatch::setCompatibilityStateOnPair(std::optional<uint16_t> state)
{
    std::lock_guard lock(m_mutex);
    m_compatibilityStateOnPair = state;
}

std::optional<uint16_t> SimulatedWatch::compatibilityStateOnPair() const
{
    std::lock_guard lock(m_mutex);
    return m_compatibilityStateOnPair;
}

void SimulatedWatch::attachPairing(std::string pairingID)
{
    std::lock_guard lock(m_mutex);
    m_pairingID = std::move(pairingID);
}

std::string SimulatedWatch::beginPasskeyDisplay()
{
    std::random_device device;
    std::uniform_int_distribution<int> digits(0, 999999);
    char text[8];
    std::snprintf(text, sizeof text, "%06d", digits(device));
    std::lock_guard lock(m_mutex);
    m_passkey = text;
    return m_passkey;
}

bool SimulatedWatch::passkeyMatches(int64_t passkey) const
{
    std::lock_guard lock(m_mutex);
    if (m_passkey.empty() || passkey < 0 || passkey > 999999)
        return false;
    // The phone hands the digits over as a number, so leading zeros are gone.
    return std::stoll(m_passkey) == passkey;
}

void SimulatedWatch::completePairing()
{
    uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        m_paired = true;
        m_passkey.clear();
        m_syncState = kInitialSyncWaiting;
        m_syncProgress = 0;
        m_syncLabel.clear();
        generation = ++m_syncGeneration;
    }
    scheduleSyncTick(generation);
}

void SimulatedWatch::detachPairing(bool obliterate)
{
    std::string oldPairingID;
    {
        std::lock_guard lock(m_mutex);
        oldPairingID = m_pairingID;
        m_paired = false;
        m_pairingID.clear();
        m_passkey.clear();
        m_syncState = kInitialSyncUnknown;
        m_syncProgress = 0;
        m_syncLabel.clear();
        ++m_syncGeneration;
        ++m_updateGeneration;
        m_download.reset();
        m_downloaded = false;
        m_installing = false;
        m_pageStack.clear();
        m_setupTransactionOpen = false;
        m_crownOnRight.reset();
        if (obliterate)
            m_passcode = {};
    }
    if (obliterate && !oldPairingID.empty())
        SimulatedWatchPrefsStore::shared()->eraseAll(oldPairingID);
}

void SimulatedWatch::recordSetupMessage(std::string message)
{
    std::lock_guard lock(m_mutex);
    m_setupMessages.push_back(std::move(message));
}

std::vector<std::string> SimulatedWatch::setupMessages() const
{
    std::lock_guard lock(m_mutex);
    return m_setupMessages;
}

std::vector<int64_t> SimulatedWatch::pageStack() const
{
    std::lock_guard lock(m_mutex);
    return m_pageStack;
}

void SimulatedWatch::pushPage(int64_t code)
{
    std::lock_guard lock(m_mutex);
    m_pageStack.push_back(code);
}

void SimulatedWatch::popToPage(int64_t code)
{
    std::lock_guard lock(m_mutex);
    auto it = std::find(m_pageStack.rbegin(), m_pageStack.rend(), code);
    if (it == m_pageStack.rend()) {
        // A page the watch never showed: it shows that page alone.
        m_pageStack.assign(1, code);
        return;
    }
    m_pageStack.erase(it.base(), m_pageStack.end());
}

std::optional<bool> SimulatedWatch::crownOnRight() const
{
    std::lock_guard lock(m_mutex);
    return m_crownOnRight;
}

void SimulatedWatch::setCrownOnRight(bool right)
{
    std::lock_guard lock(m_mutex);
    m_crownOnRight = right;
}

bool SimulatedWatch::warrantySentinelExists() const
{
    std::lock_guard lock(m_mutex);
    return m_warrantySentinel;
}

void SimulatedWatch::setWarrantySentinel(bool exists)
{
    std::lock_guard lock(m_mutex);
    m_warrantySentinel = exists;
}

std::optional<std::string> SimulatedWatch::lastWarrantyQueryBackupName() const
{
    std::lock_guard lock(m_mutex);
    return m_lastWarrantyQueryBackupName;
}

void SimulatedWatch::noteWarrantyQuery(std::optional<std::string> backupName)
{
    std::lock_guard lock(m_mutex);
    m_lastWarrantyQueryBackupName = std::move(backupName);
}

SimulatedWatch::OfflineTerms SimulatedWatch::offlineTerms() const
{
    std::lock_guard lock(m_mutex);
    return m_offlineTerms;
}

void SimulatedWatch::setOfflineTerms(OfflineTerms terms)
{
    std::lock_guard lock(m_mutex);
    m_offlineTerms = std::move(terms);
}

Dictionary SimulatedWatch::passcodeRestrictions() const
{
    std::lock_guard lock(m_mutex);
    return m_passcodeRestrictions;
}

void SimulatedWatch::setPasscodeRestrictions(Dictionary restrictions)
{
    std::lock_guard lock(m_mutex);
    m_passcodeRestrictions = std::move(restrictions);
}

bool SimulatedWatch::isSetupTransactionOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_setupTransactionOpen;
}

void SimulatedWatch::setSetupTransactionOpen(bool open)
{
    std::lock_guard lock(m_mutex);
    m_setupTransactionOpen = open;
}

// Initial sync.

int32_t SimulatedWatch::initialSyncState() const
{
    std::lock_guard lock(m_mutex);
    return m_syncState;
}

double SimulatedWatch::initialSyncProgress() const
{
    std::lock_guard lock(m_mutex);
    return m_syncProgress;
}

std::string SimulatedWatch::initialSyncActivityLabel() const
{
    std::lock_guard lock(m_mutex);
    return m_syncLabel;
}

void SimulatedWatch::setInitialSyncDuration(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_syncDuration = std::max(seconds, kSyncTick);
}

bool SimulatedWatch::isInitialSyncStalled() const
{
    std::lock_guard lock(m_mutex);
    return m_syncStalled;
}

void SimulatedWatch::setInitialSyncStalled(bool stalled)
{
    uint64_t generation;
    bool restart;
    {
        std::lock_guard lock(m_mutex);
        if (m_syncStalled == stalled)
            return;
        m_syncStalled = stalled;
        generation = ++m_syncGeneration;
        restart = !stalled && m_paired && m_syncState != kInitialSyncComplete;
    }
    if (restart)
        scheduleSyncTick(generation);
}

std::string SimulatedWatch::activityLabelForProgress(double progress)
{
    if (progress >= 1)
        return {};
    static const char* const labels[] = { "Preparing", "Settings", "Applications", "Data" };
    auto index = std::clamp(static_cast<int>(progress * 4), 0, 3);
    return labels[index];
}

void SimulatedWatch::setInitialSyncProgress(double progress)
{
    int32_t oldState;
    double oldProgress;
    std::string oldLabel;
    uint64_t generation;
    bool tick;
    {
        std::lock_guard lock(m_mutex);
        if (!m_paired)
            return;
        oldState = m_syncState;
        oldProgress = m_syncProgress;
        oldLabel = m_syncLabel;
        m_syncProgress = std::clamp(progress, 0.0, 1.0);
        m_syncLabel = activityLabelForProgress(m_syncProgress);
        if (m_syncProgress >= 1)
            m_syncState = kInitialSyncComplete;
        else
            m_syncState = m_syncProgress >= 0.9 ? kInitialSyncFinishing : kInitialSyncSyncing;
        generation = ++m_syncGeneration;
        tick = !m_syncStalled && m_syncState != kInitialSyncComplete;
    }
    auto me = self();
    linkQueue()->async(
        [me, oldState, oldProgress, oldLabel] { me->reportSyncChange(oldState, oldProgress, oldLabel); });
    if (tick)
        scheduleSyncTick(generation);
}

void SimulatedWatch::completeInitialSync()
{
    setInitialSyncProgress(1);
}

void SimulatedWatch::scheduleSyncTick(uint64_t generation)
{
    auto weak = std::weak_ptr<SimulatedWatch>(self());
    linkQueue()->asyncAfter(kSyncTick, [weak, generation] {
        if (auto me = weak.lock())
            me->syncTick(generation);
    });
}

void SimulatedWatch::syncTick(uint64_t generation)
{
    int32_t oldState;
    double oldProgress;
    std::string oldLabel;
    bool more;
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_syncGeneration || !m_paired || m_syncStalled || m_syncState == kInitialSyncComplete)
            return;
        oldState = m_syncState;
        oldProgress = m_syncProgress;
        oldLabel = m_syncLabel;
        m_syncProgress = std::min(1.0, m_syncProgress + kSyncTick / m_syncDuration);
        // Rounding must not leave the last step a hair short of done.
        if (m_syncProgress > 1 - 1e-9)
            m_syncProgress = 1;
        m_syncLabel = activityLabelForProgress(m_syncProgress);
        if (m_syncProgress >= 1)
            m_syncState = kInitialSyncComplete;
        else
            m_syncState = m_syncProgress >= 0.9 ? kInitialSyncFinishing : kInitialSyncSyncing;
        more = m_syncState != kInitialSyncComplete;
    }
    reportSyncChange(oldState, oldProgress, oldLabel);
    if (more)
        scheduleSyncTick(generation);
}

void SimulatedWatch::reportSyncChange(int32_t oldState, double oldProgress, const std::string& oldLabel)
{
    int32_t state;
    double progress;
    std::string label;
    {
        std::lock_guard lock(m_mutex);
        state = m_syncState;
        progress = m_syncProgress;
        label = m_syncLabel;
    }
    if (state != oldState && (state == kInitialSyncComplete || oldState == kInitialSyncComplete)) {
        auto id = pairingID();
        if (!id.empty())
            (void)WatchPrefsSync::setInitialSyncCompleteForPairing(id, state == kInitialSyncComplete);
    }
    forEachListener([&](SimulatedWatchListener& listener) {
        if (!oldLabel.empty() && oldLabel != label)
            listener.initialSyncDidFinishActivity(*this, oldLabel, std::nullopt);
        if (progress != oldProgress)
            listener.initialSyncDidChangeProgress(*this);
        if (state != oldState)
            listener.initialSyncDidChangeState(*this);
    });
}

// Software update.

void SimulatedWatch::offerUpdate(WatchUpdateDescriptor descriptor)
{
    std::lock_guard lock(m_mutex);
    m_offeredUpdate = std::move(descriptor);
    m_downloaded = false;
}

void SimulatedWatch::withdrawUpdate()
{
    std::lock_guard lock(m_mutex);
    m_offeredUpdate.reset();
    m_download.reset();
    m_downloaded = false;
    ++m_updateGeneration;
}

std::optional<WatchUpdateDescriptor> SimulatedWatch::offeredUpdate() const
{
    std::lock_guard lock(m_mutex);
    return m_offeredUpdate;
}

void SimulatedWatch::setDownloadDuration(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_downloadDuration = std::max(seconds, kSyncTick);
}

void SimulatedWatch::setInstallDuration(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_installDuration = std::max(seconds, 0.0);
}

void SimulatedWatch::stallDownload(bool stalled)
{
    uint64_t generation = 0;
    bool restart = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_downloadStalled == stalled)
            return;
        m_downloadStalled = stalled;
        if (m_download) {
            generation = ++m_updateGeneration;
            restart = true;
        }
    }
    if (restart)
        scheduleDownloadTick(generation);
}

void SimulatedWatch::resumeDownload(const WatchUpdateDescriptor& descriptor)
{
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_download || !m_download->descriptor.isSameUpdate(descriptor))
            return;
        m_downloadStalled = false;
        generation = ++m_updateGeneration;
    }
    scheduleDownloadTick(generation);
}

int32_t SimulatedWatch::updateManagerState() const
{
    std::lock_guard lock(m_mutex);
    if (m_installing)
        return WatchUpdateManager::kStateInstalling;
    if (m_downloaded)
        return m_offeredUpdate && m_offeredUpdate->denialReasons ? WatchUpdateManager::kStateWaitingToInstall
                                                                 : WatchUpdateManager::kStateReadyToInstall;
    if (m_download)
        return WatchUpdateManager::kStateDownloading;
    if (!m_scanned)
        return WatchUpdateManager::kStateUnknown;
    return m_offeredUpdate ? WatchUpdateManager::kStateUpdateAvailable : WatchUpdateManager::kStateUpToDate;
}

namespace {

std::optional<int64_t> takeFailure(
    std::vector<std::pair<SimulatedWatch::UpdateStep, int64_t>>& failures, SimulatedWatch::UpdateStep step)
{
    auto it = std::find_if(failures.begin(), failures.end(), [step](auto& f) { return f.first == step; });
    if (it == failures.end())
        return std::nullopt;
    auto code = it->second;
    failures.erase(it);
    return code;
}

Error updateError(int64_t code)
{
    return Error(WatchUpdateManager::kErrorDomain, code);
}

}

void SimulatedWatch::scanForUpdate(ScanCompletion completion)
{
    auto me = self();
    linkQueue()->asyncAfter(1, [me, completion = std::move(completion)] {
        std::optional<WatchUpdateDescriptor> found;
        std::optional<Error> error;
        {
            std::lock_guard lock(me->m_mutex);
            if (!me->m_reachable)
                error = updateError(WatchUpdateManager::kErrorWatchUnreachable);
            else if (auto code = takeFailure(me->m_updateFailures, UpdateStep::Scan))
                error = updateError(*code);
            else {
                me->m_scanned = true;
                found = me->m_offeredUpdate;
                if (!found)
                    error = updateError(WatchUpdateManager::kErrorNoUpdateFound);
            }
        }
        completion(found, error);
    });
}

void SimulatedWatch::queryUpdateState(StateCompletion completion)
{
    auto me = self();
    linkQueue()->async([me, completion = std::move(completion)] {
        std::optional<Error> error;
        {
            std::lock_guard lock(me->m_mutex);
            if (!me->m_reachable)
                error = updateError(WatchUpdateManager::kErrorWatchUnreachable);
            else if (auto code = takeFailure(me->m_updateFailures, UpdateStep::StateQuery))
                error = updateError(*code);
        }
        if (error) {
            completion(WatchUpdateManager::kStateUnknown, std::nullopt, error);
            return;
        }
        auto state = me->updateManagerState();
        std::optional<WatchUpdateDescriptor> descriptor;
        if (state != WatchUpdateManager::kStateUpToDate && state != WatchUpdateManager::kStateUnknown)
            descriptor = me->offeredUpdate();
        completion(state, descriptor, std::nullopt);
    });
}

void SimulatedWatch::acceptTerms(const WatchUpdateDescriptor& descriptor)
{
    std::lock_guard lock(m_mutex);
    if (m_offeredUpdate && m_offeredUpdate->isSameUpdate(descriptor))
        m_offeredUpdate->userDidAcceptTermsAndConditions = true;
}

void SimulatedWatch::startDownload(const WatchUpdateDescriptor& descriptor)
{
    uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        if (!m_offeredUpdate || !m_offeredUpdate->isSameUpdate(descriptor) || m_download || m_downloaded)
            generation = 0;
        else {
            m_download = WatchUpdateDownload { *m_offeredUpdate, {} };
            m_download->progress.estimatedTimeRemaining = m_downloadDuration;
            generation = ++m_updateGeneration;
        }
    }
    if (generation) {
        scheduleDownloadTick(generation);
        return;
    }
    auto me = self();
    linkQueue()->async([me, descriptor] {
        WatchUpdateDownload failed { descriptor, {} };
        me->forEachListener([&](SimulatedWatchListener& l) {
            l.updateDownloadDidFail(*me, failed, updateError(WatchUpdateManager::kErrorNoUpdateTracked));
        });
    });
}

void SimulatedWatch::scheduleDownloadTick(uint64_t generation)
{
    auto weak = std::weak_ptr<SimulatedWatch>(self());
    linkQueue()->asyncAfter(kSyncTick, [weak, generation] {
        if (auto me = weak.lock())
            me->downloadTick(generation);
    });
}

void SimulatedWatch::downloadTick(uint64_t generation)
{
    enum class Outcome { Progress, Stalled, Failed, Finished } outcome;
    WatchUpdateDownload download;
    Error error;
    bool waiting = false;
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_updateGeneration || !m_download)
            return;
        if (!m_reachable || m_downloadStalled) {
            if (m_download->progress.phase == WatchUpdateDownloadPhase::Stalled)
                return;
            m_download->progress.phase = WatchUpdateDownloadPhase::Stalled;
            outcome = Outcome::Stalled;
        } else {
            auto& progress = m_download->progress;
            progress.phase = WatchUpdateDownloadPhase::Downloading;
            progress.portionComplete
                = std::min(1.0f, progress.portionComplete + static_cast<float>(kSyncTick / m_downloadDuration));
            if (progress.portionComplete > 1 - 1e-6f)
                progress.portionComplete = 1;
            progress.estimatedTimeRemaining = (1 - progress.portionComplete) * m_downloadDuration;
            outcome = Outcome::Progress;
            if (progress.portionComplete >= 0.5f) {
                if (auto code = takeFailure(m_updateFailures, UpdateStep::Download)) {
                    error = updateError(*code);
                    outcome = Outcome::Failed;
                }
            }
            if (outcome == Outcome::Progress && progress.portionComplete >= 1) {
                progress.phase = WatchUpdateDownloadPhase::PreparingUpdate;
                outcome = Outcome::Finished;
            }
        }
        download = *m_download;
        if (outcome == Outcome::Failed)
            m_download.reset();
        if (outcome == Outcome::Finished) {
            m_download.reset();
            m_downloaded = true;
            waiting = m_offeredUpdate && m_offeredUpdate->denialReasons.has_value();
        }
    }
    forEachListener([&](SimulatedWatchListener& l) {
        switch (outcome) {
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
    if (outcome == Outcome::Progress)
        scheduleDownloadTick(generation);
}

void SimulatedWatch::installUpdate(const WatchUpdateDescriptor& descriptor)
{
    uint64_t generation = 0;
    double duration;
    std::optional<Error> refusal;
    {
        std::lock_guard lock(m_mutex);
        duration = m_installDuration;
        if (!m_downloaded || !m_offeredUpdate || !m_offeredUpdate->isSameUpdate(descriptor))
            refusal = updateError(WatchUpdateManager::kErrorNoUpdateTracked);
        else if (m_offeredUpdate->denialReasons)
            refusal = *m_offeredUpdate->denialReasons;
        else if (!m_reachable)
            refusal = updateError(WatchUpdateManager::kErrorWatchUnreachable);
        else {
            m_installing = true;
            generation = ++m_updateGeneration;
        }
    }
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
    std::optional<Error> error;
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_updateGeneration || !m_installing)
            return;
        m_installing = false;
        if (auto code = takeFailure(m_updateFailures, UpdateStep::Install)) {
            error = updateError(*code);
            // A refused installation keeps the download for a later attempt; other failures lose it.
            if (*code != WatchUpdateManager::kErrorInstallationDenied)
                m_downloaded = false;
        } else {
            m_identity.softwareVersion = descriptor.productVersion;
            m_identity.buildVersion = descriptor.productBuildVersion;
            // New software speaks the phone's pairing version.
            m_identity.pairingCompatibilityVersion = std::max(m_identity.pairingCompatibilityVersion,
                PairedWatchRegistry::sharedInstance()->pairingCompatibilityVersion());
            m_offeredUpdate.reset();
            m_downloaded = false;
        }
    }
    if (error) {
        forEachListener([&](SimulatedWatchListener& l) { l.updateInstallationDidFail(*this, descriptor, *error); });
        return;
    }
    forEachListener([&](SimulatedWatchListener& l) { l.watchPropertiesDidChange(*this); });
    forEachListener([&](SimulatedWatchListener& l) { l.updateInstallationDidFinish(*this, descriptor); });
}

// Passcode.

SimulatedWatch::PasscodeState SimulatedWatch::passcodeState() const
{
    std::lock_guard lock(m_mutex);
    return m_passcode;
}

void SimulatedWatch::setPasscodeState(PasscodeState state)
{
    bool unlocked;
    {
        std::lock_guard lock(m_mutex);
        unlocked = m_passcode.isLocked && !state.isLocked;
        m_passcode = state;
    }
    auto me = self();
    linkQueue()->async([me, unlocked] {
        me->forEachListener([&](SimulatedWatchListener& l) {
            l.passcodeStateDidChange(*me);
            if (unlocked)
                l.watchDidUnlock(*me);
        });
    });
}

void SimulatedWatch::unlockWatch()
{
    auto state = passcodeState();
    state.isLocked = false;
    state.inLockout = false;
    setPasscodeState(state);
}

void SimulatedWatch::finishPasscodeCreation(bool success)
{
    if (success) {
        auto state = passcodeState();
        state.hasPasscode = true;
        setPasscodeState(state);
    }
    postOnLink(success ? PairingSupportConstants::kPasscodeCreationCompleteNotification
                       : PairingSupportConstants::kPasscodeCreationFailedNotification);
}

void SimulatedWatch::finishUnlockPairing()
{
    auto state = passcodeState();
    state.unlockWithPhone = true;
    setPasscodeState(state);
    postOnLink(PairingSupportConstants::kUnlockPairingCompleteNotification);
}

void SimulatedWatch::failNextRemotePasscodeAction(int64_t code)
{
    std::lock_guard lock(m_mutex);
    if (code == 0)
        m_remotePasscodeFailure.reset();
    else
        m_remotePasscodeFailure = code;
}

std::optional<int64_t> SimulatedWatch::takeRemotePasscodeFailure()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_remotePasscodeFailure, std::nullopt);
}

// Listeners.

void SimulatedWatch::addListener(const std::shared_ptr<SimulatedWatchListener>& listener)
{
    if (!listener)
        return;
    std::lock_guard lock(m_mutex);
    for (auto& existing : m_listeners) {
        if (existing.lock() == listener)
            return;
    }
    m_listeners.push_back(listener);
}

void SimulatedWatch::removeListener(const SimulatedWatchListener* listener)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_listeners, [listener](auto& weak) {
        auto strong = weak.lock();
        return !strong || strong.get() == listener;
    });
}

void SimulatedWatch::forEachListener(const std::function<void(SimulatedWatchListener&)>& body)
{
    std::vector<std::shared_ptr<SimulatedWatchListener>> live;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_listeners, [](auto& weak) { return weak.expired(); });
        for (auto& weak : m_listeners) {
            if (auto strong = weak.lock())
                live.push_back(std::move(strong));
        }
    }
    for (auto& listener : live)
        body(*listener);
}

Dictionary SimulatedWatch::preferenceDomain(std::string_view domain) const
{
    auto id = pairingID();
    if (id.empty())
        return {};
    return SimulatedWatchPrefsStore::shared()->domain(id, domain);
}

Value SimulatedWatch::preferenceValue(std::string_view domain, std::string_view key) const
{
    auto values = preferenceDomain(domain);
    auto it = values.find(key);
    return it == values.end() ? Value() : it->second;
}

}
