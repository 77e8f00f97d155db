// The layout editor's bundle installed at its fixed path, as the host uses it: the reset of the icon arrangement
// and the pane's first states.
#include "companion/settings/BRVSettingsListController.h"
#include "platform/foundation/BundleLoader.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/ObjectArchiver.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/MethodTable.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/watch/SimulatedWatchHomeScreen.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vyra;

namespace {

// A path as the host knows it. The tests pass it through ContainerPaths::resolve() before touching
// the file system.
constexpr const char* kLayoutBundle = "/System/Library/VeskPreferenceBundles/Customization/MerrowLayoutSettings.bundle";
constexpr const char* kPairingID = "LAYOUT-RESET-PAIRING";
constexpr const char* kStorePath = "/var/user/Library/PairedDeviceRegistry/LAYOUT-RESET-PAIRING";

// What the phone's copy of the watch domain "com.quelm.Merrow" holds, "name@(q,r)" in name order, or "none", read
// at the property-list level as the watch's home screen reads it: the host links none of the editor's classes.
std::string storedCells()
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.Merrow");
    (void)accessor->synchronize();
    // A missing key and data that cannot be decoded give different texts, so the test of the key's
    // removal cannot pass on unreadable bytes left in place. An arrangement without cells would
    // give an empty text.
    auto data = accessor->dataForKey("IconPositions");
    if (!data)
        return "none";
    auto cells = SimulatedWatchHomeScreen::cellsOfArchive(*data);
    if (!cells)
        return "unreadable";
    // Name order goes by character code, so capitals come before small letters:
    // "com.quelm.VeskMail@(1,0)" stands before "com.quelm.merrow.clock@(0,0)".
    std::string text;
    for (auto& [name, cell] : *cells)
        text += (text.empty() ? "" : " ") + name + "@(" + std::to_string(cell.first) + "," + std::to_string(cell.second)
            + ")";
    return text;
}

// An arrangement as the watch stores it: name -> [q, r].
void storeArrangement(const Dictionary& cells)
{
    // The cells are parsed and archived by the same helper class that storedCells() reads with, so
    // both sides agree on the format. A failed assertion returns from this helper only.
    auto parsed = SimulatedWatchHomeScreen::cellsOfPropertyList(Value(cells));
    ASSERT_TRUE(parsed);
    auto data = SimulatedWatchHomeScreen::archive(*parsed);
    ASSERT_TRUE(data);
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.Merrow");
    ASSERT_TRUE(accessor->setObjectForKey(Value(*data), "IconPositions").ok());
    ASSERT_TRUE(accessor->synchronize().ok());
}

// The order is q, then r, as storedCells() prints them.
Value cell(int64_t q, int64_t r)
{
    return Array { Value(q), Value(r) };
}

// Each test gets its own copy of the bundle, so a test may change the files in it, as the one
// without defaults does.
class LayoutEditorBundleTest : public ::testing::Test {
protected:
    LayoutEditorBundleTest()
    {
        auto target = ContainerPaths::resolve(kLayoutBundle);
        // Only the parents are created here; the recursive copy makes the bundle's own directory
        // but would fail on missing parents.
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy(VYRA_LAYOUT_BUNDLE_DIR, target, std::filesystem::copy_options::recursive);
        WatchPrefsSync::clearPushLog();
        // Must be in place before a test asks for an accessor for the active watch, as the stored
        // arrangement belongs to this pairing.
        WatchPrefsSync::setActiveWatchProvider([] { return WatchPairing { kPairingID, kStorePath }; });
    }
    ~LayoutEditorBundleTest() override
    {
        // The provider and the push log outlive the fixture, so both are put back for the next
        // test.
        WatchPrefsSync::setActiveWatchProvider(nullptr);
        WatchPrefsSync::clearPushLog();
    }
    // The principal object, as the host makes it.
    std::shared_ptr<Object> freshInstance()
    {
        auto bundle = ResourceBundle::bundleWithPath(kLayoutBundle);
        // A function that returns a value cannot use the fatal assertions, so failures are
        // recorded and null is returned. Callers assert on the result before using it.
        EXPECT_TRUE(bundle);
        if (!bundle)
            return nullptr;
        auto instance = BundleLoader::createPrincipalObject(*bundle);
        EXPECT_TRUE(instance.ok());
        return instance.ok() ? instance.value() : nullptr;
    }
    void expectOnePush()
    {
        auto pushes = WatchPrefsSync::pushLog();
        // Storing through an accessor adds nothing to this log: the tests that store a value and
        // then reset it still expect a single push, the one made by the reset.
        ASSERT_EQ(pushes.size(), 1u);
        EXPECT_EQ(pushes[0].domain, "com.quelm.Merrow");
        EXPECT_EQ(pushes[0].keys, std::set<std::string> { "IconPositions" });
    }

    // Members are built in this order and before the constructor's body, so the root exists when
    // the bundle is copied into it. On the way out the environment goes first and the root last.
    vyra::testing::ScopedRoot m_root;
    vyra::testing::TaskEnvironment m_environment;
};

}

TEST_F(LayoutEditorBundleTest, AResetLoadsNoView)
{
    auto instance = freshInstance();
    auto navigation = std::dynamic_pointer_cast<NavigationController>(instance);
    ASSERT_TRUE(navigation);
    ASSERT_EQ(navigation->viewControllers().size(), 1u);
    auto target = std::dynamic_pointer_cast<MethodTarget>(instance);
    ASSERT_TRUE(target);
    // The action is found by name in the method table, so the test needs none of the bundle's
    // types. An empty value and an empty specifier fill its parameters.
    auto* reset = target->methodTable().lookup("resetIconPositions");
    ASSERT_TRUE(reset);
    Specifier none;
    reset->call(*target, Value(), none);
    EXPECT_FALSE(navigation->viewControllers().front()->isViewLoaded());
    expectOnePush();
}

TEST_F(LayoutEditorBundleTest, AStoredArrangementBecomesTheDefaultsForTheInstalledApps)
{
    // Installed: no weather app (a default) and one app the defaults do not list.
    storeArrangement({ { "com.quelm.merrow.clock", cell(0, 0) }, { "com.quelm.VeskCalendar", cell(1, 0) },
        { "com.quelm.VeskMail", cell(0, 1) }, { "com.quelm.VeskMaps", cell(1, -1) },
        { "com.quelm.VeskMusic", cell(0, -1) }, { "com.quelm.VeskPhotos", cell(-1, 0) },
        { "com.quelm.stocks.watchapp", cell(-1, 1) }, { "com.example.extra", cell(1, 1) } });
    ASSERT_TRUE(BRVSettingsListController::resetLayoutIconPositions());
    // The names stored before decide which apps are placed. Mail moves from (0,1) to its default
    // (1,0). Weather was not stored, so its default cell (-1,1) is free and goes to the extra app,
    // which has no default of its own.
    EXPECT_EQ(storedCells(),
        "com.example.extra@(-1,1) com.quelm.VeskCalendar@(0,1) com.quelm.VeskMail@(1,0) com.quelm.VeskMaps@(1,-1) "
        "com.quelm.VeskMusic@(0,-1) com.quelm.VeskPhotos@(-1,0) com.quelm.merrow.clock@(0,0) "
        "com.quelm.stocks.watchapp@(1,1)");
    expectOnePush();
}

TEST_F(LayoutEditorBundleTest, NothingStoredStoresTheDefaults)
{
    ASSERT_TRUE(BRVSettingsListController::resetLayoutIconPositions());
    // With no stored names to narrow the list, all defaults are kept, weather at (-1,1) included.
    EXPECT_EQ(storedCells(),
        "com.quelm.VeskCalendar@(0,1) com.quelm.VeskMail@(1,0) com.quelm.VeskMaps@(1,-1) com.quelm.VeskMusic@(0,-1) "
        "com.quelm.VeskPhotos@(-1,0) com.quelm.merrow.clock@(0,0) com.quelm.stocks.watchapp@(1,1) "
        "com.quelm.weather.watchapp@(-1,1)");
    expectOnePush();
}

TEST_F(LayoutEditorBundleTest, NoDefaultsEitherRemovesTheKey)
{
    std::filesystem::remove(ContainerPaths::resolve(kLayoutBundle) / "DefaultIconPositions.plist");
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.Merrow");
    // These bytes are no arrangement, so with the defaults file gone there is nothing from which a
    // new value could be made.
    ASSERT_TRUE(accessor->setObjectForKey(Value(Data { 1, 2, 3 }), "IconPositions").ok());
    ASSERT_TRUE(accessor->synchronize().ok());
    ASSERT_TRUE(BRVSettingsListController::resetLayoutIconPositions());
    EXPECT_EQ(storedCells(), "none");
    // Removing the key is pushed just like writing it, so the watch's copy follows.
    expectOnePush();
}

TEST_F(LayoutEditorBundleTest, TheResetButtonIsForInternalInstallsAndStoresTheDefaults)
{
    for (bool internal : { false, true }) {
        SCOPED_TRACE(internal ? "internal" : "customer");
        // Set before the instance is made, so that the pane finds the answer whenever it asks.
        ASSERT_TRUE(DeviceInfo::setAnswer(DeviceInfo::kInternalInstallKey, Value(internal)).ok());
        auto navigation = std::dynamic_pointer_cast<NavigationController>(freshInstance());
        ASSERT_TRUE(navigation);
        auto pane = navigation->viewControllers().front();
        EXPECT_EQ(pane->title(), "App Layout");
        pane->loadViewIfNeeded();
        // Read after the view has loaded, so a missing button on a customer install is not just a
        // pane that has yet to set itself up.
        auto button = pane->navigationItem()->rightBarButtonItem();
        if (!internal) {
            EXPECT_FALSE(button);
            continue;
        }
        ASSERT_TRUE(button);
        EXPECT_EQ(button->title(), "Reset");
        WatchPrefsSync::clearPushLog();
        button->trigger();
        // One cell is enough here; the full default arrangement is compared in the test with
        // nothing stored.
        EXPECT_NE(storedCells().find("com.quelm.merrow.clock@(0,0)"), std::string::npos);
        expectOnePush();
    }
}

TEST_F(LayoutEditorBundleTest, ThePaneSpinsUntilAnArrangementArrives)
{
    auto instance = freshInstance();
    auto navigation = std::dynamic_pointer_cast<NavigationController>(instance);
    ASSERT_TRUE(navigation);
    auto pane = navigation->viewControllers().front();
    pane->loadViewIfNeeded();
    std::shared_ptr<ActivityIndicatorView> spinner;
    // The spinner is picked out by its type among the direct subviews; one nested deeper would not
    // be found.
    for (auto& subview : pane->view()->subviews()) {
        if (auto found = std::dynamic_pointer_cast<ActivityIndicatorView>(subview))
            spinner = found;
    }
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isAnimating());

    storeArrangement({ { "com.quelm.merrow.clock", cell(0, 0) }, { "com.quelm.VeskMail", cell(0, 1) } });
    ASSERT_TRUE(CrossProcessNotify::post("MRWIconPositionsChangedNotification").ok());
    // The notification is handled when the environment runs, so this has to come before the
    // spinner is read.
    m_environment.runUntilIdle();
    EXPECT_FALSE(spinner->isAnimating());

    // The value turns invalid: back to the spinner until the next change.
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.Merrow");
    // A single byte cannot be decoded as an arrangement. The pane must go back to waiting and not
    // keep the one it had.
    ASSERT_TRUE(accessor->setObjectForKey(Value(Data { 7 }), "IconPositions").ok());
    ASSERT_TRUE(accessor->synchronize().ok());
    ASSERT_TRUE(CrossProcessNotify::post("MRWIconPositionsChangedNotification").ok());
    m_environment.runUntilIdle();
    EXPECT_TRUE(spinner->isAnimating());
}
