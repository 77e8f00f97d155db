// The stocks pane loaded from its bundle: the default stock and its chooser against the phone's stock list,
// the complication's tick and writes, the watch app woken before each read and write, and the announcements.
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/prefs/MarketQuotePrefs.h"
#include "platform/runtime/DistributedNotificationCenter.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/ListController.h"
#include "plugins/testing/PlugInPaneTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace vyra;

namespace {

// Fixture with an installed stocks app, plus helpers that open the pane and its chooser and read
// off which row is ticked.
class StocksPaneTest : public vyra::testing::PlugInPaneTest {
public:
    void SetUp() override
    {
        PlugInPaneTest::SetUp();
        // The post log is static and outlives a single test, so entries from an earlier one are
        // dropped.
        DistributedNotificationCenter::clearPostLog();
        // The group container is looked up by the app's bundle identifier, so an app folder with
        // an Info.plist has to exist before writeStocks() can find a path.
        auto app = ContainerPaths::resolve("/var/apps/Stocks.app");
        std::filesystem::create_directories(app);
        ASSERT_TRUE(
            PropertyListCodec::writeFile(Value(Dictionary { { "BundleIdentifier", Value("com.quelm.stocks") } }),
                app / "Info.plist", PropertyListCodec::Format::Xml)
                .ok());
    }

    // Replaces the whole preferences file with one "stocks" entry. It takes any Value, which lets
    // a test store something that is no array. A failed assertion here leaves only this helper,
    // not the calling test.
    static void writeStocks(const Value& stocks)
    {
        auto container = InstalledAppDirectory::groupContainerPath("com.quelm.stocks", "group.com.quelm.stocks");
        ASSERT_TRUE(container);
        auto file = ContainerPaths::resolve(*container + "/Library/Preferences/group.com.quelm.stocks.plist");
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(PropertyListCodec::writeFile(
            Value(Dictionary { { "stocks", stocks } }), file, PropertyListCodec::Format::Xml)
                        .ok());
    }
    static Value stock(const char* symbol, const char* name)
    {
        return Dictionary { { "symbol", Value(symbol) }, { "listName", Value(name) } };
    }
    void writeThreeStocks()
    {
        // Five elements of which three are usable: the one without a symbol and the plain string
        // must be dropped, leaving Apex, Brent and Cedar.
        writeStocks(Array { stock("AAPX", "Apex"), stock("BRNT", "Brent"),
            Dictionary { { "listName", Value("No Symbol") } }, Value("not a record"), stock("CEDR", "Cedar") });
    }

    // Counts all wakes since the watch was set up, so tests compare it with a count taken
    // beforehand.
    size_t wakes() const
    {
        auto messages = watch->setupMessages();
        return std::count(messages.begin(), messages.end(), std::string("extension-wake com.quelm.stocks.watchapp"));
    }

    std::shared_ptr<ListController> openPane()
    {
        auto pane = openBundle<ListController>("Ferrowind");
        // ASSERT_TRUE needs a function returning void, so this only records the failure, and
        // callers that use the pane check it themselves.
        EXPECT_TRUE(pane);
        return pane;
    }
    std::shared_ptr<ListController> openChooser(const std::shared_ptr<ListController>& pane)
    {
        return std::dynamic_pointer_cast<ListController>(
            pane->controllerForSpecifier(pane->specifierForID("DEFAULT_STOCK_ID")));
    }
    // Works out the tick as a radio group would, by comparing each row's value with the group's
    // getter. `ticked` is written only on a match, so it keeps its old content when no row is
    // ticked.
    static std::vector<std::string> choices(const std::shared_ptr<ListController>& chooser, std::string* ticked)
    {
        std::vector<std::string> titles;
        auto group = chooser->specifierForID("DEFAULT_STOCK_GROUP_ID");
        Value checked = group ? group->performGetter() : Value();
        for (auto& row : chooser->loadedSpecifiers()) {
            if (row->cellType() != CellType::ListItem)
                continue;
            titles.push_back(row->name());
            if (row->value() == checked)
                *ticked = row->name();
        }
        return titles;
    }
};

TEST_F(StocksPaneTest, TheDefaultStockIsAStockOfThePhonesListOrTheMirrorChoice)
{
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        const char* shown;
    };
    // Preferences carry over from one case to the next and nothing clears them, so the case with
    // nothing stored has to come first.
    const Case cases[] = {
        { "nothing stored", std::nullopt, "Mirror Phone" },
        { "a stock of the list", std::string("Brent"), "Brent" },
        { "a stock the phone no longer lists", std::string("Delta"), "Mirror Phone" },
        { "a symbol is no list name", std::string("BRNT"), "Mirror Phone" },
    };
    writeThreeStocks();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            MarketQuotePrefs::sharedPreferences().setDefaultSymbol(*c.stored);
        auto pane = openPane();
        ASSERT_TRUE(pane);
        auto row = pane->specifierForID("DEFAULT_STOCK_ID");
        ASSERT_TRUE(row);
        EXPECT_EQ(pane->title(), "Stocks");
        // Taken after the pane has opened, so that only the wake made by the getter call is
        // counted.
        size_t before = wakes();
        EXPECT_EQ(row->performGetter(), Value(c.shown));
        EXPECT_EQ(wakes(), before + 1) << "the read wakes the watch app";
        auto chooser = openChooser(pane);
        ASSERT_TRUE(chooser);
        std::string ticked;
        // The rows are the same in every case, because the stored choice affects the tick and not
        // the list.
        EXPECT_EQ(choices(chooser, &ticked), (std::vector<std::string> { "Mirror Phone", "Apex", "Brent", "Cedar" }));
        EXPECT_EQ(ticked, c.shown);
    }
}

TEST_F(StocksPaneTest, AStocksEntryThatIsNoArrayLeavesOnlyTheMirrorRow)
{
    // A string in place of the array: it must not be split into symbols, and the chooser has to
    // open all the same.
    writeStocks(Value("AAPX,BRNT"));
    auto pane = openPane();
    ASSERT_TRUE(pane);
    std::string ticked;
    EXPECT_EQ(choices(openChooser(pane), &ticked), std::vector<std::string> { "Mirror Phone" });
    EXPECT_EQ(ticked, "Mirror Phone");

    // Without the app folder the container lookup has nothing to find, which takes the earliest
    // way out of stocksList().
    std::filesystem::remove_all(ContainerPaths::resolve("/var/apps/Stocks.app"));
    ticked.clear();
    EXPECT_EQ(choices(openChooser(openPane()), &ticked), std::vector<std::string> { "Mirror Phone" })
        << "no stocks app";
}

TEST_F(StocksPaneTest, ChoosingAStockOrTheMirrorStoresItsTitleAndAnnouncesAStockChange)
{
    writeThreeStocks();
    auto pane = openPane();
    ASSERT_TRUE(pane);
    auto chooser = openChooser(pane);
    ASSERT_TRUE(chooser);
    show(pane);
    // The chooser is pushed on top of the shown pane, so that taps reach its rows.
    navigation->pushViewController(chooser, false);
    driver->settle();
    // Cedar goes first so that the second pass really moves the tick; starting with the mirror row
    // would choose what is already ticked.
    for (const char* title : { "Cedar", "Mirror Phone" }) {
        SCOPED_TRACE(title);
        // Cleared in each pass, so that the check for exactly one post covers this tap alone.
        DistributedNotificationCenter::clearPostLog();
        size_t before = wakes();
        ASSERT_TRUE(driver->tap(title).ok());
        driver->settle();
        EXPECT_EQ(MarketQuotePrefs::sharedPreferences().defaultSymbol(), std::optional<std::string>(title));
        EXPECT_EQ(watch->preferenceValue(MarketQuotePrefs::kDomain, MarketQuotePrefs::kDefaultSymbolKey), Value(title));
        // At least one, not exactly one: the setter wakes the app, and rebuilding the chooser's
        // rows wakes it again.
        EXPECT_GE(wakes(), before + 1);
        auto posts = DistributedNotificationCenter::postLog();
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].name, "com.quelm.stocks.bridgeprefs");
        EXPECT_EQ(posts[0].object, DistributedNotificationCenter::processName());
        EXPECT_EQ(posts[0].userInfo, (Dictionary { { "type", Value("stock") } }));
        std::string ticked;
        // Uses the chooser that was tapped rather than a new one, which proves that its own rows
        // and tick were refreshed.
        choices(chooser, &ticked);
        EXPECT_EQ(ticked, title);
        EXPECT_EQ(pane->specifierForID("DEFAULT_STOCK_ID")->performGetter(), Value(title));
    }
}

TEST_F(StocksPaneTest, TheComplicationRowsTickTheStoredModeAndAChoiceStoresItsPosition)
{
    struct Case {
        const char* name;
        std::optional<int64_t> stored;
        const char* ticked;
    };
    // The order matters here as well, since a stored mode stays for the following cases. The
    // values 7 and -1 lie on either side of the valid range 0 to 3.
    const Case cases[] = {
        { "nothing stored: the current price", std::nullopt, "CURRENT_PRICE" },
        { "market cap", 3, "MARKET_CAP" },
        { "a mode no row offers ticks none", 7, "" },
        { "below the rows", -1, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            MarketQuotePrefs::sharedPreferences().setComplicationDisplayMode(*c.stored);
        auto pane = openPane();
        ASSERT_TRUE(pane);
        Value checked = pane->specifierForID("COMPLICATION_GROUP_ID")->performGetter();
        std::string ticked;
        for (auto& row : pane->loadedSpecifiers()) {
            if (row->cellType() == CellType::ListItem && row->value() == checked)
                ticked += row->identifier();
        }
        EXPECT_EQ(ticked, c.ticked);
    }

    // The last case left -1 stored, so this pane opens with no complication row ticked and the tap
    // has to set one.
    auto pane = openPane();
    show(pane);
    DistributedNotificationCenter::clearPostLog();
    size_t before = wakes();
    ASSERT_TRUE(driver->tap("Percentage Change").ok());
    driver->settle();
    // Percentage Change is the third row, and positions count from zero.
    EXPECT_EQ(MarketQuotePrefs::sharedPreferences().complicationDisplayMode(), 2);
    EXPECT_EQ(watch->preferenceValue(MarketQuotePrefs::kDomain, MarketQuotePrefs::kComplicationDisplayModeKey),
        Value(int64_t(2)));
    EXPECT_GE(wakes(), before + 1);
    auto posts = DistributedNotificationCenter::postLog();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].userInfo, (Dictionary { { "type", Value("complication") } }));
}

}
