// The maps pane loaded from its bundle: the turn-alerts switch, its one-key push, the glance row and the
// shared accessor's life across an unpair.
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/ui/GlanceSettingsStore.h"
#include "plugins/testing/PlugInPaneTest.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Opens the maps pane through its bundle, as the settings app would, and reaches the stored values
// through an accessor of its own.
class MapsPaneTest : public vyra::testing::PlugInPaneTest {
protected:
    std::shared_ptr<CompanionPaneController> openPane()
    {
        auto pane = openBundle<CompanionPaneController>("VeskMapsBridgeSettings");
        EXPECT_TRUE(pane);
        return pane;
    }

    // Finds the switch by its getter name, because its position shifts by one when the glance row
    // is present. Returns null when there is no such row.
    static SpecifierPtr switchRow(const SpecifierList& rows)
    {
        for (auto& row : rows) {
            if (row->cellType() == CellType::Switch && row->getter() == "_turnAlertsEnabled:")
                return row;
        }
        return nullptr;
    }

    // A separate accessor from the one the pane uses, synchronized before it is returned, so a
    // check sees what was really stored.
    static WatchPrefsDomainAccessorPtr mapsDomain()
    {
        auto accessor = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.VeskMaps");
        (void)accessor->synchronize();
        return accessor;
    }
};

TEST_F(MapsPaneTest, SwitchReadsTheStoredValueAndOnWhenThereIsNone)
{
    struct Case {
        const char* name;
        Value stored;
        bool shown;
    };
    // The last case stores an array: the key exists but holds no boolean, so the switch falls back
    // to on just as it does for a missing key.
    const Case cases[] = {
        { "never stored: on", Value(), true },
        { "stored NO", Value(false), false },
        { "stored YES", Value(true), true },
        { "not a boolean: on", Value(Array { Value(1) }), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto accessor = mapsDomain();
        // A null value stands for "never stored", so the key is removed; this also clears what the
        // case before left behind.
        if (c.stored.isNull())
            ASSERT_TRUE(accessor->removeObjectForKey("turnAlertsEnabled").ok());
        else
            ASSERT_TRUE(accessor->setObjectForKey(c.stored, "turnAlertsEnabled").ok());
        // The pane reads through another accessor, so the value has to be written out before the
        // pane opens.
        ASSERT_TRUE(accessor->synchronize().ok());
        auto pane = openPane();
        auto row = switchRow(pane->applicationGroupSpecifiers());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->performGetter(), Value(c.shown));
    }
}

TEST_F(MapsPaneTest, TurningAlertsOffStoresNoAndPushesOnlyThatKey)
{
    auto pane = openPane();
    auto row = switchRow(pane->applicationGroupSpecifiers());
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->performSetter(Value(false)));

    // The flag proves that false was really stored; without it, a key that was never written could
    // pass for a switch turned off.
    bool exists = false;
    EXPECT_FALSE(mapsDomain()->boolForKey("turnAlertsEnabled", &exists));
    EXPECT_TRUE(exists);
    auto pushes = WatchPrefsSync::pushLog();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].domain, "com.quelm.VeskMaps");
    EXPECT_EQ(pushes[0].keys, std::set<std::string> { "turnAlertsEnabled" });
    EXPECT_FALSE(pushes[0].fromPhoneDomain);
    // Looks at the simulated watch itself: the push must have carried the value across and not
    // just been logged.
    EXPECT_EQ(watch->preferenceValue("com.quelm.VeskMaps", "turnAlertsEnabled"), Value(false));
    EXPECT_EQ(row->performGetter(), Value(false));
}

TEST_F(MapsPaneTest, RowsAreTheGlanceWhenTheWatchHasOneThenTheFooterGroupAndTheSwitch)
{
    auto pane = openPane();
    auto rows = pane->applicationGroupSpecifiers();
    // No glance is available yet, so the list is the footer group followed by the switch.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0]->isGroup());
    EXPECT_EQ(rows[0]->footerText(), "Your watch taps your wrist before each turn while you follow directions.");
    EXPECT_EQ(rows[1]->name(), "Turn Alerts");
    EXPECT_EQ(pane->localizedPaneTitle(), "Maps");
    // Built once per pane, in every settings mode.
    pane->setSettingsMode(CompanionPaneController::kNotificationsOnly);
    auto again = pane->applicationGroupSpecifiers();
    ASSERT_EQ(again.size(), 2u);
    // Compares pointers: the second request must return the very same row object, not an equal one
    // built again.
    EXPECT_EQ(again[1], rows[1]);

    // Makes the glance available while the first pane is still open. That pane keeps its two rows,
    // and a newly opened one gets three with the glance in front.
    auto glances = WatchPrefsDomainAccessor::createForActiveWatch(GlanceSettingsStore::kDomain);
    ASSERT_TRUE(
        glances->setObjectForKey(Array { Value("com.quelm.VeskMapsGlance") }, GlanceSettingsStore::kAvailableGlancesKey)
            .ok());
    ASSERT_TRUE(glances->synchronize().ok());
    EXPECT_EQ(pane->applicationGroupSpecifiers().size(), 2u) << "an open pane keeps its rows";
    auto reopened = openPane()->applicationGroupSpecifiers();
    ASSERT_EQ(reopened.size(), 3u);
    EXPECT_FALSE(reopened[0]->isGroup());
    EXPECT_TRUE(reopened[1]->isGroup());
    EXPECT_TRUE(switchRow(reopened));
}

// The row comes from a pane opened before the unpair and is used again after a new watch is
// paired. It must then reach the new watch's store, which works because each read and write asks
// for the accessor again.
TEST_F(MapsPaneTest, ANewPairingOpensANewAccessor)
{
    auto pane = openPane();
    auto row = switchRow(pane->applicationGroupSpecifiers());
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->performSetter(Value(false)));
    // Saved now, because the push log is cleared before the second half.
    std::string firstPairing = WatchPrefsSync::pushLog().at(0).pairingID;

    auto device = PairedWatchRegistry::sharedInstance()->pairedDevices().at(0);
    PairedWatchRegistry::sharedInstance()->unpairDeviceShouldObliterate(device, false, [](std::optional<Error>) {});
    // Gives the unpair time to finish; the check below makes sure the new pairing starts with no
    // watch left.
    environment.advance(10);
    ASSERT_TRUE(PairedWatchRegistry::sharedInstance()->pairedDevices().empty());
    ASSERT_TRUE(SimulatedWatchScript::execute("watch add \"Watch 0002\"").ok());
    ASSERT_TRUE(SimulatedWatchScript::execute("watch nearby").ok());
    pairWatch();
    // Drops whatever pairing pushed, so the count of one below belongs to the switch alone.
    WatchPrefsSync::clearPushLog();

    // The first watch's store holds false, so an accessor kept from that pairing would show the
    // switch off.
    EXPECT_EQ(row->performGetter(), Value(true)) << "the new watch never stored the key";
    ASSERT_TRUE(row->performSetter(Value(false)));
    auto pushes = WatchPrefsSync::pushLog();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_NE(pushes[0].pairingID, firstPairing);
    EXPECT_EQ(pushes[0].pairingID, WatchPrefsSync::activeWatch()->pairingID);
}

}
