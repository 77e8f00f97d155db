#include "platform/foundation/ContainerPaths.h"
#include "platform/media/library/PhotoAlbumStore.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/LeveledFileLog.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/testing/PluginBundleHarness.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeAlbumChooser.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeAmountChooser.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeInterfaceTheme.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeSettingsController.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOPrefs.h"

#include <gtest/gtest.h>

#include <fstream>

extern "C" const vyra::BundleClassFactory* VyraBundleClassFactory();

using namespace vyra;

namespace {

class PhotosSyncPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness = std::make_unique<vyra::testing::PluginBundleHarness>(environment);
        ASSERT_TRUE(harness
                        ->installBundle(VYRA_BUNDLE_UNDER_TEST_DIR,
                            "/System/Library/VeskPreferenceBundles/Applications/VeskPhotosBridgeSettings.bundle",
                            VyraBundleClassFactory())
                        .ok());
        ASSERT_TRUE(harness->pairWatch().ok());
    }
    void TearDown() override
    {
        // The next case pairs a watch of its own: the shared accessor must not outlive this one.
        EventCenter::defaultCenter().post(PairedWatchRegistry::kDeviceDidUnpairNotification);
        harness.reset();
    }

    PhotoCollection makeAlbum(const std::string& title, size_t images)
    {
        auto made = PhotoAlbumStore::sharedPhotoLibrary()->createAlbums(
            { { title, std::vector<PhotoAlbumStore::NewAsset>(images, { PhotoAssetMediaType::Image, false }) } });
        EXPECT_TRUE(made.ok());
        auto album = PhotoAlbumStore::sharedPhotoLibrary()->collectionWithLocalIdentifier(made.value().front());
        EXPECT_TRUE(album);
        return album.value_or(PhotoCollection {});
    }

    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    std::unique_ptr<vyra::testing::PluginBundleHarness> harness;
};

TEST_F(PhotosSyncPagesTest, SizeTextsComeFromTheTableOrASeventhOfTheCount)
{
    struct Case {
        uint64_t count;
        const char* text;
    };
    const Case cases[] = { { 100, "15 MB" }, { 70, "10 MB" }, { 6, "0 MB" }, { 500, "75 MB" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(VPTOBridgeAmountChooser::sizeAmount(c.count), c.text);
    }
}

TEST_F(PhotosSyncPagesTest, TheEstimateTakesUpToTheLimitAt150KibibytesAPhoto)
{
    auto trip = makeAlbum("Trip", 30);
    uint64_t count = 0, bytes = 0;
    _estimateSpace(&trip, 25, &count, &bytes);
    EXPECT_EQ(count, 25u);
    EXPECT_DOUBLE_EQ(double(bytes) / 1048576.0, 3.662109375);
    EXPECT_NEAR(VPTOBridgeSettingsController::freeGigabytes(1.0, 3.662109375), 0.996423721313, 1e-12);
    EXPECT_DOUBLE_EQ(VPTOBridgeSettingsController::freeGigabytes(0.001, 3.662109375), 0) << "never below 0";
    _estimateSpace(nullptr, 25, nullptr, &bytes);
    EXPECT_EQ(bytes, 0u) << "no album counts as no photos";
    _estimateSpace(&trip, 100, &count, nullptr);
    EXPECT_EQ(count, 30u) << "an album smaller than the limit gives all it has";
}

TEST_F(PhotosSyncPagesTest, TheFooterCountsWhatTheWatchCouldCopy)
{
    struct Case {
        const char* name;
        uint64_t count;
        uint64_t missing;
        const char* text;
    };
    const Case cases[] = {
        { "five missing of 25", 25, 5,
            "The selected photos take about 3.7 MB. Your watch is short of space: 25 photos selected, 20 copied." },
        { "more missing than selected", 25, 30,
            "The selected photos take about 3.7 MB. Your watch is short of space: 25 photos selected, 0 copied." },
        { "one photo uses the singular", 1, 1,
            "The selected photo takes about 0.1 MB. Your watch is short of space: 0 photos copied." },
        { "nothing missing shows the free space", 25, 0,
            "The selected photos take about 3.7 MB on your watch, leaving 1.00 GB free." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VPTOBridgeSettingsController::amountFooterText(c.count, c.count * 153600, c.missing, 1.0), c.text);
    }
}

TEST_F(PhotosSyncPagesTest, DefaultsAreAHundredPhotosOfTheFavoritesAndNothingMissing)
{
    auto favorites = PhotoAlbumStore::sharedPhotoLibrary()->fetchAssetCollections(
        PhotoCollectionQuery::smartAlbum(PhotoCollectionSubtype::SmartAlbumFavorites));
    ASSERT_TRUE(favorites.ok() && favorites.value().firstObject());
    EXPECT_EQ(VPTOPrefsIdentifierForSyncedAlbum(), favorites.value().firstObject()->localIdentifier);
    EXPECT_EQ(VPTOPrefsSyncCount(), 100u);
    EXPECT_EQ(VPTOPrefsDiskPressureMissingImageCount(), 0u);
    VPTOPrefsSetSyncCount(0);
    EXPECT_EQ(VPTOPrefsSyncCount(), 0u) << "a stored 0 is no default";
}

TEST_F(PhotosSyncPagesTest, AChooserTapStoresTheCountAndAnnouncesItOnceWithoutAPush)
{
    auto chooser = std::make_shared<VPTOBridgeAmountChooser>();
    harness->show(chooser);
    int announced = 0;
    auto token = CrossProcessNotify::registerDispatch(
        VPTOPrefsChangeNotificationName, TaskQueues::main(), [&](int) { ++announced; });
    ASSERT_TRUE(token.ok());
    WatchPrefsSync::clearPushLog();
    chooser->tableViewDidSelectRowAtIndexPath(*chooser->tableView(), { 0, 2 });
    environment.runUntilIdle();
    CrossProcessNotify::cancel(token.value());
    EXPECT_EQ(VPTOPrefsSyncCount(), 250u);
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(WatchPrefsSync::pushLog().empty());
    auto cell = chooser->tableViewCellForRowAtIndexPath(*chooser->tableView(), { 0, 2 });
    EXPECT_EQ(cell->accessoryType(), TableViewCellAccessoryType::Checkmark);

    VPTOPrefsSetSyncCount(70);
    for (long row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(chooser->tableViewCellForRowAtIndexPath(*chooser->tableView(), { 0, row })->accessoryType(),
            TableViewCellAccessoryType::None)
            << "70 is no amount of the table";
    }
}

TEST_F(PhotosSyncPagesTest, NotificationsOnlyModeHidesTheRows)
{
    for (int64_t mode : { CompanionPaneController::kFullPage, CompanionPaneController::kNotificationsOnly }) {
        SCOPED_TRACE(mode);
        auto pane = std::dynamic_pointer_cast<VPTOBridgeSettingsController>(
            harness->makePage("VPTOBridgeSettingsController"));
        ASSERT_TRUE(pane);
        pane->setSettingsMode(mode);
        auto rows = pane->specifiers();
        bool full = mode == CompanionPaneController::kFullPage;
        EXPECT_EQ(pane->specifierForID("ALBUM") != nullptr, full);
        EXPECT_EQ(pane->specifierForID("AMOUNT") != nullptr, full);
        EXPECT_EQ(pane->specifierForID("2") != nullptr, full);
        EXPECT_EQ(pane->applicationGroupSpecifiers().size(), full ? 4u : 0u);
    }
}

TEST_F(PhotosSyncPagesTest, AfterAnUnpairTheNextCallOpensANewAccessor)
{
    auto first = vptoSharedDomain();
    EXPECT_EQ(vptoSharedDomain(), first) << "shared while paired";
    EventCenter::defaultCenter().post(PairedWatchRegistry::kDeviceDidUnpairNotification);
    auto second = vptoSharedDomain();
    EXPECT_NE(second, first);
    EXPECT_TRUE(first) << "a holder keeps using the accessor it has";
}

TEST_F(PhotosSyncPagesTest, TheMarkerFileKeepsFileLoggingOffAndEachReReadRepostsTheResyncEvent)
{
    auto domain = PrefsDomainStore::forDomain(VPTOPrefsDomain);
    ASSERT_TRUE(domain->setBoolForKey(true, "FileLog").ok());
    ASSERT_TRUE(domain->synchronize().ok());
    int resyncs = 0;
    auto token
        = EventCenter::defaultCenter().observe(VPTOPrefsResyncNotification, [&](const Notification&) { ++resyncs; });
    VPTOReadLoggingSwitches();
    EXPECT_TRUE(VPTOFileLoggingEnabled());

    auto marker = ContainerPaths::resolve("/var/user/Library/KWLDevice");
    std::filesystem::create_directories(marker.parent_path());
    std::ofstream(marker) << "";
    VPTOReadLoggingSwitches();
    EXPECT_FALSE(VPTOFileLoggingEnabled());
    token->remove();
    EXPECT_EQ(resyncs, 2);
}

TEST_F(PhotosSyncPagesTest, TheFileLogKeepsDebugLinesInItsOwnFolder)
{
    VPTOFileLog(7, "amount: 15 MB");
    auto files = LeveledFileLog::logFiles("veskphotos");
    ASSERT_FALSE(files.empty());
    EXPECT_NE(files.front().find("/var/user/Library/Logs/veskphotos/"), std::string::npos) << files.front();
}

}
