/*
 * Checks how a settings row gets its icon, from the tables that map a row identifier to an app,
 * through the set-up passes that put loading properties on the row, to the image a link cell
 * shows. Most tests prepare a row, load it in a cell until the environment is idle, and then read
 * the cell's image. Whether the simulated watch can be reached and which screen model is set
 * decide the outcome, so both have to be in place before the cell is loaded.
 */
#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVLinkCell.h"
#include "companion/settings/BRVSettingsIcons.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LazyIconLoader.h"
#include "platform/ui/Screen.h"
#include "platform/watch/WatchIconFetcher.h"

using namespace vyra;

namespace {

SpecifierPtr linkRow(const std::string& identifier, CellType type = CellType::Link)
{
    auto row = Specifier::create(identifier, nullptr, {}, {}, {}, type);
    row->setIdentifier(identifier);
    return row;
}

// Scale 1 makes points and pixels the same, so pngOf(color, 87) encodes a picture exactly 87
// pixels wide.
Data pngOf(Color color, int pixels)
{
    auto image = Image::solid(color, Size { double(pixels), double(pixels) }, 1);
    return image->pngData().value();
}

class SettingsRowIconTest : public vyra::testing::SettingsHostTest {
protected:
    void TearDown() override
    {
        // The screen model is static and would outlive the test. Medium gives the scale of 2 that
        // tests expect when they set no model themselves.
        Screen::setMainScreenModel(Screen::Model::Medium);
        SettingsHostTest::TearDown();
    }

    // Shows the row in a link cell and lets its icon load; answers the cell.
    std::shared_ptr<BRVLinkCell> loadIcon(const SpecifierPtr& row)
    {
        auto cell = std::make_shared<BRVLinkCell>();
        cell->refreshCellContentsWithSpecifier(row, Value());
        // The load is asynchronous, so the image can only be read once the queued work has run. A
        // fetch that still waits for its timeout does not keep this call from returning.
        environment.runUntilIdle();
        return cell;
    }
    static ImagePtr shownIcon(const std::shared_ptr<BRVLinkCell>& cell)
    {
        // Null stands both for a cell that never made an image view and for a view without an
        // image.
        auto view = cell->imageViewIfCreated();
        return view ? view->image() : nullptr;
    }
};

TEST_F(SettingsRowIconTest, TheThreeTablesAnswerTheirEntriesAndFallBack)
{
    struct Case {
        std::string row;
        std::string app;
        // Three answers are possible: true, false, and nullopt for an app the table does not list.
        std::optional<bool> ownIcon;
        std::optional<std::string> square;
    };
    const Case cases[] = {
        { "com.quelm.VeskMapsBridgeSettings", "com.quelm.VeskMaps", true, std::nullopt },
        { "com.quelm.teshtimer", "com.quelm.VeskAlarm", false, "clock" },
        { "com.quelm.QJSettings", "com.quelm.QJ", false, "people" },
        { "com.quelm.VeskContactsSettings", "com.quelm.TeshAddressBook", false, "contacts" },
        { "com.quelm.reminders", "com.quelm.reminders", false, "reminders" },
        { "com.quelm.GrindleAppSettings", "com.quelm.GrindleApp", true, std::nullopt },
        { "com.example.unknown", "com.example.unknown", std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        // The lookups chain: the first takes the row identifier, the other two take the app it
        // yields. So com.quelm.teshtimer gives com.quelm.VeskAlarm, which has no icon of its own
        // and uses "clock". An unknown row comes back unchanged, but so does com.quelm.reminders,
        // which is listed, so an unchanged identifier does not prove a row unknown.
        EXPECT_EQ(SettingsAppIDForRowID(c.row), c.app) << c.row;
        EXPECT_EQ(SettingsAppHasOwnIcon(c.app), c.ownIcon) << c.app;
        EXPECT_EQ(SettingsSquareIconName(c.app), c.square) << c.app;
    }
}

TEST_F(SettingsRowIconTest, AppIconPassSetsUpLinkRowsOnly)
{
    auto clock = linkRow("com.quelm.teshtimer");
    auto maps = linkRow("com.quelm.VeskMapsBridgeSettings");
    auto unknown = linkRow("com.example.settings");
    auto squareRow = linkRow("PASSCODE_ID");
    squareRow->setProperty(kBRVSquareIconNameKey, "passcode");
    auto addOn = linkRow("com.example.app", CellType::LinkList);
    auto toggle = linkRow("com.example.toggle", CellType::Switch);
    // The order matters. This pass handles squareRow, which already carries an icon name, and the
    // app pass must then leave that row's values alone. The clock row gets its square name only
    // from the second pass.
    BRVSetUpSquareIconSpecifiers({ clock, maps, unknown, squareRow, addOn, toggle });
    BRVSetUpAppIconSpecifiers({ clock, maps, unknown, squareRow, addOn, toggle }, true);

    EXPECT_EQ(clock->stringProperty(SpecifierKey::kLazyIconAppIdentifier), "com.quelm.VeskAlarm");
    EXPECT_EQ(clock->stringProperty(kBRVSquareIconNameKey), "clock");
    EXPECT_EQ(maps->stringProperty(SpecifierKey::kLazyIconAppIdentifier), "com.quelm.VeskMaps");
    EXPECT_FALSE(maps->hasProperty(kBRVSquareIconNameKey));
    EXPECT_EQ(unknown->stringProperty(SpecifierKey::kLazyIconAppIdentifier), "com.example.settings");
    for (const auto& row : { clock, maps, unknown, squareRow }) {
        EXPECT_TRUE(row->property(SpecifierKey::kLazyIconLoading).toBool()) << row->identifier();
        EXPECT_EQ(row->cellClass(), "BRVLinkCell") << row->identifier();
    }
    // The square-icon row keeps what the first pass gave it, the shared queue included.
    EXPECT_EQ(squareRow->stringProperty(SpecifierKey::kLazyIconAppIdentifier), "passcode");
    EXPECT_EQ(squareRow->objectProperty<OperationQueue>(LazyIconLoader::kLazyIconCustomQueueKey),
        BRVSharedTopLevelIconsLazyLoadingQueue());
    // The clock row had no square name when the first pass ran, so it is not put on the shared
    // queue.
    EXPECT_FALSE(clock->objectProperty<OperationQueue>(LazyIconLoader::kLazyIconCustomQueueKey));
    for (const auto& row : { addOn, toggle }) {
        EXPECT_FALSE(row->hasProperty(SpecifierKey::kLazyIconLoading)) << row->identifier();
        EXPECT_TRUE(row->cellClass().empty()) << row->identifier();
    }
}

TEST_F(SettingsRowIconTest, TheSharedQueueIsOneQueueOfEight)
{
    EXPECT_EQ(BRVSharedTopLevelIconsLazyLoadingQueue(), BRVSharedTopLevelIconsLazyLoadingQueue());
    EXPECT_EQ(BRVSharedTopLevelIconsLazyLoadingQueue()->maxConcurrentOperationCount(), 8);
}

TEST_F(SettingsRowIconTest, TheClockRowShowsTheMaskedClockImageWithoutAskingTheWatch)
{
    // An unreachable watch never answers: a load that asked it would still be waiting.
    watch->setReachable(false);
    Screen::setMainScreenModel(Screen::Model::Large);
    auto clock = linkRow("com.quelm.teshtimer");
    BRVSetUpAppIconSpecifiers({ clock }, false);
    auto icon = shownIcon(loadIcon(clock));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->scale(), 3);
    // 87 pixels at scale 3 are 29 points, the same size as 58 pixels at scale 2.
    EXPECT_EQ(icon->pixelWidth(), 87);
    EXPECT_EQ(icon->pixelAt(0, 0).alpha, 0) << "masked to the icon shape";
}

TEST_F(SettingsRowIconTest, TheMapsRowAsksForTheVariantOfTheScreenScale)
{
    // The variant number is a key and not a pixel width: variant 59 holds a picture 87 pixels
    // wide.
    ASSERT_TRUE(WatchIconFetcher::storeIcon("com.quelm.VeskMaps", 59, pngOf(Color::rgb(0, 1, 0), 87)).ok());
    auto maps = linkRow("com.quelm.VeskMapsBridgeSettings");
    BRVSetUpAppIconSpecifiers({ maps }, false);

    EXPECT_FALSE(shownIcon(loadIcon(maps))) << "scale 2 asks for variant 58, which the watch lacks";
    // The same row is loaded again in a new cell, so this also shows that a load that found
    // nothing does not block a later one. Scale 3 asks for variant 59.
    Screen::setMainScreenModel(Screen::Model::Large);
    auto icon = shownIcon(loadIcon(maps));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixelWidth(), 87);
    // A mask would have cleared this corner, as it does for the clock image.
    EXPECT_EQ(icon->pixelAt(0, 0).green, 1) << "the watch's icon is shown as it came, unmasked";
}

TEST_F(SettingsRowIconTest, ARowNoTableNamesAsksForItsOwnIdentifier)
{
    ASSERT_TRUE(WatchIconFetcher::storeIcon("com.example.settings", 58, pngOf(Color::rgb(0, 0, 1), 58)).ok());
    auto row = linkRow("com.example.settings");
    BRVSetUpAppIconSpecifiers({ row }, false);
    EXPECT_TRUE(shownIcon(loadIcon(row)));
}

TEST_F(SettingsRowIconTest, AFetchWithoutAnswerEndsAfterTheTimeOutWithoutIcon)
{
    watch->setReachable(false);
    // The icon is in store under the variant that scale 2 asks for, so only the unreachable watch
    // can keep it from showing.
    ASSERT_TRUE(WatchIconFetcher::storeIcon("com.quelm.VeskMaps", 58, pngOf(Color::rgb(0, 1, 0), 58)).ok());
    auto maps = linkRow("com.quelm.VeskMapsBridgeSettings");
    // With this property the row itself holds the loaded image, which is why the checks below look
    // at the row as well as the cell.
    maps->setProperty(SpecifierKey::kLazyIconKeepLoaded, true);
    BRVSetUpAppIconSpecifiers({ maps }, false);
    auto cell = loadIcon(maps);
    EXPECT_FALSE(shownIcon(cell));
    // Until now the fetch was still waiting. Moving the clock on by the full timeout ends it
    // without an image.
    environment.advance(BRVLinkCell::kIconFetchTimeout);
    EXPECT_FALSE(shownIcon(cell));
    EXPECT_FALSE(maps->icon());

    // The load is over, so the next showing tries again.
    watch->setReachable(true);
    cell->refreshCellContentsWithSpecifier(maps, Value());
    environment.runUntilIdle();
    EXPECT_TRUE(shownIcon(cell));
    EXPECT_TRUE(maps->icon()) << "a row that keeps its icon holds it";
}

// Every row of the host's own list file shows one of the app's own images, the pairing row's included, with
// the watch out of reach (it is never asked).
TEST_F(SettingsRowIconTest, EveryFixedRowOfTheRootListShowsItsOwnImage)
{
    watch->setReachable(false);
    showRootList();
    for (const char* identifier : { "GENERAL_LINK", "PAIRING_ID", "NOTIFICATIONS_ID", "DO_NOT_DISTURB_ID", "PRIVACY_ID",
             "GLANCES_ID", "PASSCODE_ID", "HEALTH_SETTINGS_ID", "ACCESSIBILITY_ID", "DISPLAY_AND_BRIGHTNESS_ID" }) {
        SCOPED_TRACE(identifier);
        auto row = list->specifierForID(identifier);
        // A fatal assertion leaves the whole test, so the rows after a missing one go unchecked.
        // The trace above names the row that failed.
        ASSERT_TRUE(row);
        // The test calls neither set-up pass itself, so the rows must already be prepared once the
        // list is shown.
        EXPECT_FALSE(row->stringProperty("squareIconName").empty());
        auto icon = shownIcon(loadIcon(row));
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->pixelAt(0, 0).alpha, 0) << "masked to the icon shape";
    }
}

}
