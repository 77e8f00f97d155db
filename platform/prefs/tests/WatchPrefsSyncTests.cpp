/*
 * These tests pin down how preferences travel between the phone and a simulated watch. An accessor
 * reads and writes the phone's copy of a watch domain, a sync manager pushes named keys from that
 * copy (or from the phone's own domain) to the watch side, and the tests then read WatchSideStore
 * to see what arrived. The active-watch provider and the push log are process-wide, so the fixture
 * sets them up before each test and clears them after it. Files live under a scoped root that
 * belongs to the fixture.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/testing/FileIdentity.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/prefs/WatchSideStore.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace vyra;
using vyra::testing::identityOf;

namespace {

namespace fs = std::filesystem;

constexpr const char* kPairingID = "6A1F0C2E-PAIR";
// Built during static initialisation, before any fixture has made its ScopedRoot. The root of the
// running test can therefore only come in later, when the path is resolved to a file.
const std::string kStorePath = ContainerPaths::libraryPath("PairingStores/6A1F0C2E-PAIR");

class WatchPrefsSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log is static and tests compare it as a whole, so one entry left by an earlier test
        // would fail them.
        WatchPrefsSync::clearPushLog();
        setActive(WatchPairing { kPairingID, kStorePath });
    }
    void TearDown() override
    {
        // Drops the provider, so no later test sees this pairing as active by accident.
        WatchPrefsSync::setActiveWatchProvider(nullptr);
        WatchPrefsSync::clearPushLog();
    }
    // Replaces the provider for the whole process. The lambda holds its own copy of the pairing,
    // so it stays valid after this call returns; nullopt stands for having no active watch.
    void setActive(std::optional<WatchPairing> pairing)
    {
        WatchPrefsSync::setActiveWatchProvider([pairing] { return pairing; });
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so the root is in
    // place during both.
    vyra::testing::ScopedRoot m_root;
};

}

TEST_F(WatchPrefsSyncTest, AccessorKeepsThePhoneCopyUnderThePairingStore)
{
    WatchPrefsDomainAccessor accessor("com.quelm.vesk", kPairingID, kStorePath);
    ASSERT_TRUE(accessor.isBound());
    ASSERT_TRUE(accessor.setBoolForKey(true, "wornOnRightArm").ok());
    ASSERT_TRUE(accessor.setIntegerForKey(3, "count").ok());
    ASSERT_TRUE(accessor.setDoubleForKey(1.5, "ZoomPreferredMaximumZoomScale").ok());
    ASSERT_TRUE(accessor.setObjectForKey(Array { "en", "fr" }, "QuelmLanguages").ok());
    ASSERT_TRUE(accessor.setObjectForKey(Data { 1, 2 }, "IconPositions").ok());
    ASSERT_TRUE(accessor.synchronize().ok());

    EXPECT_EQ(
        accessor.store()->filePath(), ContainerPaths::resolve(kStorePath) / "Preferences" / "com.quelm.vesk.plist");
    EXPECT_TRUE(fs::exists(accessor.store()->filePath()));

    // Another accessor of the same domain and watch, opened for one call, sees the values.
    WatchPrefsDomainAccessor again("com.quelm.vesk");
    // The one-argument constructor was given no pairing; it takes the ID from the active-watch
    // provider that SetUp installed.
    EXPECT_EQ(again.pairingID(), kPairingID);
    // Starts as false and must become true for the stored key, then go back to false for the
    // missing one. Only this flag tells a stored false from an absent key, as boolForKey returns
    // false for both.
    bool exists = false;
    EXPECT_TRUE(again.boolForKey("wornOnRightArm", &exists));
    EXPECT_TRUE(exists);
    EXPECT_EQ(again.integerForKey("count"), 3);
    EXPECT_EQ(again.doubleForKey("ZoomPreferredMaximumZoomScale"), 1.5);
    EXPECT_EQ(again.arrayForKey("QuelmLanguages"), (Array { "en", "fr" }));
    EXPECT_EQ(again.dataForKey("IconPositions"), (Data { 1, 2 }));
    EXPECT_FALSE(again.boolForKey("invertUI", &exists));
    EXPECT_FALSE(exists);
    EXPECT_EQ(again.stringForKey("QuelmLocale"), std::nullopt);

    // A different watch has a domain of its own.
    WatchPrefsDomainAccessor otherWatch("com.quelm.vesk", "OTHER", ContainerPaths::libraryPath("PairingStores/OTHER"));
    EXPECT_TRUE(otherWatch.objectForKey("wornOnRightArm").isNull());
    // Nothing went to the watch: only pushes do that.
    EXPECT_TRUE(WatchPrefsSync::watchSideValue(kPairingID, "com.quelm.vesk", "wornOnRightArm").isNull());
    // synchronize() on the accessor above saved the phone's copy and still added nothing here, so
    // saving and pushing are separate steps.
    EXPECT_TRUE(WatchPrefsSync::pushLog().empty());
}

TEST_F(WatchPrefsSyncTest, PushCarriesExactlyTheKeySet)
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(".GlobalPreferences");
    ASSERT_TRUE(accessor->setObjectForKey("fr_FR", "QuelmLocale").ok());
    ASSERT_TRUE(accessor->setObjectForKey(Array { "fr" }, "QuelmLanguages").ok());
    ASSERT_TRUE(accessor->setBoolForKey(true, "QuelmICUForce24HourTime").ok());
    ASSERT_TRUE(accessor->synchronize().ok());

    WatchPrefsSyncManager manager;
    // Three keys are in the copy but only one is named. The watch must end up with that key alone,
    // which is why the whole domain is compared below and not just one value.
    ASSERT_TRUE(manager.synchronizeVeskDomain(".GlobalPreferences", { "QuelmLanguages" }).ok());
    EXPECT_EQ(WatchPrefsSync::pushLog(),
        (std::vector<WatchPrefsPush> { { ".GlobalPreferences", { "QuelmLanguages" }, kPairingID, false } }));
    auto watch = WatchSideStore::shared()->domain(kPairingID, ".GlobalPreferences");
    EXPECT_EQ(watch, (Dictionary { { "QuelmLanguages", Array { "fr" } } }));
    EXPECT_EQ(WatchPrefsSync::watchSideDirectory(kPairingID), m_root.path() / "var/watch/6A1F0C2E-PAIR/Preferences");

    // The region write: the locale set, both hour keys removed, all three pushed.
    ASSERT_TRUE(WatchSideStore::shared()
                    ->applyChanges(kPairingID, ".GlobalPreferences", { { "QuelmICUForce12HourTime", true } }, {})
                    .ok());
    // The two removals differ: the 24-hour key was set in the copy earlier, while the 12-hour key
    // was put only on the watch side. Removing a key the copy never held must still succeed.
    ASSERT_TRUE(accessor->removeObjectForKey("QuelmICUForce24HourTime").ok());
    ASSERT_TRUE(accessor->removeObjectForKey("QuelmICUForce12HourTime").ok());
    // Cleared so that the next comparison sees the second push alone.
    WatchPrefsSync::clearPushLog();
    ASSERT_TRUE(manager
                    .synchronizeVeskDomain(
                        ".GlobalPreferences", { "QuelmLocale", "QuelmICUForce24HourTime", "QuelmICUForce12HourTime" })
                    .ok());
    EXPECT_EQ(WatchPrefsSync::pushLog(),
        (std::vector<WatchPrefsPush> { { ".GlobalPreferences",
            { "QuelmICUForce12HourTime", "QuelmICUForce24HourTime", "QuelmLocale" }, kPairingID, false } }));
    watch = WatchSideStore::shared()->domain(kPairingID, ".GlobalPreferences");
    // A named key that is absent from the copy is deleted on the watch, so the 12-hour key is
    // gone. QuelmLanguages was not named in the second push and stays as the first one left it.
    EXPECT_EQ(watch, (Dictionary { { "QuelmLanguages", Array { "fr" } }, { "QuelmLocale", "fr_FR" } }));
}

TEST_F(WatchPrefsSyncTest, PhoneDomainPushMirrorsThePhoneValues)
{
    // One domain name, two separate stores: the phone's own domain holds 1 and the watch's copy
    // holds 2. The different numbers show which store each push read.
    auto phone = PrefsDomainStore::forDomain("com.quelm.PeoplePicker");
    ASSERT_TRUE(phone->setObjectForKey(1, "sortOrder").ok());
    WatchPrefsDomainAccessor watchCopy("com.quelm.PeoplePicker");
    ASSERT_TRUE(watchCopy.setObjectForKey(2, "sortOrder").ok());

    WatchPrefsSyncManager manager;
    ASSERT_TRUE(manager.synchronizePhoneDomain("com.quelm.PeoplePicker", { "sortOrder" }).ok());
    EXPECT_EQ(WatchPrefsSync::watchSideValue(kPairingID, "com.quelm.PeoplePicker", "sortOrder"), Value(1));
    ASSERT_TRUE(manager.synchronizeVeskDomain("com.quelm.PeoplePicker", { "sortOrder" }).ok());
    EXPECT_EQ(WatchPrefsSync::watchSideValue(kPairingID, "com.quelm.PeoplePicker", "sortOrder"), Value(2));
    // The last field tells the two pushes apart: true for the phone's own domain, false for the
    // watch's copy.
    EXPECT_EQ(WatchPrefsSync::pushLog(),
        (std::vector<WatchPrefsPush> { { "com.quelm.PeoplePicker", { "sortOrder" }, kPairingID, true },
            { "com.quelm.PeoplePicker", { "sortOrder" }, kPairingID, false } }));
}

// Covers a copy changed by another process while this one still holds older values: the push must
// send what is stored, not what this process remembers.
TEST_F(WatchPrefsSyncTest, PushSendsWhatAnotherProcessWroteToTheCopy)
{
    WatchPrefsDomainAccessor accessor("com.quelm.VeskMaps");
    ASSERT_TRUE(accessor.setBoolForKey(true, "turnAlertsEnabled").ok());
    pid_t pid = ::fork();
    if (pid == 0) {
        // The child opens its own accessor instead of using the inherited one. It leaves through
        // _exit, so no exit handlers or destructors run there, the fixture's included, and its
        // exit code carries the result because a failed expectation in the child would not reach
        // the parent.
        WatchPrefsDomainAccessor child("com.quelm.VeskMaps", kPairingID, kStorePath);
        ::_exit(child.setBoolForKey(false, "turnAlertsEnabled").ok() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The parent's accessor still answers with its own earlier value; only synchronize() below
    // makes it pick up the child's false.
    EXPECT_TRUE(accessor.boolForKey("turnAlertsEnabled"));
    ASSERT_TRUE(WatchPrefsSyncManager().synchronizeVeskDomain("com.quelm.VeskMaps", { "turnAlertsEnabled" }).ok());
    EXPECT_EQ(WatchPrefsSync::watchSideValue(kPairingID, "com.quelm.VeskMaps", "turnAlertsEnabled"), Value(false));
    ASSERT_TRUE(accessor.synchronize().ok());
    EXPECT_FALSE(accessor.boolForKey("turnAlertsEnabled"));
}

TEST_F(WatchPrefsSyncTest, NoActiveWatchMeansUnboundAndNoPush)
{
    // Overrides the pairing from SetUp, so both the accessor and the manager find no watch.
    setActive(std::nullopt);
    WatchPrefsDomainAccessor accessor("com.quelm.vesk");
    EXPECT_FALSE(accessor.isBound());
    EXPECT_FALSE(accessor.setBoolForKey(true, "invertUI").ok());
    // Reads on an unbound accessor give the default value instead of failing; writes report an
    // error.
    EXPECT_FALSE(accessor.boolForKey("invertUI"));
    auto status = WatchPrefsSyncManager().synchronizeVeskDomain("com.quelm.vesk", { "invertUI" });
    ASSERT_FALSE(status.ok());
    // Both the error domain and the code are checked, so a push that failed for some other reason
    // would not pass.
    EXPECT_TRUE(status.error().is(WatchPrefsSync::kErrorDomain, WatchPrefsSync::kErrorNoActiveWatch));
    EXPECT_TRUE(WatchPrefsSync::pushLog().empty());
    EXPECT_FALSE(WatchPrefsSync::isInitialSyncComplete());
}

TEST_F(WatchPrefsSyncTest, HostileNamesNeverLeaveTheirFolders)
{
    // An empty ID, a parent reference, a climbing path and a nested path: none is a single plain
    // folder name, and each must be refused by every entry point that takes an ID.
    const char* badIDs[] = { "", "..", "../../etc", "a/b" };
    for (const char* id : badIDs) {
        WatchPrefsDomainAccessor accessor("com.quelm.vesk", id, kStorePath);
        EXPECT_FALSE(accessor.isBound()) << id;
        EXPECT_FALSE(accessor.setBoolForKey(true, "k").ok()) << id;
        EXPECT_TRUE(WatchPrefsSync::watchSideDirectory(id).empty()) << id;
        EXPECT_FALSE(WatchSideStore::shared()->replaceDomain(id, "com.quelm.vesk", { { "k", 1 } }).ok()) << id;
        // The manager takes no ID, so the bad one has to reach it through the provider.
        setActive(WatchPairing { id, kStorePath });
        EXPECT_FALSE(WatchPrefsSyncManager().synchronizeVeskDomain("com.quelm.vesk", { "k" }).ok()) << id;
    }
    // With a good pairing back in place, the next two refusals can only come from the domain
    // names.
    setActive(WatchPairing { kPairingID, kStorePath });
    EXPECT_FALSE(WatchPrefsSyncManager().synchronizeVeskDomain("../../x", { "k" }).ok());
    EXPECT_FALSE(WatchPrefsSyncManager().synchronizePhoneDomain("a/b", { "k" }).ok());
    EXPECT_TRUE(WatchPrefsSync::pushLog().empty());
    // A store path that climbs stays under the root.
    EXPECT_EQ(WatchPrefsSync::phoneSideDirectory("/../../../tmp/x"), m_root.path() / "tmp/x/Preferences");
    // Refused calls must leave nothing behind, not even an empty folder.
    EXPECT_TRUE(fs::is_empty(m_root.path()));
}

TEST_F(WatchPrefsSyncTest, WatchSideStoreServesTheSimulatedWatch)
{
    auto store = WatchSideStore::shared();
    // Writes the watch side directly, as if the watch had set the values itself; no push is
    // involved.
    ASSERT_TRUE(store->replaceDomain(kPairingID, "com.quelm.Merrow", { { "InLockout", true } }).ok());
    ASSERT_TRUE(store->replaceDomain(kPairingID, "com.quelm.vesk", { { "invertUI", false } }).ok());
    EXPECT_EQ(store->valueForKey(kPairingID, "com.quelm.Merrow", "InLockout"), Value(true));
    EXPECT_EQ(store->domainNames(kPairingID), (std::vector<std::string> { "com.quelm.Merrow", "com.quelm.vesk" }));

    // A change made on the watch comes back to the phone's copy.
    ASSERT_TRUE(WatchPrefsSync::deliverFromWatch({ kPairingID, kStorePath }, "com.quelm.Merrow", { "InLockout" }).ok());
    WatchPrefsDomainAccessor phoneCopy("com.quelm.Merrow");
    // The key was never set through an accessor, so the value can only have come from the
    // delivery.
    EXPECT_TRUE(phoneCopy.boolForKey("InLockout"));

    ASSERT_TRUE(store->eraseAll(kPairingID).ok());
    // Asking for an erased domain gives an empty dictionary, not an error.
    EXPECT_TRUE(store->domain(kPairingID, "com.quelm.Merrow").empty());
    EXPECT_TRUE(store->domainNames(kPairingID).empty());
}

TEST_F(WatchPrefsSyncTest, InitialSyncStateIsPerPairing)
{
    // The form without an argument answers for the active pairing, here kPairingID, so the
    // per-pairing setter below changes its result.
    EXPECT_FALSE(WatchPrefsSync::isInitialSyncComplete());
    ASSERT_TRUE(WatchPrefsSync::setInitialSyncCompleteForPairing(kPairingID, true).ok());
    EXPECT_TRUE(WatchPrefsSync::isInitialSyncComplete());
    EXPECT_FALSE(WatchPrefsSync::isInitialSyncCompleteForPairing("OTHER"));
    ASSERT_TRUE(WatchPrefsSync::setInitialSyncCompleteForPairing(kPairingID, false).ok());
    EXPECT_FALSE(WatchPrefsSync::isInitialSyncComplete());
    // Pairing IDs are checked here too: one that climbs out of its folder is refused.
    EXPECT_FALSE(WatchPrefsSync::setInitialSyncCompleteForPairing("../x", true).ok());
}

TEST_F(WatchPrefsSyncTest, APushOfUnchangedValuesIsRecordedAndRewritesNothing)
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.vesk");
    ASSERT_TRUE(accessor->setBoolForKey(true, "wornOnRightArm").ok());
    WatchPrefsSyncManager manager;
    // invertUI is set on neither side, so the push also covers a key with nothing to send and
    // nothing to delete.
    const std::set<std::string> keys { "wornOnRightArm", "invertUI" };
    ASSERT_TRUE(manager.synchronizeVeskDomain("com.quelm.vesk", keys).ok());
    fs::path watchFile = WatchPrefsSync::watchSideDirectory(kPairingID) / "com.quelm.vesk.plist";
    auto first = identityOf(watchFile);
    // Makes sure the file exists; otherwise the later equality checks could pass by comparing two
    // missing files.
    ASSERT_NE(first.inode, 0u);

    // The same values again (and a key absent on both sides): the push is made and logged, the watch's file
    // and the phone's copy stay as they are.
    auto phoneCopy = identityOf(accessor->store()->filePath());
    ASSERT_TRUE(accessor->setBoolForKey(true, "wornOnRightArm").ok());
    ASSERT_TRUE(manager.synchronizeVeskDomain("com.quelm.vesk", keys).ok());
    EXPECT_EQ(identityOf(accessor->store()->filePath()), phoneCopy);
    EXPECT_EQ(identityOf(watchFile), first);
    const WatchPrefsPush push { "com.quelm.vesk", keys, kPairingID, false };
    EXPECT_EQ(WatchPrefsSync::pushLog(), (std::vector<WatchPrefsPush> { push, push }));

    // An integer where the watch holds a bool is a change.
    ASSERT_TRUE(accessor->setIntegerForKey(1, "wornOnRightArm").ok());
    ASSERT_TRUE(manager.synchronizeVeskDomain("com.quelm.vesk", keys).ok());
    // Value(true) and Value(1) count as different because their types differ, so this push must
    // rewrite the file.
    EXPECT_NE(identityOf(watchFile), first);
    EXPECT_EQ(WatchPrefsSync::watchSideValue(kPairingID, "com.quelm.vesk", "wornOnRightArm"), Value(1));
    EXPECT_EQ(WatchPrefsSync::pushLog().size(), 3u);
}

TEST_F(WatchPrefsSyncTest, InitialSyncCompleteIsWrittenAndAnnouncedOnce)
{
    // Posts are delivered on the main queue, so the counter moves only once runUntilIdle() has run
    // that queue.
    vyra::testing::TaskEnvironment environment;
    int posts = 0;
    auto token = CrossProcessNotify::registerDispatch(
        WatchPrefsSync::kInitialSyncCompleteNotification, TaskQueues::main(), [&](int) { ++posts; });
    ASSERT_TRUE(token.ok());
    ASSERT_TRUE(WatchPrefsSync::setInitialSyncCompleteForPairing(kPairingID, true).ok());
    environment.runUntilIdle();
    EXPECT_EQ(posts, 1);
    // The marker sits beside the Preferences folder, not in it, so it cannot be taken for a domain
    // file.
    fs::path marker = WatchPrefsSync::watchSideDirectory(kPairingID).parent_path() / "InitialSyncComplete";
    auto written = identityOf(marker);
    ASSERT_NE(written.inode, 0u);

    ASSERT_TRUE(WatchPrefsSync::setInitialSyncCompleteForPairing(kPairingID, true).ok());
    environment.runUntilIdle();
    // Setting a flag that is already set neither posts again nor touches the marker file.
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(identityOf(marker), written);

    // Turned off and on again: announced again.
    ASSERT_TRUE(WatchPrefsSync::setInitialSyncCompleteForPairing(kPairingID, false).ok());
    ASSERT_TRUE(WatchPrefsSync::setInitialSyncCompleteForPairing(kPairingID, true).ok());
    environment.runUntilIdle();
    // Two and not three: clearing the flag adds no post of its own.
    EXPECT_EQ(posts, 2);
    // The handler holds a reference to the local counter, so it is cancelled before the counter
    // goes out of scope.
    CrossProcessNotify::cancel(*token);
}
