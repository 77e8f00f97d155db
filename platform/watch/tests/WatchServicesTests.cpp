/*
 * Exercises the services that talk to a paired watch: software updates, backups, the setup
 * channel, passcode actions and messaging. A simulated watch stands at the other end, steered by
 * direct calls and by script lines. Requests return at once and their answers come while the
 * environment runs its queues or advances its clock, so a typical test asks, advances and then
 * reads what a delegate, callback or event recorder has kept. The remaining tests cover the
 * pairing code helpers, the progress ring and the script language itself.
 */
#include "WatchTestFixture.h"

#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/watch/DeviceMessagingService.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/ProgressRingModel.h"
#include "platform/watch/RemotePasscodeConnection.h"
#include "platform/watch/SetupChannelController.h"
#include "platform/watch/SimulatedWatchPrefsStore.h"
#include "platform/watch/SimulatedWatchScript.h"
#include "platform/watch/WatchBackupManager.h"
#include "platform/watch/WatchUnlockManager.h"
#include "platform/watch/WatchUpdateManager.h"

using namespace vyra;
using vyra::testing::EventRecorder;
using vyra::testing::WatchTest;

namespace {

// Keeps the update manager's callbacks as a list of short words, so a test can compare the whole
// course of an update in one check. The callbacks arrive off the main thread, so the fields are
// guarded by the mutex; a test takes it too before reading them.
class UpdateDelegate : public WatchUpdateManagerDelegate {
public:
    void managerScanRequestDidLocateUpdateError(WatchUpdateManager&, const std::optional<WatchUpdateDescriptor>& update,
        const std::optional<Error>& error) override
    {
        // record() takes the mutex itself and has to return before it is locked here. std::mutex
        // is not recursive, so swapping these two lines would lock it twice on one thread.
        record("scan", error);
        std::lock_guard lock(mutex);
        found = update;
    }
    void managerDidChangeProgressOnDownload(WatchUpdateManager&, const WatchUpdateDownload& download) override
    {
        std::lock_guard lock(mutex);
        // Progress is counted and not added to events, which would otherwise be filled with a
        // varying number of entries.
        ++progressReports;
        lastPortion = download.progress.portionComplete;
    }
    void managerDidFailDownloadWithError(WatchUpdateManager&, const WatchUpdateDownload&, const Error& error) override
    {
        record("download-failed", error);
    }
    void managerDidFinishDownloadWillProceedWithInstallationWaitingForAdmissionControl(
        WatchUpdateManager&, const WatchUpdateDownload&, bool, bool) override
    {
        record("downloaded", std::nullopt);
    }
    void managerWillProceedWithInstallation(WatchUpdateManager&, const WatchUpdateDescriptor&) override
    {
        record("installing", std::nullopt);
    }
    void managerDidFailInstallationWithError(
        WatchUpdateManager&, const WatchUpdateDescriptor&, const Error& error) override
    {
        record("install-failed", error);
    }
    void managerDidFinishInstallation(WatchUpdateManager&, const WatchUpdateDescriptor&) override
    {
        record("installed", std::nullopt);
    }

    // Adds one event and replaces lastError, also with nothing when the step went well, so
    // lastError belongs to the latest event. offMain starts true and stays false after a single
    // callback on the main thread.
    void record(std::string what, const std::optional<Error>& error)
    {
        std::lock_guard lock(mutex);
        events.push_back(std::move(what));
        lastError = error;
        offMain = offMain && !TaskQueues::isMainThread();
    }
    std::mutex mutex;
    std::vector<std::string> events;
    std::optional<Error> lastError;
    std::optional<WatchUpdateDescriptor> found;
    int progressReports = 0;
    float lastPortion = 0;
    bool offMain = true;
};

// Keeps each passcode completion in order of arrival, together with the last passcode state and
// the number of unlocks, all under one mutex.
class PasscodeDelegate : public RemotePasscodeConnectionDelegate {
public:
    void remotePasscodeActionCompletedWithSuccessError(
        RemotePasscodeConnection&, bool ok, const std::optional<Error>& error) override
    {
        std::lock_guard lock(mutex);
        completions.emplace_back(ok, error);
    }
    void remoteWatchStateDidChange(RemotePasscodeConnection&, bool hasPasscode, bool, bool) override
    {
        std::lock_guard lock(mutex);
        lastHasPasscode = hasPasscode;
    }
    void unlockConnectionRemoteDeviceDidUnlock(RemotePasscodeConnection&) override
    {
        std::lock_guard lock(mutex);
        ++unlocks;
    }
    std::mutex mutex;
    std::vector<std::pair<bool, std::optional<Error>>> completions;
    bool lastHasPasscode = false;
    int unlocks = 0;
};

}

TEST_F(WatchTest, UpdateScansDownloadsAndInstalls)
{
    auto watch = addWatch("Watch 0001", 2);
    auto device = pairByMagicCode(watch);
    ASSERT_TRUE(device);
    ASSERT_TRUE(SimulatedWatchScript::execute("watch offer-update 2.1 13S200 size=5000").ok());

    auto delegate = std::make_shared<UpdateDelegate>();
    auto manager = std::make_shared<WatchUpdateManager>(delegate);
    std::optional<int32_t> state;
    manager->managerState([&](int32_t s, auto, auto) { state = s; });
    env.runUntilIdle();
    // Before the first scan the manager has no state to tell.
    EXPECT_EQ(state, WatchUpdateManager::kStateUnknown);

    manager->scanForUpdates();
    env.advance(1);
    {
        // The lock is limited to this block. The delegate needs the mutex during the next advance
        // and would be blocked if the test still held it.
        std::lock_guard lock(delegate->mutex);
        ASSERT_TRUE(delegate->found);
        EXPECT_EQ(delegate->found->productBuildVersion, "13S200");
        EXPECT_EQ(delegate->found->downloadSize, 5000);
    }
    // A copy, so the later requests do not depend on a field that the delegate may write again.
    auto update = *delegate->found;
    // The terms are accepted before the download, in the order the app goes through.
    manager->userDidAcceptTermsAndConditionsForUpdate(update);
    manager->startDownload(update);
    env.advance(SimulatedWatch::kDefaultDownloadDuration);
    // The state comes through a callback, so the queues have to run before the variable is
    // compared.
    manager->managerState([&](int32_t s, auto, auto) { state = s; });
    env.runUntilIdle();
    EXPECT_EQ(state, WatchUpdateManager::kStateReadyToInstall);
    manager->installUpdate(update);
    env.advance(SimulatedWatch::kDefaultInstallDuration);
    // Held to the end of the test, so nothing below may run the environment again.
    std::lock_guard lock(delegate->mutex);
    EXPECT_EQ(delegate->events, (std::vector<std::string> { "scan", "downloaded", "installing", "installed" }));
    // A lower bound and not an exact count, so the check does not depend on how finely the
    // download is reported. The last report must still be the full portion, 1.
    EXPECT_GE(delegate->progressReports, 10);
    EXPECT_FLOAT_EQ(delegate->lastPortion, 1.0f);
    EXPECT_TRUE(delegate->offMain);
    // The installation also reaches the paired device's properties: the build is now the one that
    // was offered.
    EXPECT_EQ(device->valueForProperty(PairedWatchDevice::kSystemBuildVersion), Value("13S200"));
    EXPECT_EQ(device->valueForProperty(PairedWatchDevice::kPairingCompatibilityVersion), Value(3));
}

TEST_F(WatchTest, AStalledDownloadGoesOnWhenAskedToResume)
{
    auto watch = addWatch("Watch 0001", 2);
    ASSERT_TRUE(pairByMagicCode(watch));
    ASSERT_TRUE(SimulatedWatchScript::execute("watch offer-update 2.1 13S200").ok());
    auto delegate = std::make_shared<UpdateDelegate>();
    auto manager = std::make_shared<WatchUpdateManager>(delegate);
    auto update = *watch->offeredUpdate();
    manager->startDownload(update);
    // Lets the download get under way first, so it is stopped in the middle.
    env.advance(2);
    watch->stallDownload(true);
    env.advance(3);
    float stalledAt;
    {
        std::lock_guard lock(delegate->mutex);
        // The portion reached when the download stopped, to be compared after the attempt to
        // resume another update.
        stalledAt = delegate->lastPortion;
    }
    // A stalled download still counts as downloading; it is neither failed nor ready.
    EXPECT_EQ(watch->updateManagerState(), WatchUpdateManager::kStateDownloading);
    // Another update is not resumed.
    auto other = update;
    // Only the build differs, which is enough to make it another update. Resuming it leaves the
    // stalled download where it was.
    other.productBuildVersion = "13S999";
    manager->resumeDownload(other);
    env.advance(2);
    {
        std::lock_guard lock(delegate->mutex);
        EXPECT_FLOAT_EQ(delegate->lastPortion, stalledAt);
    }
    manager->resumeDownload(update);
    // A full download duration is more than the rest needs, so the download is certain to be over.
    // Its last event is the ordinary one for a finished download.
    env.advance(SimulatedWatch::kDefaultDownloadDuration);
    std::lock_guard lock(delegate->mutex);
    EXPECT_FLOAT_EQ(delegate->lastPortion, 1.0f);
    EXPECT_EQ(delegate->events.back(), "downloaded");
}

// Sets up one failure at a time by script, starts the step it belongs to and checks that the
// delegate gets the matching event with the same code in the service's error domain.
TEST_F(WatchTest, UpdateFailuresCarryTheServiceErrors)
{
    auto watch = addWatch();
    ASSERT_TRUE(pairByMagicCode(watch));
    auto delegate = std::make_shared<UpdateDelegate>();
    auto manager = std::make_shared<WatchUpdateManager>(delegate);

    // Nothing offered: code 4.
    manager->scanForUpdates();
    env.advance(1);
    {
        std::lock_guard lock(delegate->mutex);
        ASSERT_TRUE(delegate->lastError);
        EXPECT_TRUE(delegate->lastError->is(WatchUpdateManager::kErrorDomain, WatchUpdateManager::kErrorNoUpdateFound));
    }
    // Each script line names the step that will fail and the code it fails with. The order
    // matters: the installation rows come last, after a download has been made to fail.
    struct Case {
        const char* line;
        const char* event;
        int64_t code;
    } cases[] = {
        { "watch fail-update scan 3", "scan", 3 },
        { "watch fail-update download 11", "download-failed", 11 },
        { "watch fail-update install 18", "install-failed", 18 },
        { "watch fail-update install 13", "install-failed", 13 },
    };
    // Offered only now, as the scan above needed a watch without an update.
    ASSERT_TRUE(SimulatedWatchScript::execute("watch offer-update 2.1 13S200").ok());
    auto update = *watch->offeredUpdate();
    for (auto& c : cases) {
        ASSERT_TRUE(SimulatedWatchScript::execute(c.line).ok()) << c.line;
        std::string step = c.line;
        if (step.find("scan") != std::string::npos)
            manager->scanForUpdates();
        else if (step.find("download") != std::string::npos)
            manager->startDownload(update);
        else {
            // An installation needs a finished download. After the failed download the watch is
            // not ready, so the update is downloaded again before the installation is asked for.
            // If the watch is still ready from an earlier row, that is skipped.
            if (watch->updateManagerState() != WatchUpdateManager::kStateReadyToInstall) {
                manager->startDownload(update);
                env.advance(SimulatedWatch::kDefaultDownloadDuration);
            }
            manager->installUpdate(update);
        }
        env.advance(SimulatedWatch::kDefaultDownloadDuration);
        // Locked anew in each round and released at its end, so the callbacks of the next round
        // can get in.
        std::lock_guard lock(delegate->mutex);
        ASSERT_FALSE(delegate->events.empty());
        EXPECT_EQ(delegate->events.back(), c.event) << c.line;
        ASSERT_TRUE(delegate->lastError) << c.line;
        EXPECT_TRUE(delegate->lastError->is(WatchUpdateManager::kErrorDomain, c.code)) << c.line;
    }
    EXPECT_TRUE(delegate->offMain);
}

// Restores the same backup twice, first with a failure arranged and then without, and finally into
// a store path that belongs to another pairing. The watch's own preference value shows whether
// anything was really restored.
TEST_F(WatchTest, BackupRestoreSucceedsOrFailsWithDetails)
{
    auto watch = addWatch();
    auto device = pairByMagicCode(watch);
    ASSERT_TRUE(device);
    ASSERT_TRUE(SimulatedWatchScript::execute("watch add-backup \"Old Watch\" material=2 invertUI=on").ok());
    // The manager is given a queue other than the main one, and the restore callback is expected
    // off the main thread.
    auto queue = TaskQueues::global(TaskQueues::Priority::High);
    WatchBackupManager manager(queue);
    std::vector<WatchBackup> backups;
    manager.listBackups([&](std::vector<WatchBackup> list, std::optional<Error>) { backups = std::move(list); });
    env.runUntilIdle();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].name, "Old Watch");
    // The restore wants both the pairing identifier and its store path, and checks that the two
    // belong together.
    auto storePath = device->valueForProperty(PairedWatchDevice::kLocalPairingDataStorePath).string();

    ASSERT_TRUE(SimulatedWatchScript::execute("watch fail-restore 1").ok());
    std::optional<Error> result;
    std::atomic<bool> offMain { false };
    // Needed beside result, because a successful restore is reported by an empty error, which
    // looks the same as no answer.
    bool called = false;
    manager.restoreBackupForPairingIDPairingDataStore(
        backups[0], device->pairingID(), storePath, [&](std::optional<Error> e) {
            result = e;
            called = true;
            offMain = !TaskQueues::isMainThread();
        });
    env.advance(WatchBackupManager::kRestoreDuration);
    ASSERT_TRUE(called);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->is(WatchBackupManager::kErrorDomain, WatchBackupManager::kErrorRestoreFailed));
    EXPECT_TRUE(offMain);
    // A failed restore leaves the watch without the value; nothing of the backup was applied.
    EXPECT_TRUE(watch->preferenceValue("com.quelm.vesk", "invertUI").isNull());

    called = false;
    manager.restoreBackupForPairingIDPairingDataStore(
        backups[0], device->pairingID(), storePath, [&](std::optional<Error> e) {
            result = e;
            called = true;
        });
    env.advance(WatchBackupManager::kRestoreDuration);
    ASSERT_TRUE(called);
    // The callback has overwritten the error of the first attempt. The arranged failure applied to
    // one restore only, so this one succeeds without being reset by script.
    EXPECT_FALSE(result);
    EXPECT_EQ(watch->preferenceValue("com.quelm.vesk", "invertUI"), Value(true));
    // The restored value is written on both sides, so the phone's copy of the domain has it as
    // well.
    auto phoneCopy = WatchPrefsDomainAccessor::create("com.quelm.vesk", device->pairingID(), storePath);
    EXPECT_TRUE(phoneCopy->boolForKey("invertUI"));

    // A store path of another pairing is refused.
    called = false;
    manager.restoreBackupForPairingIDPairingDataStore(
        backups[0], device->pairingID(), PairedWatchRegistry::pairingDataStorePath("OTHER"), [&](auto e) {
            result = e;
            called = true;
        });
    env.advance(WatchBackupManager::kRestoreDuration);
    // Both are needed: the callback must have run, and it must have brought an error whose code
    // can be read below.
    ASSERT_TRUE(called && result);
    EXPECT_EQ(result->code, WatchBackupManager::kErrorInvalidArgument);
}

// Records the channel's reachability callbacks.
class ReachabilityRecorder : public SetupChannelControllerDelegate {
public:
    void transportBecameUnreachable() override { calls.push_back("unreachable"); }
    void transportBecameReachable() override { calls.push_back("reachable"); }
    std::vector<std::string> calls;
};

TEST_F(WatchTest, SetupChannelTellsItsDelegateWhenTheWatchGoesOutOfReachAndComesBack)
{
    auto channel = SetupChannelController::create();
    auto recorder = std::make_shared<ReachabilityRecorder>();
    channel->setDelegate(recorder);
    auto watch = addWatch();
    ASSERT_TRUE(pairByMagicCode(watch));
    // Lets the work left from pairing finish before the watch is made unreachable.
    env.runUntilIdle();

    watch->setReachable(false);
    // Said twice on purpose. The delegate hears of a change and not of each call, so the list
    // below has a single entry.
    watch->setReachable(false);
    env.runUntilIdle();
    EXPECT_EQ(recorder->calls, std::vector<std::string> { "unreachable" });
    watch->setReachable(true);
    env.runUntilIdle();
    EXPECT_EQ(recorder->calls, (std::vector<std::string> { "unreachable", "reachable" }));
}

TEST_F(WatchTest, ANewWatchAnswersTheOfflineTermsWithItsLicence)
{
    auto watch = addWatch();
    ASSERT_TRUE(pairByMagicCode(watch));
    auto channel = SetupChannelController::create();
    EventRecorder offline(PairingSupportConstants::kOfflineTermsResponseNotification);
    // The answer is posted as a notification and not returned, so the recorder has to exist before
    // the question is asked.
    channel->queryOfflineTerms();
    env.advance(SimulatedWatch::kSetupAnswerDelay);
    ASSERT_EQ(offline.count(), 1u);
    auto answer = offline.last().userInfo;
    ASSERT_TRUE(answer.contains(PairingSupportConstants::kLicenseKey));
    auto license = answer.at(PairingSupportConstants::kLicenseKey).data();
    EXPECT_NE(std::string(license.begin(), license.end()).find("Watch Software License"), std::string::npos);
    // A new watch sends only its licence. The other keys are left out altogether, so a reader has
    // to test for them before using them.
    EXPECT_FALSE(answer.contains(PairingSupportConstants::kMultitermsKey));
    EXPECT_FALSE(answer.contains(PairingSupportConstants::kWarrantyKey));
}

// Sends a row of messages while the watch is in reach and checks what arrived on the watch and
// what came back as notifications. Then it cuts the connection and checks that the next message is
// reported as failed and changes nothing on the watch.
TEST_F(WatchTest, SetupChannelAnswersAndFailsWhenUnreachable)
{
    auto watch = addWatch();
    ASSERT_TRUE(pairByMagicCode(watch));
    watch->setWarrantySentinel(true);
    auto channel = SetupChannelController::create();
    EventRecorder sentinel(PairingSupportConstants::kWarrantySentinelResponseNotification);
    EventRecorder offline(PairingSupportConstants::kOfflineTermsResponseNotification);
    EventRecorder failed(PairingSupportConstants::kMessageFailedToSendNotification);

    channel->beginSetupTransaction();
    // The stack grows to 3, 4 and popping to 3 removes the 4, which leaves { 3 }. Popping keeps
    // the page it is told to go to.
    channel->tellWatchToPushPageType(3);
    channel->tellWatchToPushPageType(4);
    channel->tellWatchToPopToPageType(3);
    channel->sendCrownOnRight(false);
    channel->queryWarrantySentinelWithBackupName(std::string("Old Watch"));
    // The middle text is left empty, so its key must be missing from the answer while the licence
    // is present.
    watch->setOfflineTerms({ Data { 'L' }, {}, Data { 'W' } });
    channel->queryOfflineTerms();
    bool prepared = false;
    channel->prepareForInitialSync([&] { prepared = true; });
    // A single wait covers all the requests above, as their answers need the same delay or less.
    env.advance(SimulatedWatch::kSetupAnswerDelay);
    EXPECT_TRUE(watch->isSetupTransactionOpen());
    EXPECT_EQ(watch->pageStack(), (std::vector<int64_t> { 3 }));
    EXPECT_EQ(watch->crownOnRight(), std::optional<bool>(false));
    EXPECT_EQ(watch->lastWarrantyQueryBackupName(), std::optional<std::string>("Old Watch"));
    EXPECT_TRUE(prepared);
    ASSERT_EQ(sentinel.count(), 1u);
    EXPECT_TRUE(sentinel.allOffMain());
    auto answer = sentinel.last().userInfo;
    EXPECT_EQ(answer.at(PairingSupportConstants::kSentinelExistsKey), Value(true));
    EXPECT_EQ(answer.at(PairingSupportConstants::kLocaleKey), Value("en_US"));
    EXPECT_EQ(answer.at(PairingSupportConstants::kLanguagesKey), Value(Array { Value("en") }));
    ASSERT_EQ(offline.count(), 1u);
    EXPECT_EQ(offline.last().userInfo.at(PairingSupportConstants::kLicenseKey), Value(Data { 'L' }));
    EXPECT_FALSE(offline.last().userInfo.contains(PairingSupportConstants::kMultitermsKey));
    // Checked while the watch is still in reach, so the one failure counted later belongs to the
    // message sent after the connection is cut.
    EXPECT_EQ(failed.count(), 0u);

    channel->deleteWarrantySentinel();
    env.runUntilIdle();
    EXPECT_FALSE(watch->warrantySentinelExists());

    ASSERT_TRUE(SimulatedWatchScript::execute("watch unreachable").ok());
    channel->tellWatchToPushPageType(5);
    env.runUntilIdle();
    ASSERT_EQ(failed.count(), 1u);
    EXPECT_TRUE(failed.allOffMain());
    // The notification carries the error as a Value, which has to be turned back into an Error
    // before its domain and code can be compared.
    auto error
        = PairedWatchRegistry::errorFromValue(failed.last().userInfo.at(PairingSupportConstants::kMessageErrorKey));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->is(
        PairingSupportConstants::kSetupChannelErrorDomain, PairingSupportConstants::kSetupChannelErrorUnreachable));
    // Page 5 was not delivered, so the stack is the one from before.
    EXPECT_EQ(watch->pageStack(), (std::vector<int64_t> { 3 }));
}

TEST_F(WatchTest, PasscodeActionsAndUnlockState)
{
    auto watch = addWatch();
    auto device = pairByMagicCode(watch);
    ASSERT_TRUE(device);
    auto delegate = std::make_shared<PasscodeDelegate>();
    auto connection = RemotePasscodeConnection::create(delegate);

    connection->performActionWithPasscodeType(RemotePasscodeConnection::kActionCreatePasscode, 1);
    // Sent while the first action is still running. Only one may be under way, so this one is
    // refused as busy at once, before the first has completed.
    connection->performActionWithPasscodeType(RemotePasscodeConnection::kActionChangePasscode, 1);
    env.advance(SimulatedWatch::kRemotePasscodeActionDelay);
    {
        std::lock_guard lock(delegate->mutex);
        ASSERT_EQ(delegate->completions.size(), 2u);
        // Completions are kept in order of arrival: the refusal comes first and the success of the
        // first action second, the reverse of the order in which they were asked for.
        EXPECT_FALSE(delegate->completions[0].first);
        ASSERT_TRUE(delegate->completions[0].second);
        EXPECT_TRUE(delegate->completions[0].second->is(
            RemotePasscodeConnection::kUnlockingErrorDomain, RemotePasscodeConnection::kErrorBusy));
        EXPECT_TRUE(delegate->completions[1].first);
        EXPECT_TRUE(delegate->lastHasPasscode);
    }
    EXPECT_TRUE(watch->passcodeState().hasPasscode);

    std::optional<bool> unlockEnabled;
    WatchUnlockManager::shared().isUnlockEnabledWithDevice(
        DeviceMessagingService::defaultPairedDeviceIdentifier(), [&](bool enabled, std::optional<Error> error) {
            EXPECT_FALSE(error);
            unlockEnabled = enabled;
        });
    env.runUntilIdle();
    // Setting a passcode has not turned on unlocking. The question is answered without an error,
    // with false.
    EXPECT_EQ(unlockEnabled, std::optional<bool>(false));

    ASSERT_TRUE(SimulatedWatchScript::execute("watch lock").ok());
    // Asked for while the watch is locked, which is an error of its own. The watch is unlocked
    // only afterwards, and the single unlock is then told to the delegate.
    connection->performActionWithPasscodeType(RemotePasscodeConnection::kActionEnableUnlock, 1);
    env.runUntilIdle();
    ASSERT_TRUE(SimulatedWatchScript::execute("watch unlock").ok());
    env.runUntilIdle();
    std::lock_guard lock(delegate->mutex);
    ASSERT_EQ(delegate->completions.size(), 3u);
    EXPECT_TRUE(delegate->completions[2].second->is(
        RemotePasscodeConnection::kUnlockingErrorDomain, RemotePasscodeConnection::kErrorWatchLocked));
    EXPECT_EQ(delegate->unlocks, 1);
}

TEST_F(WatchTest, MessagingServiceSeesTheDefaultPairedWatch)
{
    auto watch = addWatch();
    DeviceMessagingService service("com.quelm.private.quorrin.walbo.provisioning");
    // Before pairing, a watch that exists is not listed, and the default identifier is an empty
    // string rather than an error.
    EXPECT_TRUE(service.devices().empty());
    EXPECT_EQ(DeviceMessagingService::defaultPairedDeviceIdentifier(), "");
    auto device = pairByMagicCode(watch);
    ASSERT_TRUE(device);
    auto devices = service.devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].identifier, device->pairingID());
    EXPECT_TRUE(devices[0].isDefaultPairedDevice);
    EXPECT_TRUE(devices[0].isConnected);
    watch->setReachable(false);
    // Asks for the list again, since the connection state belongs to the moment of the call. The
    // watch stays in the list although it cannot be reached.
    EXPECT_FALSE(service.devices()[0].isConnected);
}

TEST(PairingSupportKitTest, HexIsParsedStrictly)
{
    EXPECT_EQ(PairingSupportKit::dataFromHexString("00ff7A"), std::optional<Data>(Data { 0x00, 0xff, 0x7a }));
    // Empty text is valid and gives empty data, which differs from the missing value that stands
    // for a parse error.
    EXPECT_EQ(PairingSupportKit::dataFromHexString(""), std::optional<Data>(Data {}));
    // Refused are an odd number of digits, a letter that is no hex digit, blanks on either side, a
    // sign and a 0x prefix. Number parsers of the standard library accept several of these, so a
    // rewrite on top of them would need its own checks.
    for (auto bad : { "0", "0g", " 00", "00 ", "+1", "0x00" })
        EXPECT_FALSE(PairingSupportKit::dataFromHexString(bad).has_value()) << bad;
    EXPECT_EQ(PairingSupportKit::hexStringFromData(Data { 0xab, 0x01 }), "ab01");
}

TEST(PairingSupportKitTest, AdvertisingInfoNeedsEveryField)
{
    // The three numbers are pairing version, material and size, in this order; they differ so that
    // a swap would be noticed.
    auto name = PairingSupportKit::advertisedNameFromInfo("Watch 0001", 3, 2, 1);
    auto info = PairingSupportKit::advertisingInfoFromAdvertisedName(name);
    EXPECT_EQ(info[PairingSupportConstants::kAdvertisingPairingVersionKey], Value(3));
    EXPECT_EQ(info[PairingSupportConstants::kAdvertisingMaterialKey], Value(2));
    EXPECT_EQ(info[PairingSupportConstants::kAdvertisingSizeKey], Value(1));
    // One field too few, one too many, a version that is no number and an empty size. Each gives
    // an empty dictionary and not a partly filled one.
    for (auto bad : { "Watch#3#2", "Watch#3#2#1#0", "Watch#x#2#1", "Watch#3#2#" })
        EXPECT_TRUE(PairingSupportKit::advertisingInfoFromAdvertisedName(bad).empty()) << bad;
}

TEST(PairingSupportKitTest, MagicCodeFieldsAreThoseItWasMadeFrom)
{
    auto code = PairingSupportKit::magicCodeFromBluetoothDataAndName(Data { 0xab, 0x01 }, "Watch 0001", 3, 2, 1);
    auto fields = PairingSupportKit::magicCodeFields(code);
    // The assertion has to be fatal, as the fields are read by index below. Their order is code
    // version, pairing version, name, Bluetooth data in hex, material, size.
    ASSERT_EQ(fields.size(), PairingSupportConstants::kMagicCodeFieldCount);
    EXPECT_EQ(fields[0], PairingSupportConstants::kMagicCodeVersion);
    EXPECT_EQ(fields[1], "3");
    EXPECT_EQ(fields[2], "Watch 0001");
    EXPECT_EQ(fields[3], "ab01");
    EXPECT_EQ(fields[4], "2");
    EXPECT_EQ(fields[5], "1");
    // Empty fields stay in their places.
    std::string divider = PairingSupportConstants::kMagicCodeDivider;
    // Two dividers in a row enclose an empty field, so the parts are a, nothing and b. Dropping
    // the empty one would shift the later fields to wrong indices.
    EXPECT_EQ(PairingSupportKit::magicCodeFields("a" + divider + divider + "b").size(), 3u);
}

TEST(ProgressRingModelTest, AnimatesTowardsTheTarget)
{
    ProgressRingModel ring;
    ring.setCurrentProgress(0.5f);
    EXPECT_FLOAT_EQ(ring.displayedProgressAfter(0), 0);
    // Half the duration covers half of the way from 0 to 0.5, which is 0.25. Once the animation is
    // over, the value stays at the target.
    EXPECT_FLOAT_EQ(ring.displayedProgressAfter(ProgressRingModel::kAnimationDuration / 2), 0.25f);
    EXPECT_FLOAT_EQ(ring.displayedProgressAfter(1), 0.5f);
    ring.setCurrentProgress(7);
    // Progress above 1 is limited to a full ring.
    EXPECT_FLOAT_EQ(ring.animationTarget(), 1);
}

TEST_F(WatchTest, ScriptedPairAnswersItsOwnPairingRequestOnce)
{
    ASSERT_TRUE(SimulatedWatchScript::execute("watch add \"Vesk 42\"").ok());
    // The quoted name after @ picks the watch a command is for. Being away makes the pairing
    // command fail until the watch is nearby again.
    ASSERT_TRUE(SimulatedWatchScript::execute("watch @\"Vesk 42\" away").ok());
    EXPECT_FALSE(SimulatedWatchScript::execute("watch @\"Vesk 42\" pair").ok()); // not nearby
    ASSERT_TRUE(SimulatedWatchScript::execute("watch @\"Vesk 42\" nearby").ok());
    ASSERT_TRUE(SimulatedWatchScript::execute("watch @\"Vesk 42\" pair").ok());
    // Pairing goes through discovery, handshake and compatibility check one after another, so the
    // clock has to move by the sum of the three delays.
    env.advance(PairedWatchRegistry::kDiscoveryDelay + PairedWatchRegistry::kHandshakeDelay
        + PairedWatchRegistry::kCompatibilityCheckDelay);
    auto paired = registry->pairedDevices();
    ASSERT_EQ(paired.size(), 1u);
    EXPECT_TRUE(SimulatedWatchCenter::shared().watchWithAdvertisedName("Vesk 42")->isPaired());
    EXPECT_FALSE(SimulatedWatchScript::execute("watch @\"Vesk 42\" pair").ok()); // already paired
    ASSERT_TRUE(SimulatedWatchScript::execute("watch sync-complete").ok());
    env.runUntilIdle();
    EXPECT_TRUE(PairingSupportKit::isPairedSyncComplete());

    // A later pairing by the app is not answered for it.
    ASSERT_TRUE(SimulatedWatchScript::execute("watch add \"Second\"").ok());
    ASSERT_TRUE(SimulatedWatchScript::execute("watch @\"Second\" nearby").ok());
    auto second = SimulatedWatchCenter::shared().watchWithAdvertisedName("Second");
    // Pairing is started directly at the registry here. The script answers only the request it
    // made itself, so this one stays unanswered and the second watch remains unpaired after
    // discovery and handshake.
    registry->discoverAndPairWithOutOfBandName("Second", second->identity().bluetoothData, nullptr);
    env.advance(PairedWatchRegistry::kDiscoveryDelay + PairedWatchRegistry::kHandshakeDelay + 1);
    EXPECT_FALSE(second->isPaired());
}

TEST_F(WatchTest, ScriptCommandsAreCheckedStrictly)
{
    // The rows run in order on the same simulated watches, so a row can depend on one before it:
    // Second Watch is added first and sent away next. Sync progress is refused here because
    // nothing is paired yet; the same command succeeds at the end of the test.
    struct Case {
        const char* line;
        bool ok;
    } cases[] = {
        { "watch nearby", true },
        { "watch code", true },
        { "watch fail-pairing 25", true },
        { "watch fail-pairing 25x", false },
        { "watch fail-pairing", false },
        { "watch fail-pairing -1", false },
        { "watch sync-progress 0.5", false }, // not paired yet
        { "watch sync-progress 1.5", false },
        { "watch passkey", false },
        { "watch frobnicate", false },
        { "watch", false },
        { "watch @\"No Such\" code", false },
        { "watch add \"Watch~2\"", false },
        { "watch add \"Second Watch\" version=2 material=3", true },
        { "watch @\"Second Watch\" away", true },
        { "watch add \"Unterminated", false },
        { "watch offer-update 2.1 13S200 size=big", false },
        { "watch offer-update 2.1 13S200 name=\"Watch OS 2.1\"", true },
        { "watch offer-update 2.1 13S200 size=5 name=\"Watch OS 2.1\"", true },
        { "watch offer-update 2.1 13S200 name=\"unterminated", false },
        { "watch offer-update 2.1 13S200 name=\"Watch\"OS", false },
        { "watch offer-update 2.1 13S200 na\"me=x\"", false },
        { "watch offer-update 2.1 13S200 name=a\"b\"", false },
        { "phone tap OK", false },
    };
    for (auto& c : cases)
        EXPECT_EQ(SimulatedWatchScript::execute(c.line).ok(), c.ok) << c.line;
    auto code = SimulatedWatchScript::execute("watch code");
    ASSERT_TRUE(code.ok());
    // What identifies the code, never its out-of-band key.
    auto& first = *SimulatedWatchCenter::shared().watches().front();
    // The script's answer may end up in printed output, so it has to show the redacted form. The
    // checks below make sure that field 3, the hex data, does not occur anywhere in it.
    EXPECT_EQ(*code, first.redactedMagicCode());
    EXPECT_NE(code->find("<redacted>"), std::string::npos);
    auto key = PairingSupportKit::magicCodeFields(first.magicCode()).at(3);
    EXPECT_EQ(code->find(key), std::string::npos);
    EXPECT_EQ(first.screenText(), "pairing code " + *code);
    EXPECT_FALSE(SimulatedWatchCenter::shared().watchWithAdvertisedName("Second Watch")->isNearby());
    // The quoted value of a KEY="VALUE" argument keeps its blanks.
    auto tokens = SimulatedWatchScript::tokenize("watch offer-update 2.1 13S200 name=\"Watch OS 2.1\"");
    ASSERT_TRUE(tokens.ok());
    // Quotes group the words and are then removed, so the whole argument arrives as one token with
    // its blanks.
    EXPECT_EQ(tokens->back(), "name=Watch OS 2.1");
    // check() looks only at the form of a line and runs nothing. It therefore accepts a command
    // for a watch that does not exist yet, while execute() refused the unknown name in the table.
    EXPECT_TRUE(SimulatedWatchScript::check("watch offer-update 2.1 13S200 name=\"Watch OS 2.1\"").ok());
    EXPECT_FALSE(SimulatedWatchScript::check("watch offer-update").ok());
    EXPECT_FALSE(SimulatedWatchScript::check("watch frobnicate").ok());
    EXPECT_TRUE(SimulatedWatchScript::check("watch @\"Not Yet Added\" nearby").ok()) << "the watch comes later";
    EXPECT_TRUE(SimulatedWatchScript::handlesLine("watch nearby"));
    EXPECT_FALSE(SimulatedWatchScript::handlesLine("tap Start"));

    // The table left a pairing failure with code 25 arranged. Code 0 takes it back, or the pairing
    // on the next line would fail.
    ASSERT_TRUE(SimulatedWatchScript::execute("watch fail-pairing 0").ok());
    ASSERT_TRUE(pairByMagicCode(SimulatedWatchCenter::shared().watches().front()));
    EXPECT_TRUE(SimulatedWatchScript::execute("watch sync-progress 0.5").ok());
    env.runUntilIdle();
    EXPECT_DOUBLE_EQ(SimulatedWatchCenter::shared().watches().front()->initialSyncProgress(), 0.5);
}

TEST_F(WatchTest, WatchPagesListsThePagesMirroredAndChecksThePushedOnes)
{
    auto watch = addWatch();
    // With nothing shown yet, the command still succeeds and says so in words.
    auto none = SimulatedWatchScript::execute("watch pages");
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, "no pages");
    ASSERT_TRUE(pairByMagicCode(watch));
    auto channel = SetupChannelController::create();
    channel->tellWatchToPushPageType(3);
    channel->tellWatchToPushPageType(7);
    channel->tellWatchToPopToPageType(3);
    // A message of another kind, sent to show that it does not turn up among the pages.
    channel->sendDiagnosticsChoice(false);
    env.runUntilIdle();
    struct Case {
        const char* line;
        bool ok;
    };
    // Given numbers must match the pushed pages completely and in order. Pushes 3 and 7 make 3 7
    // the only match: 3 alone is too short, 7 3 is turned round, and 3 7 3 counts the pop, which
    // is not a push.
    for (auto c : { Case { "watch pages", true }, Case { "watch pages 3 7", true }, Case { "watch pages 3", false },
             Case { "watch pages 7 3", false }, Case { "watch pages 3 7 3", false } }) {
        SCOPED_TRACE(c.line);
        auto answer = SimulatedWatchScript::execute(c.line);
        EXPECT_EQ(answer.ok(), c.ok);
        if (answer.ok())
            EXPECT_EQ(*answer, "push 3, push 7, pop-to 3");
        else
            EXPECT_EQ(answer.error().description(), "the watch was shown push 3, push 7, pop-to 3");
    }
}
