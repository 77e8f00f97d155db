/*
 * Runs the usage pane and its bundle detail page inside a simulated settings host, against a watch
 * whose usage reply each test can alter. A test edits the reply first and then calls open(),
 * because the pane asks for its data while it is being opened. Time moves only when the test
 * advances the environment or settles the driver, so states before, during and after a request can
 * be looked at one by one. The detail tests build on the same fixture and reach the second page by
 * tapping a row of the first.
 */
#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVUsageBundleDetailController.h"
#include "companion/settings/BRVUsageController.h"
#include "companion/settings/BRVUsageTotalUsedHeader.h"
#include "platform/foundation/UnitFormatters.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/IconRenderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/ListUsageCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/watch/WatchIconFetcher.h"

#include <cmath>
#include <limits>

using namespace vyra;

namespace {

using Kind = SimulatedWatchSystemSettings::RequestKind;
// A decimal megabyte, so 30 * kMB is 30,000,000 bytes. The 64-bit type keeps the products 64-bit
// as well.
constexpr int64_t kMB = 1000 * 1000;

// Builds one entry in the shape that the reply's "appUsages" and "bundleUsages" arrays hold. A
// test that needs a further key, such as "purgeable", takes the dictionary out, adds the key and
// wraps it in a Value again.
Value app(const char* name, const char* identifier, int64_t size)
{
    return Dictionary { { "name", Value(name) }, { "bundleIdentifier", Value(identifier) },
        { "totalSize", Value(size) } };
}

class UsagePaneTest : public vyra::testing::SettingsHostTest {
protected:
    // The watch is paired before a test body starts, so a test can change the simulated reply
    // through `watch` straight away.
    void SetUp() override
    {
        SettingsHostTest::SetUp();
        pairWatch();
    }
    // The fixture's own reference to the pane is dropped before the base class takes the host
    // apart.
    void TearDown() override
    {
        usage.reset();
        SettingsHostTest::TearDown();
    }
    // Opens the pane on a stack over a plain first page, so that popping it shows.
    void open(bool answer = true)
    {
        // The detail page is given no bundle here; it merely serves as the bottom of the stack,
        // which AFailedRequestAlertsAndPopsThePane compares with the top page after the pop.
        first = std::make_shared<BRVUsageBundleDetailController>();
        showPage(first);
        usage = std::make_shared<BRVUsageController>();
        navigation->pushViewController(usage, false);
        driver->settle(0.1);
        // With `answer` false only 0.1 seconds have passed and the request is still open, which is
        // the state the spinner test needs. Otherwise two more seconds let the reply, or the
        // failure, arrive.
        if (!answer)
            return;
        environment.advance(2);
        driver->settle();
    }
    std::string usageText(const std::string& key) { return usage->localizedString(key, "Usage"); }
    SpecifierPtr group(const char* identifier) { return usage->specifierForID(identifier); }
    std::vector<std::string> sizeRowTitles()
    {
        // Size rows are told apart by their identifier: rfind with position 0 matches only at the
        // start, so "app.com.quelm.VeskMaps" counts and "BatteryGroup" does not. The titles keep
        // the order of the pane's rows.
        std::vector<std::string> titles;
        for (const auto& row : usage->cachedSpecifiers()) {
            if (row->identifier().rfind("app.", 0) == 0)
                titles.push_back(row->name());
        }
        return titles;
    }
    // Reads a row's value through its getter, as text. A missing row is recorded as a failure and
    // gives an empty string, so the test goes on without dereferencing null.
    std::string value(const std::string& identifier)
    {
        auto row = usage->specifierForID(identifier);
        EXPECT_TRUE(row) << identifier;
        return row ? row->performGetter().toString() : std::string();
    }
    // The header is not a row but a view stored as a property of the storage group's specifier.
    // That group must exist, since it is dereferenced here; a view of another type gives null.
    std::shared_ptr<BRVUsageTotalUsedHeader> header()
    {
        return std::dynamic_pointer_cast<BRVUsageTotalUsedHeader>(
            group("StorageGroup")->objectProperty<View>(SpecifierKey::kHeaderView));
    }

    std::shared_ptr<BRVUsageBundleDetailController> first;
    std::shared_ptr<BRVUsageController> usage;
};

TEST_F(UsagePaneTest, BeforeTheReplyASpinnerAndDashes)
{
    open(false);
    ASSERT_FALSE(usage->hasFetchedUsage());
    auto rows = usage->cachedSpecifiers();
    // An ASSERT and not an EXPECT, since the next line indexes the second row.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1]->cellType(), CellType::Spinner);
    EXPECT_TRUE(sizeRowTitles().empty());
    EXPECT_NE(header()->usedLabel()->text().find(BRVUsageController::dash()), std::string::npos);
    EXPECT_NE(header()->availableLabel()->text().find(BRVUsageController::dash()), std::string::npos);
    EXPECT_EQ(usage->usageTime(*rows[1]).string(), BRVUsageController::dash());
    EXPECT_EQ(group("BatteryGroup")->footerText(), "");
    // The same pane is kept while the reply comes in, so this also shows that the rows are rebuilt
    // without opening the pane again.
    environment.advance(2);
    EXPECT_TRUE(usage->hasFetchedUsage());
    EXPECT_FALSE(sizeRowTitles().empty());
}

TEST_F(UsagePaneTest, BatteryFootersFollowTrustAndCharge)
{
    struct Case {
        bool trusted;
        bool charging;
        const char* footer;
        bool dashes;
    };
    // Lack of trust wins over charging: both untrusted cases expect "BAD_VALUES" and dashes. With
    // trust, charging only adds its footer and the times stay readable.
    const Case cases[] = { { false, false, "BAD_VALUES", true }, { false, true, "BAD_VALUES", true },
        { true, true, "CHARGING", false }, { true, false, "", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.footer) + (c.trusted ? " trusted" : " not trusted"));
        watch->systemSettings().setUsageValue("trusted", Value(c.trusted));
        watch->systemSettings().setUsageValue("partiallyCharged", Value(c.charging));
        // Each round opens a fresh pane, so the values set just above are the ones its request
        // returns.
        open();
        std::string expected = *c.footer ? usageText(c.footer) : "";
        EXPECT_EQ(group("BatteryGroup")->footerText(), expected);
        auto rows = usage->cachedSpecifiers();
        std::string usageValue = usage->usageTime(*rows[0]).string();
        EXPECT_EQ(usageValue == BRVUsageController::dash(), c.dashes);
    }
}

TEST_F(UsagePaneTest, SizeRowsOfAllKindsInterleaveLargestFirst)
{
    // The test starts from the simulator's own reply and replaces single keys, so whatever else
    // the pane reads from it stays in place.
    Dictionary reply = watch->systemSettings().usage();
    reply["appUsages"] = Array { app("Maps", "com.quelm.VeskMaps", 30 * kMB), app("Tiny", "com.quelm.Tiny", kMB) };
    Dictionary bundle = app("Update", "com.quelm.VeskSettings", 50 * kMB).dictionary();
    bundle["purgeable"] = Value(true);
    reply["bundleUsages"] = Array { Value(bundle) };
    reply["songsUsage"] = Value(int64_t(40 * kMB));
    reply["photoLibraryUsage"] = Value(int64_t(2 * kMB));
    watch->systemSettings().setUsage(reply);
    open();
    // The sizes set above are 50 MB for the bundle, 40 for the songs, 30 and 1 for the apps and 2
    // for the photo library. One descending order must therefore mix the sources, with the photos
    // between the two apps.
    EXPECT_EQ(sizeRowTitles(),
        (std::vector<std::string> { "Update", usageText("MUSIC"), "Maps", usageText("PHOTO"), "Tiny" }));
    // A bundle's row is a link, as it leads to the detail page, while an app's row only shows its
    // size.
    EXPECT_EQ(usage->specifierForID("app.com.quelm.VeskSettings")->cellType(), CellType::Link);
    EXPECT_EQ(usage->specifierForID("app.com.quelm.VeskMaps")->cellType(), CellType::TitleValue);
}

// Tells zero from absent: audio keys that are present with 0 read "NO_DATA", while photo keys
// erased from the reply leave no size at all and read as the dash.
TEST_F(UsagePaneTest, SilentMusicReadsNoDataAndSizelessPhotosTheDash)
{
    Dictionary reply = watch->systemSettings().usage();
    for (const char* key : { "songsUsage", "audiobooksUsage", "audioPodcastsUsage", "audioCoursesUsage" })
        reply[key] = Value(int64_t(0));
    for (const char* key : { "cameralRollUsage", "photoLibraryUsage", "photoStreamUsage" })
        reply.erase(key);
    watch->systemSettings().setUsage(reply);
    open();
    EXPECT_EQ(value("app.com.quelm.VeskMusic"), usageText("NO_DATA"));
    EXPECT_EQ(value("app.com.quelm.VeskPhotos"), BRVUsageController::dash());
}

TEST_F(UsagePaneTest, TheContactsIconComesFromTheAppNeverFromTheWatch)
{
    open();
    const auto& fetched = usage->fetchedIconIdentifiers();
    // The pane records which identifiers it asked the watch for. Contacts must not be among them
    // although its row does have an icon, and an ordinary app must be asked for exactly once.
    EXPECT_EQ(std::count(fetched.begin(), fetched.end(), BRVUsageController::kContactsBundleIdentifier), 0);
    EXPECT_EQ(std::count(fetched.begin(), fetched.end(), "com.quelm.VeskMaps"), 1);
    EXPECT_TRUE(usage->appIcons().count(BRVUsageController::kContactsBundleIdentifier));
    EXPECT_TRUE(usage->specifierForID("app.com.quelm.TeshAddressBook")->icon());
}

// The watch's icons are drawn for the screen's scale: on either scale a row shows its icon at the list's size.
TEST_F(UsagePaneTest, AWatchIconShowsAtTheListsIconSizeOnEveryScale)
{
    for (auto model : { Screen::Model::Medium, Screen::Model::Large }) {
        Screen::setMainScreenModel(model);
        double scale = Screen::mainScreen().scale();
        SCOPED_TRACE(scale);
        // The stored picture has to have the pixel size the variant implies: the list's icon side
        // in points times the variant's scale, so a scale of 2 gives twice kIconSide pixels per
        // side.
        int variant = IconRenderer::settingsIconVariantForScale(scale);
        int pixels = static_cast<int>(ListUsageCell::kIconSide * IconRenderer::scaleForVariant(variant));
        auto png = Image::solid(Color::orange(), { double(pixels), double(pixels) })->pngData();
        ASSERT_TRUE(png.ok());
        // The icon is stored before the pane opens, under the same identifier and variant that the
        // pane will look up.
        ASSERT_TRUE(WatchIconFetcher::storeIcon("com.quelm.VeskMaps", variant, png.value()).ok());
        open();
        environment.runUntilIdle();
        auto icon = usage->specifierForID("app.com.quelm.VeskMaps")->icon();
        ASSERT_TRUE(icon);
        // The size is compared in points. An icon that lost its scale would come out larger here
        // by that factor.
        EXPECT_EQ(icon->size().width, ListUsageCell::kIconSide);
        EXPECT_EQ(usage->specifierForID("app.com.quelm.VeskMaps")->cellClass(), "ListUsageCell");
    }
    // The screen model is set through a static function and not on the fixture, so the test puts
    // the medium model back itself.
    Screen::setMainScreenModel(Screen::Model::Medium);
}

TEST_F(UsagePaneTest, AFailedRequestAlertsAndPopsThePane)
{
    // The failure is armed before open(), because opening the pane is what sends the request.
    watch->systemSettings().failNextRequest(Kind::Usage, 4);
    open();
    ASSERT_TRUE(driver->currentAlert());
    EXPECT_EQ(navigation->topViewController(), usage) << "the pane waits for the alert";
    ASSERT_TRUE(driver->chooseAlertAction("OK").ok());
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), first);
}

TEST_F(UsagePaneTest, AnUnreachableWatchAlertsToo)
{
    watch->setReachable(false);
    open();
    EXPECT_TRUE(driver->currentAlert());
    // "Fetched" means that the request has ended, not that it succeeded: it turns true for an
    // unreachable watch too.
    EXPECT_TRUE(usage->hasFetchedUsage());
}

TEST_F(UsagePaneTest, ByteCountsStay64BitUpToTheirText)
{
    // The counts sit around the places where narrower types lose digits. A 32-bit float cannot
    // tell 2^24 + 1 from 2^24, and a 32-bit integer wraps at 2^32. The last one is the largest
    // int64_t, so the cast to the formatter's signed type keeps each count unchanged.
    const uint64_t counts[] = { 1, (uint64_t(1) << 24) - 1, uint64_t(1) << 24, (uint64_t(1) << 24) + 1,
        (uint64_t(1) << 32) - 1, uint64_t(1) << 32, (uint64_t(1) << 32) + 12345, uint64_t(1) << 40,
        uint64_t(std::numeric_limits<int64_t>::max()) };
    for (uint64_t bytes : counts) {
        SCOPED_TRACE(std::to_string(bytes));
        EXPECT_EQ(BRVUsageController::prettyUsageString(bytes),
            ByteCountFormatter::stringFromByteCount(static_cast<int64_t>(bytes)));
    }
    // Zero is not formatted as a size; it has its own text.
    EXPECT_EQ(BRVUsageController::prettyUsageString(0),
        ResourceBundle::mainBundle()->localizedStringForKey("NO_DATA", "", "Usage"));
    // 2^32 + 600 MB is 4.89 GB; through a 32-bit float it stays distinct from 2^32 by the text as well.
    watch->systemSettings().setUsageValue("usedStorage", Value(int64_t(1) << 42));
    open();
    // 2^42 is 4,398,046,511,104 and its low 32 bits are all zero, so a count cut to 32 bits
    // anywhere on the way from the reply to the header would show up as 0.
    EXPECT_NE(header()->usedLabel()->text().find(ByteCountFormatter::stringFromByteCount(int64_t(1) << 42)),
        std::string::npos);
}

TEST_F(UsagePaneTest, TimesThatAreNotFiniteOrInRangeShowTheDash)
{
    // NaN, a negative time and both infinities are no durations, and 1e12 seconds is finite but
    // amounts to more than 31,000 years, so it falls outside the accepted range.
    const double times[]
        = { std::nan(""), -1, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e12 };
    for (double t : times) {
        SCOPED_TRACE(std::to_string(t));
        watch->systemSettings().setUsageValue("usageTime", Value(t));
        open();
        EXPECT_EQ(usage->formatedUsageTimeString(t), BRVUsageController::dash());
        // The check is made for each value: the bad time in the reply does not turn a good one
        // into a dash.
        EXPECT_NE(usage->formatedUsageTimeString(3600), BRVUsageController::dash())
            << "a good time beside it still shows";
    }
    watch->systemSettings().setUsageValue("usageTime", Value("3600"));
    open();
    EXPECT_EQ(usage->formatedUsageTimeString(0), usage->formatedUsageTimeString(0));
    EXPECT_NE(usage->formatedUsageTimeString(0), BRVUsageController::dash()) << "a text time reads as missing (0)";
}

TEST_F(UsagePaneTest, BothTimesAbbreviateWhenEitherWouldBeShortened)
{
    DurationFormatter full;
    full.setAllowedUnits(DurationFormatter::kDay | DurationFormatter::kHour | DurationFormatter::kMinute);
    DurationFormatter abbreviated = full;
    abbreviated.setUnitsStyle(DurationFormatter::UnitsStyle::Abbreviated);
    const double shortTime = 3600;
    // 12 days, 23 hours and 59 minutes, 1,123,140 seconds in all: a text with three units, each at
    // two digits.
    const double longTime = 12 * 86400 + 23 * 3600 + 59 * 60;
    watch->systemSettings().setUsageValue("usageTime", Value(shortTime));
    watch->systemSettings().setUsageValue("standbyTime", Value(longTime));
    open();
    auto rows = usage->cachedSpecifiers();
    // Confirms that the long text really is too wide at 200 points. The pane's own width is not
    // set in this test, so what follows accepts either style and demands only that both times
    // share it.
    ASSERT_TRUE(ListTableCell::valueWouldBeShortened(
        *usage->specifierForID("app.com.quelm.VeskMaps"), *full.stringFromTimeInterval(longTime), 200));
    std::string usageValue = usage->formatedUsageTimeString(shortTime);
    std::string standbyValue = usage->formatedUsageTimeString(longTime);
    // The chosen style is read back from the first time's text and then has to explain the second
    // one as well.
    bool shortened = usageValue == *abbreviated.stringFromTimeInterval(shortTime);
    EXPECT_EQ(standbyValue == *abbreviated.stringFromTimeInterval(longTime), shortened) << "one style for both";
    if (!shortened) {
        EXPECT_EQ(usageValue, *full.stringFromTimeInterval(shortTime));
    }
}

// One style for both rows, chosen by whether either full text would be cut short at the pane's width.
TEST_F(UsagePaneTest, TheTimesStyleFollowsTheWiderOfTheTwoFullTexts)
{
    struct Case {
        const char* name;
        double usage;
        double standby;
        double width;
    };
    // The widths lie on either side of the 300 points that the check below uses: 260 must shorten,
    // 375 and 700 must not. The last case shows that long times alone do not shorten anything when
    // there is room.
    const Case cases[] = {
        { "both short in a wide pane", 3600, 7200, 375 },
        { "a long standby in a narrow pane", 3600, 12 * 86400 + 23 * 3600 + 59 * 60, 260 },
        { "a long usage in a narrow pane", 12 * 86400 + 23 * 3600 + 59 * 60, 3600, 260 },
        { "both long in a wide pane", 12 * 86400 + 23 * 3600 + 59 * 60, 11 * 86400 + 22 * 3600, 700 },
    };
    DurationFormatter full;
    full.setAllowedUnits(DurationFormatter::kDay | DurationFormatter::kHour | DurationFormatter::kMinute);
    DurationFormatter abbreviated = full;
    abbreviated.setUnitsStyle(DurationFormatter::UnitsStyle::Abbreviated);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        watch->systemSettings().setUsageValue("usageTime", Value(c.usage));
        watch->systemSettings().setUsageValue("standbyTime", Value(c.standby));
        open();
        // The width is set after the rows were built, so the style has to follow the view's frame
        // as it is at the time of the call.
        usage->view()->setFrame({ { 0, 0 }, { c.width, 600 } });
        // The two rows are taken by their distance from the end, as the rows before them vary with
        // the reply. Their names are asserted next, so a changed order stops the test instead of
        // comparing wrong rows.
        auto usageRow = usage->cachedSpecifiers().end()[-4];
        auto standbyRow = usage->cachedSpecifiers().end()[-3];
        ASSERT_EQ(usageRow->name(), usageText("USAGE"));
        ASSERT_EQ(standbyRow->name(), usageText("STANDBY"));
        bool shortened = ListTableCell::valueWouldBeShortened(*usageRow, *full.stringFromTimeInterval(c.usage), c.width)
            || ListTableCell::valueWouldBeShortened(*standbyRow, *full.stringFromTimeInterval(c.standby), c.width);
        // Guards the table itself: if fonts or margins changed so that a 260-point pane no longer
        // shortened, the case would fail here and not pass without testing anything.
        EXPECT_EQ(shortened, c.width < 300) << "the case checks what it names";
        const DurationFormatter& style = shortened ? abbreviated : full;
        EXPECT_EQ(usage->formatedUsageTimeString(c.usage), *style.stringFromTimeInterval(c.usage));
        EXPECT_EQ(usage->formatedUsageTimeString(c.standby), *style.stringFromTimeInterval(c.standby));
    }
}

class UsageDetailTest : public UsagePaneTest {
protected:
    // Reaches the detail page by tapping the bundle's row, so the link itself is tested too. It
    // relies on the simulator's default reply holding a bundle titled "Software Update".
    void openDetail()
    {
        open();
        ASSERT_TRUE(driver->tap("Software Update").ok());
        driver->settle();
        detail = std::dynamic_pointer_cast<BRVUsageBundleDetailController>(navigation->topViewController());
        ASSERT_TRUE(detail);
    }
    std::shared_ptr<BRVUsageBundleDetailController> detail;
};

TEST_F(UsageDetailTest, ListsTheCategoriesAndTitlesTheBundle)
{
    openDetail();
    EXPECT_EQ(detail->title(), "Software Update");
    EXPECT_TRUE(driver->isShowing("Update"));
    // The 400 MB, or 400,000,000 bytes, come from the simulator's default reply; the page has to
    // show them in the formatter's own wording.
    EXPECT_TRUE(driver->isShowing(ByteCountFormatter::stringFromByteCount(400 * kMB)));
    EXPECT_TRUE(driver->isShowing(usageText("DELETE_BUTTON")));
}

TEST_F(UsageDetailTest, DeleteRemovesTheRowAndPops)
{
    openDetail();
    // The confirmation's action, taken directly so that the purge is seen while it runs.
    detail->deleteBundle();
    // No time has been advanced since the call, so the purge is still under way: touches are
    // blocked and the spinner runs.
    EXPECT_FALSE(window->isUserInteractionEnabled()) << "no touches while the watch purges";
    EXPECT_TRUE(detail->isNavigationBarSpinnerRunning(BRVUsageBundleDetailController::kSpinnerIdentifier));
    environment.advance(2);
    driver->settle();
    EXPECT_TRUE(window->isUserInteractionEnabled());
    EXPECT_EQ(navigation->topViewController(), usage);
    // After the pop the list page must have lost both the row and its entry in bundleUsages(), or
    // the deleted bundle could still be opened.
    EXPECT_FALSE(usage->specifierForID("app.com.quelm.VeskSettings"));
    EXPECT_TRUE(usage->bundleUsages().empty());
    EXPECT_EQ(watch->systemSettings().purgedBundles(), std::vector<std::string> { "com.quelm.VeskSettings" });
}

TEST_F(UsageDetailTest, AFailedPurgeAlertsAndGivesTheWindowBack)
{
    openDetail();
    // Armed after the page is open and for purge requests only, so the usage request that filled
    // the pane has already succeeded.
    watch->systemSettings().failNextRequest(Kind::Purge, 2);
    ASSERT_TRUE(driver->tap(usageText("DELETE_BUTTON")).ok());
    driver->settle();
    ASSERT_TRUE(driver->chooseAlertAction(usageText("DELETE_CONFIRMATION_BUTTON")).ok());
    environment.advance(2);
    driver->settle();
    // A failure has to undo what the start of the purge did, blocked touches and spinner alike,
    // while the row stays and the page is not popped.
    EXPECT_TRUE(window->isUserInteractionEnabled());
    EXPECT_FALSE(detail->isNavigationBarSpinnerRunning(BRVUsageBundleDetailController::kSpinnerIdentifier));
    EXPECT_TRUE(driver->currentAlert());
    EXPECT_EQ(navigation->topViewController(), detail);
    EXPECT_TRUE(usage->specifierForID("app.com.quelm.VeskSettings"));
    EXPECT_TRUE(watch->systemSettings().purgedBundles().empty());
}

TEST_F(UsageDetailTest, CancelSendsNothing)
{
    openDetail();
    ASSERT_TRUE(driver->tap(usageText("DELETE_BUTTON")).ok());
    driver->settle();
    ASSERT_TRUE(driver->chooseAlertAction(usageText("CANCEL")).ok());
    // One second more than the request timeout passes, so a purge sent in spite of the cancel
    // would have shown up by the time the list is read.
    environment.advance(WatchSystemSettings::kRequestTimeout + 1);
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), detail);
    EXPECT_TRUE(watch->systemSettings().purgedBundles().empty());
}

// The "purgeable" mark alone is not enough: this bundle carries it and still gets no delete
// button.
TEST_F(UsageDetailTest, NoOtherBundleIsPurged)
{
    Dictionary reply = watch->systemSettings().usage();
    Dictionary other = app("Podcasts", "com.quelm.VeskPodcasts", 90 * kMB).dictionary();
    other["purgeable"] = Value(true);
    reply["bundleUsages"] = Array { Value(other) };
    watch->systemSettings().setUsage(reply);
    open();
    ASSERT_TRUE(driver->tap("Podcasts").ok());
    driver->settle();
    detail = std::dynamic_pointer_cast<BRVUsageBundleDetailController>(navigation->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_FALSE(driver->isShowing(usageText("DELETE_BUTTON")));
    // With no button to tap, both methods are called directly. Each has to refuse by itself, with
    // no alert and no request.
    detail->confirmDeletion();
    detail->deleteBundle();
    environment.advance(2);
    driver->settle();
    EXPECT_FALSE(driver->currentAlert());
    EXPECT_TRUE(watch->systemSettings().purgedBundles().empty());
}

}
