/*
 * Exercises the pages below the accessibility main page: screen reader, zoom, shortcut and the two
 * single-switch pages. Tests open a page by its class name, act through its rows, cells or taps,
 * and compare the stored preference with the recorded pushes. Some keep the main page open too and
 * ask its getters, to show that a change made elsewhere reaches it. Stored domains, the push log
 * and the notification centres are shared by the pages in a test, so logs are cleared before a
 * write where earlier steps may have pushed, and observers are removed before their captured
 * counters go away.
 */
#include "OrlimbeTestSupport.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/AccessibilityPrefs.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/Slider.h"
#include "platform/watch/SimulatedWatchScript.h"
#include "plugins/Orlimbe/AXBridgeShared.h"
#include "plugins/Orlimbe/AXSingleSwitchController.h"
#include "plugins/Orlimbe/AccessibilityBridgeSettingsController.h"
#include "plugins/Orlimbe/InstructionsView.h"
#include "plugins/Orlimbe/SendrikController.h"
#include "plugins/Orlimbe/TripleClickController.h"
#include "plugins/Orlimbe/ZoomController.h"
#include "plugins/Orlimbe/ZoomLabeledSliderCell.h"

using namespace vyra;

namespace {

constexpr const char* kDomain = "com.quelm.Accessibility";

using AccessibilitySubPagesTest = orlimbe::testing::OrlimbeTest;

TEST_F(AccessibilitySubPagesTest, TheScreenReaderPageShowsItsDefaults)
{
    // Nothing has been stored, so these values are the page's own fallbacks. Note that speaking
    // the time and the hints default to on, unlike the other switches.
    auto page = openPage<SendrikController>("SendrikController");
    ASSERT_TRUE(page);
    struct Case {
        const char* row;
        Value value;
    };
    const Case cases[] = {
        { "SendrikSpeakTimeOnWake", Value(true) },
        { "SendrikTouchHintsEnabled", Value(true) },
        { "SendrikScreenCurtain", Value(false) },
        { "SendrikTouchEnabled", Value(false) },
        { "SendrikTouchSpeakingRate", Value(0.5) },
        { "SendrikTouchVolume", Value(0.8) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        auto row = page->specifierForID(c.row);
        ASSERT_TRUE(row);
        EXPECT_EQ(page->valueForSpecifier(row), c.value);
    }
}

// The speaking-rate slider runs from the tortoise to the hare, the volume slider between the volume glyphs of
// the app's own bundle; each end is a flat white image.
TEST_F(AccessibilitySubPagesTest, TheScreenReaderSlidersHaveTheirEndImages)
{
    // The two volume images are written into a temporary app folder in a bluish colour, so an
    // image that was loaded but not tinted would fail the white check below.
    auto app = root.path() / "App.app";
    std::filesystem::create_directories(app);
    for (const char* name : { "Volume-Min@2x.png", "Volume-Max@2x.png" })
        ASSERT_TRUE(Image::solid(Color { 0.2, 0.4, 0.6, 1 }, Size { 11, 11 }, 2)->writePNG(app / name).ok());
    // The main bundle is switched before the page is opened, so the volume images come from the
    // temporary app when the rows are built.
    auto previousMain = ResourceBundle::mainBundle();
    ResourceBundle::setMainBundle(ResourceBundle::bundleWithHostPath(app));
    auto page = openPage<SendrikController>("SendrikController");
    ASSERT_TRUE(page);
    struct Case {
        const char* row;
        const char* end;
        Size size;
    };
    const Case cases[] = {
        { "SendrikTouchSpeakingRate", "leftImage", { 22, 22 } },
        { "SendrikTouchSpeakingRate", "rightImage", { 22, 22 } },
        { "SendrikTouchVolume", "leftImage", { 11, 11 } },
        { "SendrikTouchVolume", "rightImage", { 11, 11 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " " + c.end);
        auto row = page->specifierForID(c.row);
        ASSERT_TRUE(row);
        auto image = row->objectProperty<Image>(c.end);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), c.size);
        auto context = GraphicsContext::createImageContext(*image);
        bool allWhite = true, anyPainted = false;
        // Sizes are in points and the images are at scale 2, so an 11 by 11 image is walked as 22
        // by 22 pixels and a 22 by 22 one as 44 by 44.
        for (int y = 0; y < int(c.size.height * 2); ++y)
            for (int x = 0; x < int(c.size.width * 2); ++x) {
                // Pixels carry premultiplied alpha, so white at any opacity has each colour
                // channel equal to its alpha: half-transparent white is about (128, 128, 128,
                // 128). Fully clear pixels have no colour to judge and are skipped.
                auto pixel = context->rawPixelAt(x, y);
                if (pixel[3] == 0)
                    continue;
                anyPainted = true;
                allWhite = allWhite && pixel[0] == pixel[3] && pixel[1] == pixel[3] && pixel[2] == pixel[3];
            }
        // Without this check an entirely clear image would pass as white, because no pixel would
        // have been compared.
        EXPECT_TRUE(anyPainted);
        EXPECT_TRUE(allWhite) << "tinted flat white";
    }
    // A switch row has no slider ends, so the images must not be attached to it.
    EXPECT_FALSE(page->specifierForID("SendrikScreenCurtain")->objectProperty<Image>("leftImage"));
    ResourceBundle::setMainBundle(previousMain);
}

// A group that names its header view class gets one view, sized by its own text at the table's width.
TEST_F(AccessibilitySubPagesTest, TheZoomInstructionsHeaderSizesItself)
{
    auto page = openPage<ZoomController>("ZoomController");
    ASSERT_TRUE(page);
    auto group = page->specifierForID("ZoomInstructions");
    ASSERT_TRUE(group);
    // The table delegate methods take a section number, so the group is first turned into its
    // section.
    auto section = page->sectionOfGroupSpecifier(group);
    ASSERT_TRUE(section);
    auto& table = *page->table();
    auto view
        = std::dynamic_pointer_cast<InstructionsView>(page->tableViewViewForHeaderInSection(table, long(*section)));
    ASSERT_TRUE(view);
    // The same pointer must come back on a second request; a view made anew each time would lose
    // its layout between measuring and display.
    EXPECT_EQ(page->tableViewViewForHeaderInSection(table, long(*section)), view) << "made once, kept on the group";
    ASSERT_TRUE(view->headerLabel());
    EXPECT_EQ(view->headerLabel()->text(), settingsLocString("ZOOM_INSTRUCTIONS_TITLE", "ZoomSettings"));
    EXPECT_EQ(view->contentLabels().size(), 3u);
    // The height must exceed 51 points, three lines of 17, since there are three content labels.
    // It must also equal the rounded bottom edge of the last label, so the header neither clips
    // its text nor leaves a gap.
    double height = page->tableViewHeightForHeaderInSection(table, long(*section));
    EXPECT_GT(height, 3 * 17.0);
    EXPECT_DOUBLE_EQ(height, std::round(view->contentLabels().back()->frame().maxY()));
    // The section gives no title text, because the custom view takes the place of the standard
    // header.
    EXPECT_FALSE(page->tableViewTitleForHeaderInSection(table, long(*section)));
}

TEST_F(AccessibilitySubPagesTest, TurningTheScreenReaderOnWritesThePhoneFirstAndAnnouncesIt)
{
    auto main = openPage<AccessibilityBridgeSettingsController>("AccessibilityBridgeSettingsController");
    // The reader page is only made, not shown, so its rows are built by asking for the specifiers
    // once. Looking up a row by id further down depends on that.
    auto page = makePage("SendrikController");
    auto reader = std::dynamic_pointer_cast<SendrikController>(page);
    ASSERT_TRUE(main && reader);
    (void)reader->specifiers();

    // What the phone's domain held when the watch's copy was pushed.
    std::optional<bool> phoneAtPush;
    // The callback is delivered on the main queue, so the count stays at 0 until the environment
    // runs. It holds a reference to this local and is therefore cancelled before the test ends.
    int announced = 0;
    auto token = CrossProcessNotify::registerDispatch(
        AXBridge::kAccessibilityChangedNotification, TaskQueues::main(), [&](int) { ++announced; });
    ASSERT_TRUE(token.ok());
    WatchPrefsSync::clearPushLog();
    reader->setValueForSpecifier(Value(true), reader->specifierForID("SendrikTouchEnabled"));
    // Read after the setter has returned but before the queues run, so the phone's key has to be
    // written within the setter call itself and not by a queued task.
    auto phone = PrefsDomainStore::forDomain(AccessibilityPrefs::kPhoneAccessibilityDomain);
    (void)phone->synchronize();
    phoneAtPush = phone->boolForKey("PindleAccessibilityEnabled");
    environment.runUntilIdle();
    CrossProcessNotify::cancel(token.value());

    EXPECT_EQ(phoneAtPush, true);
    EXPECT_EQ(announced, 1);
    // The switch touches two domains, but only the watch's one appears here, with a single push.
    EXPECT_EQ(pushedKeys(kDomain), (std::vector<std::set<std::string>> { { "SendrikTouchEnabled" } }))
        << "the phone's own domain is not pushed";
    // The main page's getter is called directly with a blank specifier; it must see the value the
    // other page wrote.
    Specifier unused;
    EXPECT_EQ(main->sendrikTouchEnabled(unused).toString(), settingsLocString("ON", "Orlimbe"));
}

TEST_F(AccessibilitySubPagesTest, ZoomDragsShowQuarterStepsAndOnlyTheReleaseWritesTheZoomDomain)
{
    auto page = openPage<ZoomController>("ZoomController");
    ASSERT_TRUE(page);
    auto row = page->specifierForID(ZoomController::kMaxZoomLevelRowID);
    ASSERT_TRUE(row);
    auto cell = driver->findFirst<ZoomLabeledSliderCell>();
    ASSERT_TRUE(cell);
    // With nothing stored the cell starts at the default maximum, and a whole number is labelled
    // without decimals.
    EXPECT_DOUBLE_EQ(cell->sliderView()->value(), AccessibilityPrefs::kDefaultUserPreferredMaximumZoomLevel);
    EXPECT_EQ(cell->rightLabel()->text(), "5x");

    WatchPrefsSync::clearPushLog();
    // A drag rounds to the nearest quarter: 2.37 * 4 is 9.48, which rounds to 9, and 9 / 4 is
    // 2.25. The thumb and the label both take the rounded value.
    cell->sliderView()->userSetValue(2.37);
    EXPECT_DOUBLE_EQ(cell->sliderView()->value(), 2.25);
    EXPECT_EQ(cell->rightLabel()->text(), "2.25x");
    // While the finger is down nothing is stored or pushed, so a long drag doesn't send a stream
    // of updates to the watch.
    EXPECT_TRUE(stored("com.quelm.Kwellin", "ZoomPreferredMaximumZoomScale").isNull());
    EXPECT_TRUE(WatchPrefsSync::pushLog().empty());

    // The release commits the value the slider has already snapped to, so 2.25 is stored and not
    // 2.37. It makes one push, in the zoom domain and not in the accessibility domain.
    cell->sliderView()->sendActionsForControlEvents(ControlEvents::kTouchUpInside);
    EXPECT_NEAR(stored("com.quelm.Kwellin", "ZoomPreferredMaximumZoomScale").toReal(), 2.25, 1e-6);
    auto pushes = WatchPrefsSync::pushLog();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].domain, "com.quelm.Kwellin");
    EXPECT_EQ(pushes[0].keys, std::set<std::string> { "ZoomPreferredMaximumZoomScale" });
}

TEST_F(AccessibilitySubPagesTest, TheZoomSwitchPushesItsKeyAndTellsTheMainPage)
{
    auto page = openPage<ZoomController>("ZoomController");
    ASSERT_TRUE(page);
    // The counter is captured by reference, so the observer is removed right after the write. One
    // write must announce exactly one reload, or an open main page would keep its old text.
    int reloads = 0;
    auto token
        = EventCenter::defaultCenter().observe(AXBridge::kReloadNotification, [&](const Notification&) { ++reloads; });
    page->setValueForSpecifier(Value(true), page->specifierForID("KwellinEnabled"));
    token->remove();
    EXPECT_EQ(reloads, 1);
    // The on/off key belongs to the accessibility domain, although the zoom level set on the same
    // page goes to the zoom domain.
    EXPECT_EQ(pushedKeys(kDomain), (std::vector<std::set<std::string>> { { "KwellinEnabled" } }));
}

TEST_F(AccessibilitySubPagesTest, ShortcutRowsCheckTheStoredOptionAndTheCheckedRowTurnsItOff)
{
    // The main page stays below the shortcut page in the navigation stack, so its text can be
    // compared after each tap.
    auto main = openPage<AccessibilityBridgeSettingsController>("AccessibilityBridgeSettingsController");
    auto page = std::dynamic_pointer_cast<TripleClickController>(makePage("TripleClickController"));
    ASSERT_TRUE(main && page);
    navigation->pushViewController(page, false);
    driver->settle();
    // The row is looked up by id on each call, so the check still holds if a tap makes the page
    // rebuild its rows.
    auto checked = [&](const char* id) { return page->isOptionRowChecked(*page->specifierForID(id)); };
    EXPECT_TRUE(checked("TripleClickOff")) << "nothing stored checks off";
    EXPECT_FALSE(checked("TripleClickZoom"));

    ASSERT_TRUE(driver->tap(settingsLocString("TRIPLE_CLICK_ZOOM_LONG", "TripleClickSettings")).ok());
    driver->settle();
    // The choice is stored as an array with one number, even though only one option can be picked
    // here.
    EXPECT_EQ(stored(kDomain, "TripleClickOptions"), Value(Array { Value(int64_t(4)) }));
    EXPECT_TRUE(checked("TripleClickZoom"));
    Specifier unused;
    EXPECT_EQ(main->accessibilityShortcut(unused).toString(),
        settingsLocString("TRIPLE_CLICK_ZOOM_LONG", "TripleClickSettings"));

    // The same row is tapped a second time. That doesn't delete the key: it stores an array
    // holding 0, which the main page reads as off, and it makes one push.
    WatchPrefsSync::clearPushLog();
    ASSERT_TRUE(driver->tap(settingsLocString("TRIPLE_CLICK_ZOOM_LONG", "TripleClickSettings")).ok());
    driver->settle();
    EXPECT_EQ(stored(kDomain, "TripleClickOptions"), Value(Array { Value(int64_t(0)) }));
    EXPECT_EQ(pushedKeys(kDomain), (std::vector<std::set<std::string>> { { "TripleClickOptions" } }));
    // Looks at the cells on screen instead of the page's state, so a check mark left behind on the
    // tapped row would be found. Cells of other types are passed over.
    for (const auto& cell : page->table()->visibleCells()) {
        if (auto listCell = std::dynamic_pointer_cast<ListTableCell>(cell)) {
            EXPECT_FALSE(listCell->isChecked());
        }
    }
    EXPECT_EQ(
        main->accessibilityShortcut(unused).toString(), settingsLocString("TRIPLE_CLICK_OFF", "TripleClickSettings"));
}

TEST_F(AccessibilitySubPagesTest, TheReducePagesBindTheirOwnKeysUnderTheirFooters)
{
    struct Case {
        const char* page;
        const char* key;
        const char* footer;
    };
    // Both pages are the same controller type reached under two class names, so what differs
    // between them is the key and the footer.
    const Case cases[] = {
        { "ReduceTransparencyController", "EnhancedBackgroundContrastEnabled", "ReduceTransparencyFooterText" },
        { "ReduceMotionController", "ReduceMotionEnabled", "ReduceMotionFooterText" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        auto page = openPage<AXSingleSwitchController>(c.page);
        ASSERT_TRUE(page);
        // The group comes first and carries the footer, and the switch is the second and last row;
        // the indexes below rely on that order.
        auto rows = page->loadedSpecifiers();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0]->footerText(), settingsLocString(c.footer, "Orlimbe"));
        WatchPrefsSync::clearPushLog();
        page->setValueForSpecifier(Value(true), rows[1]);
        EXPECT_EQ(stored(kDomain, c.key), Value(true));
        EXPECT_EQ(pushedKeys(kDomain), (std::vector<std::set<std::string>> { { c.key } }));
        EXPECT_EQ(page->valueForSpecifier(rows[1]), Value(true));
    }
}

}

namespace {

// A change made on the watch reaches the open pages: the main page and the screen-reader page show it.
TEST_F(AccessibilitySubPagesTest, AChangeOnTheWatchUpdatesTheOpenPages)
{
    // Both pages are alive while the change arrives: the main page underneath and the reader page
    // on top.
    auto main = openPage<AccessibilityBridgeSettingsController>("AccessibilityBridgeSettingsController");
    auto reader = std::dynamic_pointer_cast<SendrikController>(makePage("SendrikController"));
    ASSERT_TRUE(main && reader);
    navigation->pushViewController(reader, false);
    driver->settle();
    auto readerSwitch = reader->specifierForID("SendrikTouchEnabled");
    ASSERT_TRUE(readerSwitch);
    // Confirms the starting value, so the later true can only come from the change on the watch.
    EXPECT_EQ(reader->valueForSpecifier(readerSwitch), Value(false));

    // The script changes the preference on the simulated watch's side, without going through a
    // setter on the phone's pages. Running the queues then lets the change travel to the phone
    // before the pages are read.
    auto changed = SimulatedWatchScript::execute("watch set-pref com.quelm.Accessibility SendrikTouchEnabled on");
    ASSERT_TRUE(changed.ok()) << changed.error().description();
    environment.runUntilIdle();
    driver->settle();

    EXPECT_EQ(reader->valueForSpecifier(readerSwitch), Value(true));
    Specifier unused;
    EXPECT_EQ(main->sendrikTouchEnabled(unused).toString(), settingsLocString("ON", "Orlimbe"));
    EXPECT_EQ(stored(kDomain, "SendrikTouchEnabled"), Value(true)) << "the phone's copy follows the watch";
    // The log isn't cleared in this test, so opening the two pages must not push anything either.
    // A push here would mean that a received value was echoed to its sender.
    EXPECT_TRUE(WatchPrefsSync::pushLog().empty()) << "nothing goes back to the watch";
}

}
