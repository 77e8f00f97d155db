/*
 * Checks the store that keeps the icon graph in the paired watch's preferences. Saving archives
 * the graph, writes it under one key and pushes that key; changes made elsewhere come back through
 * a cross-process notification and reach the delegate. The fixture installs a fixed test pairing
 * before a store is created and removes it afterwards, because provider and push log are shared by
 * the whole process. Notifications are delivered only while the task environment runs, so tests
 * post, call runUntilIdle, and then look at the listener.
 */
#include "layout-editor/tests/GraphTestSupport.h"

#include "layout-editor/UI/Vorpa/Models/MRWIconPositionsStore.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/ObjectArchiver.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/watch/SimulatedWatchHomeScreen.h"
#include "platform/watch/SimulatedWatchOwnApps.h"

#include <filesystem>
#include <fstream>

using namespace layouttest;
using MRW::Hex;

namespace {

// The same identifier is the last folder of the store path below and the key by which the watch's
// side is queried.
constexpr const char* kPairingID = "LAYOUT-TEST-PAIRING";
constexpr const char* kStorePath = "/var/user/Library/PairedDeviceRegistry/LAYOUT-TEST-PAIRING";

class Listener : public MRWIconPostionsStoreDelegate {
public:
    void storeUpdatedIconGraph(MRWIconPositionsStore&, std::shared_ptr<MRWHexAppGraph> graph) override
    {
        // Null graphs are recorded too: a null entry means that an update arrived but held no
        // usable arrangement.
        updates.push_back(graph);
    }
    void storeInitialSyncComplete(MRWIconPositionsStore&, bool complete) override
    {
        syncs += 1;
        // Only completion is expected here, so a call with false fails the test in which it
        // happens.
        EXPECT_TRUE(complete);
    }
    std::vector<std::shared_ptr<MRWHexAppGraph>> updates;
    int syncs = 0;
};

class IconPositionsStoreTest : public GraphTest {
protected:
    IconPositionsStoreTest()
    {
        vyra::WatchPrefsSync::clearPushLog();
        // The provider has to be in place before the test body runs, since a store or accessor
        // made there belongs to the watch that is active.
        vyra::WatchPrefsSync::setActiveWatchProvider([] { return vyra::WatchPairing { kPairingID, kStorePath }; });
    }
    ~IconPositionsStoreTest() override
    {
        // Without this reset the test pairing and its pushes would leak into the next test of the
        // process.
        vyra::WatchPrefsSync::setActiveWatchProvider(nullptr);
        vyra::WatchPrefsSync::clearPushLog();
    }
    // A bundle folder holding DefaultIconPositions.plist with these bytes (none: no such resource).
    vyra::ResourceBundlePtr bundleWithDefaults(std::optional<std::string> contents)
    {
        auto folder = m_root.path() / "Defaults.bundle";
        std::filesystem::create_directories(folder);
        // With no contents the folder still exists, so the bundle is there but lacks the resource.
        if (contents)
            std::ofstream(folder / "DefaultIconPositions.plist") << *contents;
        return vyra::ResourceBundle::bundleWithHostPath(folder);
    }
    // What the phone's copy of the domain holds under "IconPositions".
    std::optional<vyra::Data> storedData()
    {
        // A new accessor that synchronises first sees what was really stored, not what the store
        // under test may still hold in memory.
        auto accessor = vyra::WatchPrefsDomainAccessor::createForActiveWatch(MRWIconPositionsStore::kDomain);
        (void)accessor->synchronize();
        return accessor->dataForKey(MRWIconPositionsStore::kIconPositionsKey);
    }

    // Delivers what notifications have queued; nothing posted reaches a store until a test runs
    // it.
    vyra::testing::TaskEnvironment m_environment;
    std::shared_ptr<Listener> m_listener = std::make_shared<Listener>();
};

const char* kDefaultsXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>com.quelm.merrow.clock</key><array><integer>0</integer><integer>0</integer></array>
<key>com.quelm.VeskCalendar</key><array><integer>0</integer><integer>1</integer></array>
<key>com.quelm.mail</key><array><integer>1</integer><integer>0</integer></array>
</dict></plist>
)";

}

TEST_F(IconPositionsStoreTest, ASavePushesTheKeyAndTheWatchHoldsTheArrangement)
{
    auto store = MRWIconPositionsStore::create(nullptr);
    auto graph = graphWithCells({ { 0, 0 }, { 0, 1 }, { 1, 0 } });
    store->savePositions(graph);
    auto pushes = vyra::WatchPrefsSync::pushLog();
    // One save makes one push, naming just the changed key and not the whole domain.
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].domain, "com.quelm.Merrow");
    EXPECT_EQ(pushes[0].keys, std::set<std::string> { "IconPositions" });
    auto onWatch = vyra::WatchPrefsSync::watchSideValue(kPairingID, "com.quelm.Merrow", "IconPositions");
    ASSERT_TRUE(onWatch.isData());
    // The value is taken from the watch's side and read with the normal reader, which proves that
    // the complete archive arrived and not merely that something was sent.
    auto read = MRWHexAppGraph::unarchiveFromData(onWatch.data());
    ASSERT_TRUE(read);
    EXPECT_EQ(arrangement(*read), arrangement(*graph));
    auto loaded = store->loadPositions();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(arrangement(*loaded), arrangement(*graph));

    // Saving null removes the key, and the removal is pushed as well: it is the second push, and
    // the watch's value becomes null. Without that push the watch would keep the old arrangement.
    store->savePositions(nullptr);
    EXPECT_FALSE(storedData());
    EXPECT_FALSE(store->loadPositions());
    EXPECT_EQ(vyra::WatchPrefsSync::pushLog().size(), 2u);
    EXPECT_TRUE(vyra::WatchPrefsSync::watchSideValue(kPairingID, "com.quelm.Merrow", "IconPositions").isNull());
}

TEST_F(IconPositionsStoreTest, AFailedPushIsLogged)
{
    auto store = MRWIconPositionsStore::create(nullptr);
    // The store is created while a watch is active, and the watch disappears before the save, so
    // it is the push that finds no target.
    vyra::WatchPrefsSync::setActiveWatchProvider([] { return std::optional<vyra::WatchPairing>(); });
    store->savePositions(graphWithCells({ { 0, 0 } }));
    // This local hides the helper logged() that other tests use. The search is for a part of the
    // line, because the log puts a prefix before the message.
    bool logged = false;
    for (auto& line : vyra::SystemConsoleLog::recentLines())
        logged |= line.find("ERROR: failed to push icon positions to the watch") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(IconPositionsStoreTest, AChangeFromTheWatchReachesTheDelegate)
{
    auto store = MRWIconPositionsStore::create(nullptr);
    store->setDelegate(m_listener);
    // Another process writes the copy and announces it.
    auto accessor = vyra::WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.Merrow");
    // The value must be written and synchronised before the notification is posted: the
    // notification carries no data, so the store reads the preferences when it hears of the
    // change.
    auto archived = vyra::ObjectArchiver::archivedDataWithRootObject(graphWithCells({ { 0, 0 }, { 0, 1 } }));
    ASSERT_TRUE(archived);
    ASSERT_TRUE(accessor->setObjectForKey(vyra::Value(*archived), "IconPositions").ok());
    ASSERT_TRUE(accessor->synchronize().ok());
    ASSERT_TRUE(vyra::CrossProcessNotify::post("MRWIconPositionsChangedNotification").ok());
    m_environment.runUntilIdle();
    ASSERT_EQ(m_listener->updates.size(), 1u);
    ASSERT_TRUE(m_listener->updates[0]);
    EXPECT_EQ(arrangement(*m_listener->updates[0]), "0,0@(0,0) 0,1@(0,1)");

    // Three bytes that are no archive. The delegate is still told, with null, so that it can fall
    // back to the defaults, and the reason is logged.
    ASSERT_TRUE(accessor->setObjectForKey(vyra::Value(vyra::Data { 1, 2, 3 }), "IconPositions").ok());
    ASSERT_TRUE(accessor->synchronize().ok());
    ASSERT_TRUE(vyra::CrossProcessNotify::post("MRWIconPositionsChangedNotification").ok());
    m_environment.runUntilIdle();
    ASSERT_EQ(m_listener->updates.size(), 2u);
    EXPECT_FALSE(m_listener->updates[1]);
    EXPECT_TRUE(logged("ERROR: invalid icon positions, resetting to default"));
}

TEST_F(IconPositionsStoreTest, TheInitialSyncIsToldOnce)
{
    auto store = MRWIconPositionsStore::create(nullptr);
    store->setDelegate(m_listener);
    // Setting a delegate while the sync is still open must not call it.
    EXPECT_EQ(m_listener->syncs, 0);
    // First the state, then the announcement: the store has to find the flag set when the
    // notification arrives.
    ASSERT_TRUE(vyra::WatchPrefsSync::setInitialSyncCompleteForPairing(kPairingID, true).ok());
    ASSERT_TRUE(vyra::CrossProcessNotify::post(vyra::WatchPrefsSync::kInitialSyncCompleteNotification).ok());
    m_environment.runUntilIdle();
    EXPECT_EQ(m_listener->syncs, 1);
    EXPECT_TRUE(store->isInitialSyncComplete());

    // A store made after the sync tells a new delegate at once, and the same delegate only once.
    auto later = MRWIconPositionsStore::create(nullptr);
    EXPECT_TRUE(later->isInitialSyncComplete());
    auto other = std::make_shared<Listener>();
    later->setDelegate(other);
    // No runUntilIdle comes before this, so the call is made within setDelegate itself. Setting
    // the same delegate again keeps the count at 1.
    EXPECT_EQ(other->syncs, 1);
    later->setDelegate(other);
    EXPECT_EQ(other->syncs, 1);
}

TEST_F(IconPositionsStoreTest, AReleasedStoreObservesNothing)
{
    auto store = MRWIconPositionsStore::create(nullptr);
    store->setDelegate(m_listener);
    // The test held the only reference, so the store is gone before anything is posted. The
    // listener lives on and would count any call from an observer left behind.
    store.reset();
    ASSERT_TRUE(vyra::CrossProcessNotify::post("MRWIconPositionsChangedNotification").ok());
    ASSERT_TRUE(vyra::CrossProcessNotify::post(vyra::WatchPrefsSync::kInitialSyncCompleteNotification).ok());
    m_environment.runUntilIdle();
    EXPECT_TRUE(m_listener->updates.empty());
    EXPECT_EQ(m_listener->syncs, 0);
}

TEST_F(IconPositionsStoreTest, DefaultPositionsFromTheBundle)
{
    auto store = MRWIconPositionsStore::create(bundleWithDefaults(kDefaultsXml));
    auto defaults = store->loadDefaultPositions();
    ASSERT_TRUE(defaults);
    // arrangement lists apps by identifier, not in the order of the plist. Capital V sorts before
    // the small m, so VeskCalendar comes first.
    EXPECT_EQ(arrangement(*defaults), "com.quelm.VeskCalendar@(0,1) com.quelm.mail@(1,0) com.quelm.merrow.clock@(0,0)");

    EXPECT_FALSE(MRWIconPositionsStore::create(nullptr)->loadDefaultPositions());
    EXPECT_TRUE(logged("ERROR: failed to find default icon position plist"));

    // The log is cleared so that the line for the missing plist does not count towards the single
    // line expected next.
    vyra::SystemConsoleLog::clearRecentLines();
    EXPECT_FALSE(MRWIconPositionsStore::create(bundleWithDefaults("<plist><dict><key>"))->loadDefaultPositions());
    auto lines = vyra::SystemConsoleLog::recentLines();
    // rfind with position 0 can match only at the start, so a result of 0 means the line begins
    // with this text. What follows the colon is the parser's own wording and is left open.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(
        lines[0].rfind("Error MerrowLayoutSettings: ERROR: failed to parse default icon position plist: ", 0), 0u);
}

// The watch's own arrangement and the one this bundle resets to are the same defaults.
TEST_F(IconPositionsStoreTest, TheBundlesDefaultsAreTheWatchsOwn)
{
    // The shipped file is read directly and decoded with the watch's reader, without a store, so
    // the two sets of defaults are compared cell by cell and cannot drift apart unnoticed.
    auto bytes
        = vyra::FileUtilities::readFile(std::filesystem::path(LAYOUT_EDITOR_RESOURCES) / "DefaultIconPositions.plist");
    ASSERT_TRUE(bytes.ok());
    auto plist = vyra::PropertyListCodec::parse(*bytes);
    ASSERT_TRUE(plist.ok());
    auto cells = vyra::SimulatedWatchHomeScreen::cellsOfPropertyList(*plist);
    ASSERT_TRUE(cells.ok());
    EXPECT_EQ(*cells, vyra::SimulatedWatchOwnApps::defaultIconPositions());
}
