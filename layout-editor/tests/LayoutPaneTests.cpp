/*
 * Tests the layout pane from stored arrangement to screen and back. A test usually saves an
 * arrangement, opens a pane over it in a window, then acts through touches, a reset or a direct
 * call to the store's update callback. It finishes by looking at the field of icons, at what a
 * newly created store loads, or at the log of pushes to the watch. Saving and loading depend on
 * the active watch provider, so the fixture installs it before a store is made. Steps that animate
 * need the simulated clock advanced before their result is read.
 */
#include "layout-editor/MRWUILayoutViewController.h"
#include "layout-editor/tests/GraphTestSupport.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Window.h"

#include <filesystem>
#include <fstream>

using namespace layouttest;
using vyra::TouchPhase;

namespace {

constexpr const char* kPairingID = "LAYOUT-PANE-PAIRING";
constexpr const char* kStorePath = "/var/user/Library/PairedDeviceRegistry/LAYOUT-PANE-PAIRING";

// Each key is an app identifier spelled like its cell, and the array holds that cell's two
// coordinates. The XML declaration has to be the very first text of the document, so the raw
// string starts with it directly.
const char* kDefaultsXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>0,0</key><array><integer>0</integer><integer>0</integer></array>
<key>0,1</key><array><integer>0</integer><integer>1</integer></array>
<key>1,0</key><array><integer>1</integer><integer>0</integer></array>
<key>1,-1</key><array><integer>1</integer><integer>-1</integer></array>
</dict></plist>
)";

class LayoutPaneTest : public GraphTest {
protected:
    LayoutPaneTest()
    {
        vyra::WatchPrefsSync::clearPushLog();
        vyra::WatchPrefsSync::setActiveWatchProvider([] { return vyra::WatchPairing { kPairingID, kStorePath }; });
    }
    ~LayoutPaneTest() override
    {
        // Saves or pushes still waiting run now, while the provider can still name the watch. The
        // log is cleared last so nothing they add reaches the next test.
        m_env.runUntilIdle();
        vyra::WatchPrefsSync::setActiveWatchProvider(nullptr);
        vyra::WatchPrefsSync::clearPushLog();
    }
    std::shared_ptr<MRWIconPositionsStore> storeWithDefaults()
    {
        auto folder = m_root.path() / "Defaults.bundle";
        std::filesystem::create_directories(folder);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the bundle is opened on its folder.
        std::ofstream(folder / "DefaultIconPositions.plist") << kDefaultsXml;
        return MRWIconPositionsStore::create(vyra::ResourceBundle::bundleWithHostPath(folder));
    }
    // Opens a pane over whatever is stored, in a window of its own.
    void open(std::shared_ptr<MRWIconPositionsStore> store)
    {
        m_pane = MRWUILayoutViewController::create(std::move(store));
        m_pane->view()->setFrame(m_window->bounds());
        m_window->addSubview(m_pane->view());
        // Lays the window out at once, so tests can read icon positions and convert touch points
        // without waiting for a frame.
        m_window->layoutNow();
    }
    void save(const std::vector<MRW::Hex>& cells)
    {
        // Writes through a store of its own, so the pane opened later has to read the arrangement
        // back from storage.
        MRWIconPositionsStore::create(nullptr)->savePositions(graphWithCells(cells));
    }
    // Gives the centre of a cell in window coordinates, which is what sendTouches takes. The
    // result fits the layout and scroll position at the time of the call, so it has to be asked
    // for again once either changes.
    vyra::Point fingerOn(MRW::Hex hex) const
    {
        auto field = m_pane->fieldOfIconsView();
        auto a = field->layout()->layoutAttributesForItemAtHex(hex);
        return field->contentView()->convertPointToView({ a.x, a.y }, nullptr);
    }
    // Loads through a new store each time, so it shows what was really saved and not what the pane
    // holds in memory.
    std::shared_ptr<MRWHexAppGraph> stored() const { return MRWIconPositionsStore::create(nullptr)->loadPositions(); }

    vyra::testing::TaskEnvironment m_env;
    std::shared_ptr<vyra::Window> m_window = std::make_shared<vyra::Window>(vyra::Rect(0, 0, 320, 568));
    std::shared_ptr<MRWUILayoutViewController> m_pane;
};

TEST_F(LayoutPaneTest, ShowsTheFieldOfTheStoredArrangement)
{
    save({ { 0, 0 }, { 0, 1 }, { 1, 0 } });
    open(MRWIconPositionsStore::create(nullptr));
    auto field = m_pane->fieldOfIconsView();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->options(), static_cast<uint32_t>(MRWFieldOptionEditing | MRWFieldOptionZoom));
    EXPECT_EQ(field->frame(), m_window->bounds());
    EXPECT_FALSE(m_pane->spinner()->isAnimating());
    EXPECT_FLOAT_EQ(field->defaultPixelDiameter(), 40);
    for (const auto& node : *m_pane->iconGraph())
        EXPECT_TRUE(field->iconViewForBundleIdentifier(node->bundleIdentifier())) << node->bundleIdentifier();
}

TEST_F(LayoutPaneTest, TheIconFactoryChoosesByApp)
{
    // Nothing has been saved, so the factory is shown to work before there is a field.
    open(MRWIconPositionsStore::create(nullptr));
    EXPECT_EQ(
        m_pane->createIconViewWithBundleIdentifier("com.quelm.merrow.clock")->className(), "MRWUILayoutClockView");
    EXPECT_EQ(m_pane->createIconViewWithBundleIdentifier("com.quelm.VeskMaps")->className(),
        "MRWUIVeskResourceGrabberIconView");
    EXPECT_FLOAT_EQ(m_pane->defaultPixelDiameter(), 40);
}

TEST_F(LayoutPaneTest, ADropSavesAndPushesExactlyTheArrangement)
{
    save(centerAndRingOne());
    open(MRWIconPositionsStore::create(nullptr));
    // Drops anything logged during setup, so the count below covers only the drop.
    vyra::WatchPrefsSync::clearPushLog();
    vyra::Point finger = fingerOn({ 1, 0 });
    m_window->sendTouches(TouchPhase::Began, { { 1, finger } });
    // Keeps the finger still for half a second, so that the moves that follow drag the icon.
    m_env.advance(0.5);
    // The finger ends 50 points below the centre of (-1, 1), yet the app is expected in that cell.
    // The point is worked out after the hold, from the layout as it is then.
    vyra::Point to = fingerOn({ -1, 1 }) + vyra::Point { 0, 50 };
    // Six moves a sixtieth of a second apart. With i at 6 the fraction is 1, so the last move is
    // exactly at the drop point.
    for (int i = 1; i <= 6; ++i) {
        m_env.advance(1.0 / 60);
        m_window->sendTouches(TouchPhase::Moved,
            { { 1, { finger.x + (to.x - finger.x) * i / 6, finger.y + (to.y - finger.y) * i / 6 } } });
    }
    EXPECT_TRUE(vyra::WatchPrefsSync::pushLog().empty()) << "nothing is saved mid-drag";
    m_window->sendTouches(TouchPhase::Ended, { { 1, to } });
    m_env.advance(1);
    auto pushes = vyra::WatchPrefsSync::pushLog();
    // One drop makes one push holding one key; saving at every step of the drag would show up here
    // as more.
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].domain, "com.quelm.Merrow");
    EXPECT_EQ(pushes[0].keys, std::set<std::string> { "IconPositions" });
    auto saved = stored();
    ASSERT_TRUE(saved);
    EXPECT_EQ(arrangement(*saved), arrangement(*m_pane->iconGraph()));
    EXPECT_EQ(cellOf(*saved, nameOf({ 1, 0 })), (MRW::Hex { -1, 1 }));
}

TEST_F(LayoutPaneTest, AChangeFromTheWatchAnimatesIntoTheSameField)
{
    save(centerAndRingOne());
    open(MRWIconPositionsStore::create(nullptr));
    auto field = m_pane->fieldOfIconsView();
    // The watch swaps two apps, drops one and adds one.
    auto incoming = graphWith({ { nameOf({ 0, 0 }), { 0, 0 } }, { nameOf({ 1, 0 }), { 0, 1 } },
        { nameOf({ 0, 1 }), { 1, 0 } }, { nameOf({ 1, -1 }), { 1, -1 } }, { nameOf({ 0, -1 }), { 0, -1 } },
        { nameOf({ -1, 0 }), { -1, 0 } }, { "com.quelm.new", { -1, 1 } } });
    // Calls the update callback directly, as if the store had reported a change. The graph and the
    // new icon view are expected at once, and only the movement takes time.
    m_pane->storeUpdatedIconGraph(*m_pane->iconPositionsStore(), incoming);
    EXPECT_EQ(m_pane->fieldOfIconsView(), field) << "not recreated";
    EXPECT_EQ(arrangement(*m_pane->iconGraph()), arrangement(*incoming));
    EXPECT_TRUE(field->iconViewForBundleIdentifier("com.quelm.new"));
    m_env.advance(1);
    m_window->layoutNow();
    // The view is looked up by app, so this proves the icon travelled to the other cell of the
    // swap. The tolerance is a quarter point because centres are rounded to half points, which can
    // shift them by that much.
    auto moved = field->iconViewForBundleIdentifier(nameOf({ 1, 0 }));
    auto a = field->layout()->layoutAttributesForItemAtHex({ 0, 1 });
    EXPECT_NEAR(moved->center().x, a.x, 0.25);
    EXPECT_NEAR(moved->center().y, a.y, 0.25);
    // The dropped app's view must be gone, although its cell is now filled by the new app.
    EXPECT_FALSE(field->iconViewForBundleIdentifier(nameOf({ -1, 1 })));
}

TEST_F(LayoutPaneTest, AChangeFromTheWatchMidDragKeepsEveryAppThroughTheDrop)
{
    save(centerAndRingOne());
    open(MRWIconPositionsStore::create(nullptr));
    vyra::Point finger = fingerOn({ 1, -1 });
    m_window->sendTouches(TouchPhase::Began, { { 1, finger } });
    m_env.advance(0.5);
    // Stored back into finger because the later moves interpolate from this position.
    finger = finger + vyra::Point { 0, 12 };
    m_window->sendTouches(TouchPhase::Moved, { { 1, finger } });
    // Without a drag under way, the update below would not test the case this is about.
    ASSERT_TRUE(m_pane->fieldOfIconsView()->isDragging());
    // Mid-drag the watch adds two apps, one on a cell a reverted app would take back.
    auto incoming
        = graphWith({ { nameOf({ 0, 0 }), { 0, 0 } }, { nameOf({ 1, 0 }), { 1, 0 } }, { nameOf({ 0, 1 }), { 0, 1 } },
            { nameOf({ 1, -1 }), { 1, -1 } }, { nameOf({ 0, -1 }), { 0, -1 } }, { nameOf({ -1, 0 }), { -1, 0 } },
            { nameOf({ -1, 1 }), { 2, -1 } }, { "com.quelm.a", { -1, 1 } }, { "com.quelm.b", { 1, 1 } } });
    m_pane->storeUpdatedIconGraph(*m_pane->iconPositionsStore(), incoming);
    // Asked for only after the update, so the drop is aimed using the layout that includes the new
    // apps.
    vyra::Point to = fingerOn({ -1, 1 }) + vyra::Point { 0, 50 };
    for (int i = 1; i <= 6; ++i) {
        m_env.advance(1.0 / 60);
        m_window->sendTouches(TouchPhase::Moved,
            { { 1, { finger.x + (to.x - finger.x) * i / 6, finger.y + (to.y - finger.y) * i / 6 } } });
    }
    // Checked before the finger lifts too: the arrangement must already be sound while the drag
    // and the update are combined.
    expectIntact(*m_pane->iconGraph());
    m_window->sendTouches(TouchPhase::Ended, { { 1, to } });
    m_env.advance(1);
    auto saved = stored();
    ASSERT_TRUE(saved);
    // Seven original apps and two new ones. Only their presence and the soundness of the graph are
    // checked, since the drop may shift cells away from the incoming arrangement.
    EXPECT_EQ(saved->count(), 9u) << arrangement(*saved);
    for (const auto& node : *incoming)
        EXPECT_TRUE(saved->nodeWithBundleIdentifier(node->bundleIdentifier())) << node->bundleIdentifier();
    expectIntact(*saved);
}

TEST_F(LayoutPaneTest, WithNothingStoredTheSpinnerWaitsForAnArrangement)
{
    open(MRWIconPositionsStore::create(nullptr));
    EXPECT_FALSE(m_pane->fieldOfIconsView());
    EXPECT_TRUE(m_pane->spinner()->isAnimating());
    m_pane->storeUpdatedIconGraph(*m_pane->iconPositionsStore(), graphWithCells({ { 0, 0 }, { 1, 0 } }));
    EXPECT_TRUE(m_pane->fieldOfIconsView());
    EXPECT_FALSE(m_pane->spinner()->isAnimating());
    // A null arrangement takes the field away again and brings the spinner back, so the pane can
    // go both ways.
    m_pane->storeUpdatedIconGraph(*m_pane->iconPositionsStore(), nullptr);
    EXPECT_FALSE(m_pane->fieldOfIconsView());
    EXPECT_TRUE(m_pane->spinner()->isAnimating());
}

TEST_F(LayoutPaneTest, TheInternalResetWithoutAnArrangementShowsTheDefaults)
{
    open(storeWithDefaults());
    // The defaults are in the bundle, but opening the pane does not apply them; only the reset
    // does.
    ASSERT_TRUE(m_pane->spinner()->isAnimating());
    m_pane->resetIconPositions();
    EXPECT_FALSE(m_pane->spinner()->isAnimating());
    auto field = m_pane->fieldOfIconsView();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->iconViewForBundleIdentifier("1,-1"));
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->count(), 4u);
}

TEST_F(LayoutPaneTest, TheResetScrollsBackAndKeepsTheInstalledApps)
{
    // Three of these cells are also in the defaults. "-1,1" is only here and "1,-1" only in the
    // defaults, which lets the checks tell the two sources apart.
    save({ { 0, 0 }, { 0, 1 }, { 1, 0 }, { -1, 1 } });
    open(storeWithDefaults());
    auto field = m_pane->fieldOfIconsView();
    field->setContentOffset({ 40, 12 });
    m_pane->resetIconPositions();
    // Read without advancing the clock, so the scroll position has to be back at the origin by the
    // time the reset returns.
    EXPECT_EQ(field->contentOffset(), (vyra::Point { 0, 0 }));
    EXPECT_EQ(m_pane->fieldOfIconsView(), field);
    auto saved = stored();
    ASSERT_TRUE(saved);
    EXPECT_EQ(arrangement(*saved), arrangement(*m_pane->iconGraph()));
    EXPECT_TRUE(saved->nodeWithBundleIdentifier("-1,1"));
    // A default app missing from the current arrangement is left out. In the test above there was
    // no arrangement to filter by, so all four defaults appeared.
    EXPECT_FALSE(saved->nodeWithBundleIdentifier("1,-1")) << "not installed";
}

}
