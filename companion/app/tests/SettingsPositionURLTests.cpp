/*
 * Checks how a settings position is written as text, read back and turned into open panes. The
 * first tests work on strings alone: splitting, escaping, offsets and the scheme. The later ones
 * launch the app with a synced watch and two plug-ins, deliver or store a position, let the UI
 * settle and then read the pane stack, the scroll offsets and the selected tab. A position makes a
 * round trip: entering the background stores it with a time stamp, and a launch or return to the
 * foreground uses it if it is young enough. The tests move time through the environment's clock,
 * so ages are exact.
 */
#include "BridgeAppTestSupport.h"
#include "SettingsBundleTestSupport.h"

#include "companion/app/BRVSettingsPositionURL.h"
#include "companion/settings/BRVPreferencesListController.h"
#include "companion/settings/BRVPreferencesRootController.h"
#include "companion/settings/BRVSettingsListController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/testing/FileIdentity.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ListController.h"
#include "platform/ui/StoreApplicationController.h"
#include "platform/ui/StoreClientContext.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <cstdint>
#include <limits>

using namespace vyra;
using vyra::testing::BridgeAppTest;

namespace {

// These identifiers serve twice: as the row named in a position and as the specifier identifier
// that shownPanes reads from the open pane.
constexpr const char* kBeta = "com.quelm.TestBetaSettings";
constexpr const char* kAlpha = "com.quelm.TestAlphaSettings";
constexpr const char* kBetaDetails = "BETA_DETAILS_ID";

// MARK: The text forms

TEST(SettingsPositionText, KeyValueDictionaryKeepsWellFormedPairsOnly)
{
    struct Case {
        const char* name;
        const char* url;
        Dictionary expected;
    };
    // In the first case the text after the scheme splits at the ampersands into "a=1", "b" and
    // "c=2=3". They hold one, no and two equals signs, so just the first is kept. A bad escape
    // drops its own pair and not the whole result.
    const Case cases[] = {
        { "pieces without one equals sign are dropped", "bridge:a=1&b&c=2=3", { { "a", Value("1") } } },
        { "values are unescaped, keys are not", "bridge:root=GENERAL_LINK%23-64&pa%74h=x",
            { { "root", Value("GENERAL_LINK#-64") }, { "pa%74h", Value("x") } } },
        { "a later key wins", "a=1&a=2", { { "a", Value("2") } } },
        { "no scheme: the whole text", "root=PASSCODE_ID", { { "root", Value("PASSCODE_ID") } } },
        { "scheme in capitals", "BRIDGE:root=PASSCODE_ID", { { "root", Value("PASSCODE_ID") } } },
        { "a value that does not unescape is dropped", "bridge:root=bad%zz&x=%4", {} },
        { "UTF-8 escapes", "bridge:root=%E2%9C%93", { { "root", Value("\xE2\x9C\x93") } } },
        { "empty position", "bridge:", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole dictionaries are compared, so an extra key fails the case just as a missing one
        // does.
        EXPECT_EQ(Value(BRVSettingsPositionURL::keyValueDictionaryForURL(c.url)), Value(c.expected));
    }
}

TEST(SettingsPositionText, LaunchedByValueIsTheTextAfterTheLastMarker)
{
    EXPECT_EQ(BRVSettingsPositionURL::getLaunchedByValueForURL(
                  "bridge:root=GENERAL_LINK&launchedBy=VRPairedDeviceRegistryLaunchedByVeskRegistry"),
        BRVSettingsPositionURL::kLaunchedByVeskRegistry);
    // Without a launchedBy pair the result is not empty but the rest of the position. A caller has
    // to compare it with a known value and cannot take any text as proof of a launcher.
    EXPECT_EQ(BRVSettingsPositionURL::getLaunchedByValueForURL("bridge:root=GENERAL_LINK"), "root=GENERAL_LINK");
}

TEST(SettingsPositionText, ObjectOffsetPairsSplitAtTheLastHash)
{
    struct Case {
        const char* name;
        const char* text;
        const char* object;
        const char* offsetItem;
        // Stays 0 when the part after the hash is not a finite number, so 0 alone is ambiguous.
        // isNumber tells a real offset of 0 from a row name such as GENERAL_LINK.
        double offsetValue;
        bool isNumber;
    };
    // The texts are already unescaped here. "A#1#12" splits at the second hash into "A#1" and 12,
    // so an identifier may hold a hash as long as an offset is appended after it.
    const Case cases[] = {
        { "negative offset", "GENERAL_LINK#-64", "GENERAL_LINK", "-64", -64, true },
        { "no offset", "PASSCODE_ID", "PASSCODE_ID", "", 0, false },
        { "a row named as the offset", "ROOT#GENERAL_LINK", "ROOT", "GENERAL_LINK", 0, false },
        { "an identifier with a hash of its own", "A#1#12", "A#1", "12", 12, true },
        { "an empty offset", "X#", "X", "", 0, false },
        { "not a finite number", "X#nan", "X", "nan", 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pair = ObjectOffsetPair::split(c.text);
        EXPECT_EQ(pair.object, c.object);
        EXPECT_EQ(pair.offsetItem, c.offsetItem);
        EXPECT_DOUBLE_EQ(pair.offsetValue, c.offsetValue);
        EXPECT_EQ(pair.offsetIsNumber, c.isNumber);
    }
}

TEST(SettingsPositionText, WrittenPairsEscapeTheIdentifierAndTheOffset)
{
    struct Case {
        const char* name;
        const char* identifier;
        double offset;
        const char* expected;
    };
    // "PANE%2313" is the escape %23 followed by 13, since 12.6 is rounded and not cut. In the last
    // case the escapes keep the ampersand from ending the pair, the slash from starting a new path
    // item and the equals sign from getting the pair dropped. Unescaped, it reads "A&B/C#1=2#5",
    // and splitting at the last hash gives back the identifier and 5.
    const Case cases[] = {
        { "the row at a negative offset", "GENERAL_LINK", -64, "GENERAL_LINK%23-64" },
        { "a bundle identifier", "com.quelm.Walbo", 0, "com.quelm.Walbo%230" },
        { "no decimals", "PANE", 12.6, "PANE%2313" },
        { "an identifier with URL delimiters", "A&B/C#1=2", 5, "A%26B%2FC%231%3D2%235" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BRVSettingsPositionURL::escapedObjectOffsetPair(c.identifier, c.offset), c.expected);
    }
}

TEST(SettingsPositionText, PathItemsAreUnescapedOneByOne)
{
    // The path is split at its slashes before each item is unescaped. The %2F in the second item
    // therefore stays inside it as "B/C#12"; unescaping first would give three items.
    EXPECT_EQ(BRVSettingsPositionURL::pathItemsForURL("bridge:root=X&path=A%23-64/B%2FC%2312"),
        (std::vector<std::string> { "A#-64", "B/C#12" }));
    EXPECT_TRUE(BRVSettingsPositionURL::pathItemsForURL("bridge:root=X").empty());
}

TEST(SettingsPositionText, SchemeAndActivities)
{
    struct Case {
        const char* url;
        bool isPosition;
    };
    // Case does not matter but the colon does: "Bridge:" is a position, though an empty one, while
    // "bridge" is not, and neither is a longer scheme that starts with the same letters.
    for (const auto& c : { Case { "bridge:root=X", true }, Case { "BRIDGE:root=X", true }, Case { "Bridge:", true },
             Case { "bridges:root=X", false }, Case { "http://bridge", false }, Case { "bridge", false } }) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(BRVSettingsPositionURL::isPositionURL(c.url), c.isPosition);
    }
    UserActivity wallet;
    wallet.activityType = "com.quelm.vesk.walbo.provisioning";
    // The wallet activity maps to a root row written in the usual form with offset 0. An activity
    // of another type gives no URL at all, which callers must handle.
    EXPECT_EQ(BRVSettingsPositionURL::urlForActivity(wallet), std::string("bridge:root=com.quelm.Walbo%230"));
    UserActivity other;
    other.activityType = "com.example.other";
    EXPECT_FALSE(BRVSettingsPositionURL::urlForActivity(other));
}

// MARK: The settings host

// A pane the app must not bring back from the suspended state.
class SuspendedStatePane : public ListController {
public:
    std::string className() const override { return "SuspendedStatePane"; }
    bool canBeShownFromSuspendedState() const override { return false; }
};

// A paired, synced watch and the two test plug-ins installed: the app opens on the settings host.
class SettingsPositionTest : public BridgeAppTest {
protected:
    void SetUp() override
    {
        BridgeAppTest::SetUp();
        vyra::testing::installTestBundle("TestAlphaSettings", ResourceBundle::kSettingsPlugInFolder);
        vyra::testing::installTestBundle("TestBetaSettings", ResourceBundle::kSettingsPlugInFolder);
        // The watch must be paired and past its first sync before launch. Otherwise the app would
        // open the setup flow and there would be no settings panes to test.
        auto watch = addWatch();
        ASSERT_NE(pairWatch(watch), nullptr);
        watch->completeInitialSync();
        env.runUntilIdle();
    }

    std::shared_ptr<BRVPreferencesAppController> launchAndSettle(const Dictionary& options = {})
    {
        launch(options);
        settle();
        return app;
    }

    // Navigation does not finish inside the call that starts it, so tests settle before they read
    // panes, offsets or the selected tab.
    void settle()
    {
        vyra::testing::UIDriver driver(&env);
        driver.settle();
    }

    // The system ends a suspended app without telling it.
    void kill()
    {
        // Does not call terminate(), because that would erase the stored position. The app and the
        // shared application are released before the queues are drained, so leftover work runs
        // with the app gone, and the next launch starts from stored preferences.
        app.reset();
        Application::resetShared();
        Appearance::resetAll();
        env.runUntilIdle();
    }

    void killAndRelaunchAfter(double seconds)
    {
        kill();
        // Time passes while no app exists, so the stored position ages without being refreshed.
        env.advance(seconds);
        launchAndSettle();
    }

    // A second tab, so that showing a position visibly selects the watch tab.
    void selectAnotherTab()
    {
        auto store = app->storeApplicationController();
        // Callers run this in loops, so the configuration is set just the first time; once two
        // tabs exist they are reused.
        if (store->tabBarItems().size() < 2) {
            Dictionary configuration;
            configuration[StoreClientContext::kTabsKey] = Value(Array { Value("search") });
            store->setClientContextConfiguration(configuration);
        }
        store->rootViewController()->setSelectedIndex(1);
        ASSERT_FALSE(watchTabSelected());
    }

    // Launches, opens the Beta pane and its details pane and scrolls them to the offsets.
    void showBetaAndDetailsAt(double betaOffset, double detailsOffset)
    {
        launchAndSettle();
        app->processURL("bridge:root=com.quelm.TestBetaSettings&path=BETA_DETAILS_ID");
        settle();
        auto panes = app->settingsPanes();
        // A fatal check in a helper leaves the helper, not the calling test. It is here to protect
        // the indexing below.
        ASSERT_EQ(panes.size(), 2u);
        std::dynamic_pointer_cast<ListController>(panes[0])->table()->setContentOffset(Point { 0, betaOffset });
        std::dynamic_pointer_cast<ListController>(panes[1])->table()->setContentOffset(Point { 0, detailsOffset });
    }

    std::vector<std::string> shownPanes() const
    {
        std::vector<std::string> identifiers;
        for (const auto& pane : app->settingsPanes()) {
            auto settings = std::dynamic_pointer_cast<SettingsController>(pane);
            // A pane without a specifier is listed as "?" and not skipped, so the list stays as
            // long as the pane stack.
            identifiers.push_back(settings && settings->specifier() ? settings->specifier()->identifier() : "?");
        }
        return identifiers;
    }

    double offsetOfPane(size_t index) const
    {
        auto panes = app->settingsPanes();
        auto list = index < panes.size() ? std::dynamic_pointer_cast<ListController>(panes[index]) : nullptr;
        // A missing pane, or one that is not a list, gives NaN. NaN equals nothing, so the
        // comparison in the test fails cleanly instead of the helper crashing.
        return list ? list->verticalContentOffset() : std::numeric_limits<double>::quiet_NaN();
    }

    bool watchTabSelected() const
    {
        auto store = app->storeApplicationController();
        auto item = store->tabBarItemWithIdentifier("my_watch");
        return item && store->rootViewController()->selectedViewController() == item->rootViewController();
    }

    std::string storedPosition() const
    {
        // "(none)" means the key is absent. An empty string is a different state, the one the app
        // leaves behind when it empties the position on return.
        return PrefsDomainStore::standard()->stringForKey(kPreferencePositionKey).value_or("(none)");
    }

    // Must run before the launch that is to read it. The position may carry the scheme, as the
    // tests write it, or leave it out, as the app does, since the parser accepts both.
    void storePosition(const std::string& position, int64_t timeStamp)
    {
        auto defaults = PrefsDomainStore::standard();
        ASSERT_TRUE(defaults->setObjectForKey(Value(position), kPreferencePositionKey).ok());
        ASSERT_TRUE(defaults->setIntegerForKey(timeStamp, kPreferencePositionTimeStampKey).ok());
    }

    // Whole seconds from the same clock that the environment moves, so a stamp written without an
    // advance in between can be compared for equality.
    static int64_t now() { return static_cast<int64_t>(Clock::currentDate().unixTime()); }
};

TEST_F(SettingsPositionTest, AURLOfAnotherProgramOpensTheNamedPaneOnTheWatchTab)
{
    launchAndSettle();
    struct Case {
        const char* name;
        const char* url;
        std::vector<std::string> panes;
    };
    const Case cases[] = {
        { "a plug-in row by its bundle identifier", "bridge:root=com.quelm.TestBetaSettings", { kBeta } },
        { "the scheme in capitals", "BRIDGE:root=com.quelm.TestAlphaSettings", { kAlpha } },
        { "a pane below the row", "bridge:root=com.quelm.TestBetaSettings&path=BETA_DETAILS_ID",
            { kBeta, kBetaDetails } },
        { "an escaped identifier", "bridge:root=com%2Equelm%2ETestAlphaSettings%230", { kAlpha } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the watch tab before every URL. Otherwise the check that the URL selected it
        // would pass because of the case before.
        selectAnotherTab();
        EXPECT_TRUE(app->deliverURL(c.url));
        settle();
        EXPECT_EQ(shownPanes(), c.panes);
        EXPECT_TRUE(watchTabSelected());
    }
}

TEST_F(SettingsPositionTest, AURLNamingNoPaneOnlySelectsTheWatchTab)
{
    launchAndSettle();
    // Beta is open first, so the loop can tell that a URL without a usable pane leaves the stack
    // alone. The three URLs name an unknown row, give a path without a root, and give a root that
    // the parser drops for its bad escape.
    app->deliverURL("bridge:root=com.quelm.TestBetaSettings");
    settle();
    for (const char* url : { "bridge:root=NO_SUCH_PANE", "bridge:path=BETA_DETAILS_ID", "bridge:root=%zz" }) {
        SCOPED_TRACE(url);
        selectAnotherTab();
        EXPECT_TRUE(app->deliverURL(url));
        settle();
        EXPECT_EQ(shownPanes(), std::vector<std::string> { kBeta });
        EXPECT_TRUE(watchTabSelected());
    }
}

TEST_F(SettingsPositionTest, TheLayoutRowOpensAsATapWouldOpenIt)
{
    launchAndSettle();
    app->processURL("bridge:root=APP_LAYOUT_ID");
    settle();
    // No layout editor is installed: the row's stand-in page, titled with the watch's name.
    auto panes = app->settingsPanes();
    ASSERT_EQ(panes.size(), 1u);
    EXPECT_EQ(panes[0]->className(), "BRVEmptyPane");
    EXPECT_TRUE(watchTabSelected());
}

TEST_F(SettingsPositionTest, ThePositionIsWrittenWithEachPanesOffsetAndA64BitTimeStamp)
{
    showBetaAndDetailsAt(-64, 120);
    app->enterBackground();
    // Offsets are stored in pane order, the root row's pane first. Its -64 becomes "%23-64", and
    // the details pane's 120 becomes "%23120" in the path.
    EXPECT_EQ(storedPosition(), "root=com.quelm.TestBetaSettings%23-64&path=BETA_DETAILS_ID%23120");
    EXPECT_EQ(PrefsDomainStore::standard()->integerForKey(kPreferencePositionTimeStampKey), now());
}

TEST_F(SettingsPositionTest, APaneThatCannotBeShownFromTheSuspendedStateEndsThePosition)
{
    showBetaAndDetailsAt(0, 0);
    auto navigation = app->settingsPaneNavigationController();

    // Below the top: the path ends before it.
    auto lower = std::make_shared<SuspendedStatePane>();
    lower->setSpecifier(Specifier::create("Lower", nullptr, {}, {}, {}, CellType::Link));
    auto top = std::make_shared<ListController>();
    top->setSpecifier(Specifier::create("Top", nullptr, {}, {}, {}, CellType::Link));
    navigation->pushViewController(lower, false);
    navigation->pushViewController(top, false);
    app->settingsPosition().generateURL();
    // The stack is Beta, details, lower, top. The top pane could be shown again, but it is reached
    // through the lower one, so writing stops at the details pane.
    EXPECT_EQ(storedPosition(), "root=com.quelm.TestBetaSettings%230&path=BETA_DETAILS_ID%230");

    // On top: the stack goes back to its root and the position names no pane below the root row.
    navigation->popViewControllerAnimated(false);
    app->settingsPosition().generateURL();
    // Generating the position changes the screen here: with the unsuitable pane on top, the panes
    // are popped as well as left out of the text.
    EXPECT_TRUE(app->settingsPanes().empty());
    EXPECT_EQ(storedPosition(), "root=");
}

TEST_F(SettingsPositionTest, AWrittenPositionShowsTheSamePanesAndOffsetsAfterARelaunch)
{
    // Neither offset is where a page starts (the top, under the bar).
    showBetaAndDetailsAt(25, 40);
    app->enterBackground();

    killAndRelaunchAfter(30);
    EXPECT_EQ(shownPanes(), (std::vector<std::string> { kBeta, kBetaDetails }));
    EXPECT_DOUBLE_EQ(offsetOfPane(0), 25);
    EXPECT_DOUBLE_EQ(offsetOfPane(1), 40);
    EXPECT_TRUE(watchTabSelected());
}

TEST_F(SettingsPositionTest, APositionIsRestoredAtLaunchOnlyWhileYoungerThanTheLimit)
{
    struct Case {
        const char* name;
        double age;
        bool restored;
    };
    // An age is accepted from 0 up to but not including 480 seconds. The -5 case stores a stamp
    // five seconds ahead of the clock, and a negative age is refused instead of counting as very
    // young.
    const Case cases[] = {
        { "10 s old", 10, true },
        { "479 s old", 479, true },
        { "480 s old: the limit itself", 480, false },
        { "481 s old", 481, false },
        { "written in the future", -5, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storePosition("bridge:root=com.quelm.TestBetaSettings%230", now() - static_cast<int64_t>(c.age));
        launchAndSettle();
        EXPECT_EQ(shownPanes() == std::vector<std::string> { kBeta }, c.restored);
        EXPECT_EQ(app->timeoutLimit(), 480);
        // Each case needs a fresh launch, because that is when the stored position is considered.
        kill();
    }
}

TEST_F(SettingsPositionTest, ALaunchURLWinsOverTheSavedPosition)
{
    // Ten seconds is young enough to be restored, as the age test shows. Alpha can therefore
    // appear only if the launch URL takes precedence.
    storePosition("bridge:root=com.quelm.TestBetaSettings%230", now() - 10);
    Dictionary options;
    options[kApplicationLaunchOptionsURLKey] = Value("bridge:root=com.quelm.TestAlphaSettings");
    launchAndSettle(options);
    EXPECT_EQ(shownPanes(), std::vector<std::string> { kAlpha });
}

TEST_F(SettingsPositionTest, PositionsAreRestoredAfter2038)
{
    // 2040-01-01: seconds since 1970 no longer fit 32 bits.
    constexpr double k2040 = 2208988800.0;
    // Moves just the calendar date and passes the current running time through. The date lies
    // 61505153 seconds above INT32_MAX, so a stamp cut to 32 bits could not equal now().
    Clock::useManual(Clock::now(), Date::fromUnixTime(k2040));
    launchAndSettle();
    app->processURL("bridge:root=com.quelm.TestBetaSettings");
    settle();
    app->enterBackground();
    int64_t stamp = PrefsDomainStore::standard()->integerForKey(kPreferencePositionTimeStampKey);
    EXPECT_GT(stamp, int64_t(INT32_MAX));
    EXPECT_EQ(stamp, now());

    killAndRelaunchAfter(60);
    EXPECT_EQ(shownPanes(), std::vector<std::string> { kBeta });
}

TEST_F(SettingsPositionTest, ATimeStampWrittenAs32BitsReadsAsItIs)
{
    // What a 32-bit build stored: the same seconds, as a 32-bit number.
    auto stamp = static_cast<int32_t>(now() - 20);
    storePosition("bridge:root=com.quelm.TestBetaSettings%230", stamp);
    launchAndSettle();
    EXPECT_EQ(shownPanes(), std::vector<std::string> { kBeta });
}

TEST_F(SettingsPositionTest, TheSoftwareUpdateJumpHappensOncePerUpdate)
{
    launchAndSettle();
    auto domain = app->perPindleBridgeDomain();
    ASSERT_NE(domain, nullptr);
    EXPECT_FALSE(app->oneTimeJumpURL());

    ASSERT_TRUE(domain->setBoolForKey(true, kBadgedForSoftwareUpdateKey).ok());
    // The call has a side effect: handing out the URL uses up the jump, so the same call on the
    // next line finds nothing although the badge is still set.
    EXPECT_EQ(app->oneTimeJumpURL(), std::string("bridge:root=GENERAL_LINK&path=SOFTWARE_UPDATE_LINK"));
    EXPECT_FALSE(app->oneTimeJumpURL());

    // The badge went away: the next update jumps again.
    ASSERT_TRUE(domain->removeObjectForKey(kBadgedForSoftwareUpdateKey).ok());
    // Once this has run with the badge gone, the jump-once key reads false. That is what lets the
    // next badge produce a URL again.
    EXPECT_FALSE(app->oneTimeJumpURL());
    EXPECT_FALSE(domain->boolForKey(kBadgedForSoftwareUpdateJumpOnceKey));
    ASSERT_TRUE(domain->setBoolForKey(true, kBadgedForSoftwareUpdateKey).ok());
    EXPECT_TRUE(app->oneTimeJumpURL());
}

TEST_F(SettingsPositionTest, ReturningToTheForegroundKeepsPanesOnlyWhileThePositionIsYoung)
{
    struct Case {
        const char* name;
        double away;
        bool kept;
    };
    // One column (a phone): a position that still resolves keeps the panes; a stale one resets to the root.
    for (const auto& c : { Case { "back after 60 s", 60, true }, Case { "back after 481 s", 481, false } }) {
        SCOPED_TRACE(c.name);
        launchAndSettle();
        app->processURL("bridge:root=com.quelm.TestBetaSettings");
        settle();
        app->enterBackground();
        env.advance(c.away);
        app->enterForeground();
        settle();
        EXPECT_EQ(!app->settingsPanes().empty(), c.kept);
        // Holds for both cases: a position written for an open pane is emptied on return, whether
        // the panes were kept or the stack went back to the root.
        EXPECT_EQ(storedPosition(), "");
        kill();
    }
}

// The root list keeps one position trip after trip: the first trip stores it and later ones leave the file
// alone; a position that changes is stored again, with its time, and emptied on return.
TEST_F(SettingsPositionTest, TripsFromTheRootListWriteThePositionOnce)
{
    launchAndSettle();
    app->enterBackground();
    app->enterForeground();
    settle();
    // At the root list there is no pane to name, so the text is "root=", and unlike a position
    // with panes it stays stored after the return.
    EXPECT_EQ(storedPosition(), "root=");
    auto file = PrefsDomainStore::standard()->filePath();
    auto identity = vyra::testing::identityOf(file);
    for (int trip = 0; trip < 10; ++trip) {
        app->enterBackground();
        // Ten trips of 60 seconds go beyond the 480-second limit, so an unchanged root position is
        // left alone even when its time stamp has grown old.
        env.advance(60);
        app->enterForeground();
        settle();
    }
    // Compares the file's identity because the content proves nothing here: ten rewrites would
    // leave the same text.
    EXPECT_EQ(vyra::testing::identityOf(file), identity);
    EXPECT_EQ(storedPosition(), "root=");

    app->processURL("bridge:root=com.quelm.TestBetaSettings");
    settle();
    app->enterBackground();
    // rfind with a start of 0 tests for a prefix. The number after %23 is left open, because the
    // test does not scroll the pane to a known offset.
    EXPECT_EQ(storedPosition().rfind("root=com.quelm.TestBetaSettings%23", 0), 0u) << storedPosition();
    EXPECT_EQ(PrefsDomainStore::standard()->integerForKey(kPreferencePositionTimeStampKey), now());
    app->enterForeground();
    settle();
    EXPECT_EQ(storedPosition(), "");
    EXPECT_FALSE(app->settingsPanes().empty());
}

TEST_F(SettingsPositionTest, TerminatingDropsThePosition)
{
    launchAndSettle();
    app->processURL("bridge:root=com.quelm.TestBetaSettings");
    settle();
    app->enterBackground();
    EXPECT_NE(storedPosition(), "");
    // An orderly end erases the position, whereas kill() leaves it for the next launch. The
    // restoring tests depend on that difference.
    app->terminate();
    EXPECT_EQ(storedPosition(), "");
}

TEST_F(SettingsPositionTest, AWalletActivityOpensTheWalletRowAndOthersGoToTheRoot)
{
    launchAndSettle();
    app->processURL("bridge:root=com.quelm.TestBetaSettings");
    settle();
    UserActivity other;
    other.activityType = "com.example.other";
    // An activity without a URL still counts as handled, so the result is true here as well as for
    // the wallet activity below.
    EXPECT_TRUE(app->deliverUserActivity(other));
    EXPECT_TRUE(logged("application:willContinueUserActivityWithType: - com.example.other"));
    UserActivity wallet;
    wallet.activityType = BRVSettingsPositionURL::kWalletProvisioningActivityType;
    EXPECT_TRUE(app->deliverUserActivity(wallet));
    EXPECT_TRUE(logged("Opening URL bridge:root=com.quelm.Walbo%230 from continuity"));
}

}
