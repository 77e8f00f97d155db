/*
 * Exercises the photos bundle against a simulated watch, photo library and preference store. The
 * base fixture installs the bundle and makes albums; the pane fixture adds a stored album, a count
 * and a known amount of free space, and the chooser fixture opens the album chooser by class name.
 * Notifications and watch answers arrive through task queues, so tests run the environment until
 * it is idle, or advance its clock, before they look at results. The logging switches belong to
 * the process, so tests that depend on them force a new read.
 */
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
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/WatchSystemSettings.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeAlbumChooser.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeAmountChooser.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeInterfaceTheme.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeSettingsController.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOPrefs.h"
#include "plugins/testing/PlugInPaneTest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

extern "C" const vyra::BundleClassFactory* VyraBundleClassFactory();

using namespace vyra;

namespace {

class PhotosSyncPagesTest : public vyra::testing::PlugInPaneTest {
protected:
    void SetUp() override
    {
        // The bundle is installed with its own class factory before the base set-up runs, so that
        // pages can be created by class name as the host does it.
        ASSERT_TRUE(installBundle(VYRA_BUNDLE_UNDER_TEST_DIR,
            "/System/Library/VeskPreferenceBundles/Applications/VeskPhotosBridgeSettings.bundle",
            VyraBundleClassFactory())
                        .ok());
        PlugInPaneTest::SetUp();
    }

    PhotoCollection makeAlbum(const std::string& title, size_t images)
    {
        // Creates one album holding the given number of plain images, none of them a favorite as
        // far as the flag goes.
        auto made = PhotoAlbumStore::sharedPhotoLibrary()->createAlbums(
            { { title, std::vector<PhotoAlbumStore::NewAsset>(images, { PhotoAssetMediaType::Image, false }) } });
        EXPECT_TRUE(made.ok());
        auto album = PhotoAlbumStore::sharedPhotoLibrary()->collectionWithLocalIdentifier(made.value().front());
        EXPECT_TRUE(album);
        // ASSERT macros cannot be used in a function that returns a value, so a failed lookup is
        // recorded above and an empty collection is returned instead of reading an empty optional.
        return album.value_or(PhotoCollection {});
    }
};

TEST_F(PhotosSyncPagesTest, SizeTextsComeFromTheTableOrASeventhOfTheCount)
{
    struct Case {
        uint64_t count;
        const char* text;
    };
    // 100 / 7 is 14 and 500 / 7 is 71, so 15 and 75 can only come from the table. 70 and 6 are not
    // in it: 70 / 7 is 10, and 6 / 7 rounds down to 0.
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
    // 25 photos * 153600 bytes = 3840000 bytes, and divided by 1048576 that is exactly
    // 3.662109375.
    EXPECT_DOUBLE_EQ(double(bytes) / 1048576.0, 3.662109375);
    EXPECT_NEAR(VPTOBridgeSettingsController::freeGigabytes(1.0, 3.662109375), 0.996423721313, 1e-12);
    // The selection needs about 0.0036 GB, more than the 0.001 GB there is, so the difference is
    // negative and gets clamped.
    EXPECT_DOUBLE_EQ(VPTOBridgeSettingsController::freeGigabytes(0.001, 3.662109375), 0) << "never below 0";
    // The null count pointer also checks that a caller may ask for the bytes alone; the call after
    // it asks for the count alone.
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
    // 25 photos are 3.66 MB, shown as 3.7, and one photo is 0.146 MB, shown as 0.1. The second
    // case guards the unsigned subtraction 25 - 30. The last leaves 0.996 GB of 1.0, which reads
    // 1.00.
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
    // The favorites are looked up in the library, because with nothing stored the identifier has
    // to fall back to this album.
    auto favorites = PhotoAlbumStore::sharedPhotoLibrary()->fetchAssetCollections(
        PhotoCollectionQuery::smartAlbum(PhotoCollectionSubtype::SmartAlbumFavorites));
    ASSERT_TRUE(favorites.ok() && favorites.value().firstObject());
    EXPECT_EQ(VPTOPrefsIdentifierForSyncedAlbum(), favorites.value().firstObject()->localIdentifier);
    EXPECT_EQ(VPTOPrefsSyncCount(), 100u);
    EXPECT_EQ(VPTOPrefsDiskPressureMissingImageCount(), 0u);
    // Reading 0 back shows that the default of 100 applies to a missing value and not to a zero
    // one.
    VPTOPrefsSetSyncCount(0);
    EXPECT_EQ(VPTOPrefsSyncCount(), 0u) << "a stored 0 is no default";
}

TEST_F(PhotosSyncPagesTest, AChooserTapStoresTheCountAndAnnouncesItOnceWithoutAPush)
{
    auto chooser = std::make_shared<VPTOBridgeAmountChooser>();
    show(chooser);
    int announced = 0;
    auto token = CrossProcessNotify::registerDispatch(
        VPTOPrefsChangeNotificationName, TaskQueues::main(), [&](int) { ++announced; });
    ASSERT_TRUE(token.ok());
    // Emptied right before the tap, so any push found afterwards must come from the tap itself.
    WatchPrefsSync::clearPushLog();
    // Row 2 is the third amount of the table, 250 photos.
    chooser->tableViewDidSelectRowAtIndexPath(*chooser->tableView(), { 0, 2 });
    // The notification is delivered on the main queue, so it must be allowed to run before the
    // registration is cancelled and the count checked.
    environment.runUntilIdle();
    CrossProcessNotify::cancel(token.value());
    EXPECT_EQ(VPTOPrefsSyncCount(), 250u);
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(WatchPrefsSync::pushLog().empty());
    auto cell = chooser->tableViewCellForRowAtIndexPath(*chooser->tableView(), { 0, 2 });
    EXPECT_EQ(cell->accessoryType(), TableViewCellAccessoryType::Checkmark);

    // A count can be stored that no row offers; the chooser must then check none of its four rows
    // and not the nearest one.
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
        // Each mode gets a new pane, and the mode is set before the rows are first requested,
        // because the pane caches the list it built for the mode it had then.
        auto pane = std::dynamic_pointer_cast<VPTOBridgeSettingsController>(makePage("VPTOBridgeSettingsController"));
        ASSERT_TRUE(pane);
        pane->setSettingsMode(mode);
        auto rows = pane->specifiers();
        bool full = mode == CompanionPaneController::kFullPage;
        EXPECT_EQ(pane->specifierForID("ALBUM") != nullptr, full);
        EXPECT_EQ(pane->specifierForID("AMOUNT") != nullptr, full);
        EXPECT_EQ(pane->specifierForID("2") != nullptr, full);
        // The four entries are two groups and their two rows; in notifications-only mode the list
        // exists but is empty.
        EXPECT_EQ(pane->applicationGroupSpecifiers().size(), full ? 4u : 0u);
    }
}

TEST_F(PhotosSyncPagesTest, AfterAnUnpairTheNextCallOpensANewAccessor)
{
    // Holding the first accessor throughout also keeps its address in use, so the comparison after
    // the unpair cannot match by accident.
    auto first = vptoSharedDomain();
    EXPECT_EQ(vptoSharedDomain(), first) << "shared while paired";
    // The observer drops the shared accessor before vptoSharedDomain() is called again, and that
    // call then makes a new one.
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
    // Called directly because the switches are otherwise read once per process, possibly by an
    // earlier test with other values.
    VPTOReadLoggingSwitches();
    EXPECT_TRUE(VPTOFileLoggingEnabled());

    // resolve() yields the same path that readSwitches() checks. An empty file will do, since only
    // its existence counts.
    auto marker = ContainerPaths::resolve("/var/user/Library/KWLDevice");
    std::filesystem::create_directories(marker.parent_path());
    std::ofstream(marker) << "";
    VPTOReadLoggingSwitches();
    EXPECT_FALSE(VPTOFileLoggingEnabled());
    token->remove();
    // One event for each direct call; the read done when the switches are first set up posts none.
    EXPECT_EQ(resyncs, 2);
}

TEST_F(PhotosSyncPagesTest, EachUserSignalRereadsTheSwitchesAndRepostsTheResyncEvent)
{
    // Asking for the source also installs it. This must happen before the signal is raised,
    // because the default action of SIGUSR1 ends the process.
    auto source = VPTOLoggingSignalSource();
    ASSERT_TRUE(source);
    auto domain = PrefsDomainStore::forDomain(VPTOPrefsDomain);
    int resyncs = 0;
    auto token
        = EventCenter::defaultCenter().observe(VPTOPrefsResyncNotification, [&](const Notification&) { ++resyncs; });
    SystemConsoleLog::clearRecentLines();
    // The source may have counted signals before this test, so the wait below goes by the count
    // found here plus one for each signal.
    uint64_t queued = source->queuedCount();
    // Logging is turned on and then off, so both directions are seen and the process is left with
    // console logging off.
    for (bool logging : { true, false }) {
        SCOPED_TRACE(logging);
        ASSERT_TRUE(domain->setBoolForKey(logging, "Log").ok());
        ASSERT_TRUE(domain->synchronize().ok());
        ASSERT_EQ(raise(SIGUSR1), 0);
        // The signal reaches the main queue by way of the source. Without this wait the
        // environment could be idle before the handler is queued, and the old switch value would
        // be read.
        source->waitUntilQueued(++queued);
        environment.runUntilIdle();
        EXPECT_EQ(VPTOLoggingEnabled(), logging);
    }
    token->remove();
    EXPECT_EQ(resyncs, 2) << "the second signal posts again";
    // Each reread logs one line at notice level whatever the switches say, so two signals give two
    // lines even though the second turns logging off.
    size_t lines = 0;
    for (const auto& line : SystemConsoleLog::recentLines())
        lines += line.find("SIGUSR1 received. Logging is currently") != std::string::npos;
    EXPECT_EQ(lines, 2u);
}

TEST_F(PhotosSyncPagesTest, TheFileLogKeepsDebugLinesInItsOwnFolder)
{
    // Level 7 is the highest the file configuration accepts, so a debug line is the edge case that
    // must still be written. VPTOFileLog() itself does not look at the file logging switch.
    VPTOFileLog(7, "amount: 15 MB");
    auto files = LeveledFileLog::logFiles("veskphotos");
    ASSERT_FALSE(files.empty());
    EXPECT_NE(files.front().find("/var/user/Library/Logs/veskphotos/"), std::string::npos) << files.front();
}

}

namespace {

// Starts from fixed numbers that the footer texts rely on: an album of 30 images, a count of 25
// and 1 GB free on the watch. The selection is therefore 25 photos, or about 3.7 MB.
class PhotosPaneTest : public PhotosSyncPagesTest {
protected:
    void SetUp() override
    {
        PhotosSyncPagesTest::SetUp();
        watch = SimulatedWatchCenter::shared().defaultWatch();
        ASSERT_TRUE(watch);
        setWatchFreeGB(1.0);
        auto trip = makeAlbum("Trip", 30);
        VPTOPrefsWrite(VPTOPrefsSyncedAlbumKey, Value(trip.localIdentifier));
        VPTOPrefsSetSyncCount(25);
        pane = std::dynamic_pointer_cast<VPTOBridgeSettingsController>(makePage("VPTOBridgeSettingsController"));
        ASSERT_TRUE(pane);
    }
    // The camera roll is set to 0 so that its three-quarter share adds nothing and the pane's
    // device figure equals the number given here.
    void setWatchFreeGB(double gigabytes)
    {
        watch->systemSettings().setUsageValue(
            WatchSystemSettings::kAvailableStorageKey, Value(int64_t(gigabytes * 1073741824.0)));
        watch->systemSettings().setUsageValue(WatchSystemSettings::kCameraRollUsageKey, Value(int64_t(0)));
    }
    // Needs the pane to have built its rows, as appear() makes it do; until then the amount group
    // is null.
    std::string footer() { return pane->amountGroupSpecifier()->footerText(); }
    // The watch answers a second after the question.
    void appear()
    {
        pane->viewWillAppear(false);
        environment.advance(1);
    }

    SimulatedWatchPtr watch;
    std::shared_ptr<VPTOBridgeSettingsController> pane;
};

TEST_F(PhotosPaneTest, TheRowsShowTheAlbumAndTheAmountUnderTheTranslatedGroupIdentifier)
{
    show(pane);
    environment.runUntilIdle();
    // The group is looked up by the translated section title, so this test depends on the language
    // of the bundle's text table.
    auto group = pane->specifierForID("Photos");
    ASSERT_TRUE(group) << "the album group is known by the translated APP_SECTION_TITLE";
    EXPECT_EQ(group->footerText(), "Photos from this album are copied to your watch while it is near your phone.");
    EXPECT_EQ(pane->valueForSpecifier(pane->specifierForID("ALBUM")).toString(), "Trip");
    // The row shows the chooser's size text for 25 photos, which is separate from the 150 KiB
    // estimate that puts 3.7 MB in the footer.
    EXPECT_EQ(pane->valueForSpecifier(pane->specifierForID("AMOUNT")).toString(), "5 MB");
    // The stored identifier stays behind when its album is deleted, so the title getter finds no
    // collection and must answer null.
    ASSERT_TRUE(PhotoAlbumStore::sharedPhotoLibrary()->deleteAlbum(VPTOPrefsIdentifierForSyncedAlbum().value()).ok());
    EXPECT_TRUE(pane->valueForSpecifier(pane->specifierForID("ALBUM")).isNull()) << "a deleted album shows no title";
}

TEST_F(PhotosPaneTest, TheWatchFigureIsAskedForAtMostEvery300Seconds)
{
    appear();
    EXPECT_EQ(footer(), "The selected photos take about 3.7 MB on your watch, leaving 1.00 GB free.");
    EXPECT_DOUBLE_EQ(pane->lastDeviceGB(), 1.0);

    setWatchFreeGB(2.0);
    // The figure was stored when the answer came, so it is 299 seconds old at the next appearance
    // and still within the limit.
    environment.advance(299);
    appear();
    EXPECT_EQ(footer(), "The selected photos take about 3.7 MB on your watch, leaving 1.00 GB free.")
        << "still the cached figure";
    // With the second that appear() added, the figure is now 301 seconds old, just past the limit,
    // so the watch is asked again and its 2 GB shows.
    environment.advance(1);
    appear();
    EXPECT_EQ(footer(), "The selected photos take about 3.7 MB on your watch, leaving 2.00 GB free.");
}

TEST_F(PhotosPaneTest, AFailedQueryLogsAnErrorAndLeavesTheFooterEmpty)
{
    SystemConsoleLog::clearRecentLines();
    // Fails one request only, so the second appearance below can succeed.
    watch->systemSettings().failNextRequest(
        SimulatedWatchSystemSettings::RequestKind::Usage, WatchSystemSettings::kErrorRefused);
    appear();
    // The footer was cleared before the question was sent, and the failed answer returns without
    // writing a new one.
    EXPECT_EQ(footer(), "");
    bool logged = false;
    for (const auto& line : SystemConsoleLog::recentLines())
        logged = logged || line.find("ERROR: ") != std::string::npos;
    EXPECT_TRUE(logged);
    // The failure stored no figure and no time, so there is no cache to wait out and the watch is
    // asked at once.
    appear();
    EXPECT_NE(footer(), "") << "the next appearance asks again";
}

TEST_F(PhotosPaneTest, ADiskPressureNoticeRereadsTheMissingCount)
{
    // The first appearance does two things this test needs: it registers for the notice and it
    // caches the device figure.
    appear();
    ASSERT_NE(pane->notifyToken(), 0);
    // A separate accessor writes the missing count, as a writer outside the pane would, so the
    // pane has to synchronize its own to see it.
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(VPTOPrefsDomain);
    ASSERT_TRUE(accessor->setIntegerForKey(5, VPTOPrefsDiskPressurePhotoCountKey).ok());
    ASSERT_TRUE(accessor->synchronize().ok());
    // diskPressureChanged() leaves the footer alone while the view is not loaded, so the pane is
    // shown before the notice is posted.
    show(pane);
    ASSERT_TRUE(CrossProcessNotify::post(VPTOPrefsDiskPressureChangeNotificationName).ok());
    environment.runUntilIdle();
    EXPECT_EQ(footer(),
        "The selected photos take about 3.7 MB. Your watch is short of space: 25 photos selected, 20 copied.");
}

TEST_F(PhotosPaneTest, TheMirrorRowsHideWhenThePhoneShowsNoAlertsOfTheApp)
{
    struct Case {
        const char* name;
        std::vector<AlertSectionInfo> subsections;
        bool shows;
    };
    // allowsNotifications keeps its default in the first three records, so the alert type and the
    // lock screen flag alone decide; the last record takes the permission away from one that would
    // otherwise show.
    AlertSectionInfo silent;
    silent.alertType = 0;
    silent.showsOnLockScreen = false;
    AlertSectionInfo banner;
    banner.alertType = 1;
    banner.showsOnLockScreen = false;
    AlertSectionInfo lockScreenOnly;
    lockScreenOnly.alertType = 0;
    lockScreenOnly.showsOnLockScreen = true;
    AlertSectionInfo off = banner;
    off.allowsNotifications = false;
    const Case cases[] = {
        { "every sub-section silent", { silent, silent }, false },
        { "one sub-section with alerts", { silent, banner }, true },
        { "one on the lock screen", { lockScreenOnly }, true },
        { "alerts that are not allowed", { off }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AlertSectionInfo info;
        info.sectionID = "com.quelm.teshslideshow";
        // Every case has at least one sub-section, so the alert values left at their defaults in
        // the parent record play no part.
        info.subsections = c.subsections;
        ASSERT_TRUE(pane->writeSectionInfo(info).ok());
        EXPECT_EQ(pane->companionShowsAlerts(), c.shows);
        // The mirror rows are suppressed exactly when the phone shows nothing, so the two answers
        // must be opposite in each case.
        EXPECT_EQ(pane->suppressAllMirrorSpecifiers(), !c.shows);
    }
}

class AlbumChooserTest : public PhotosSyncPagesTest {
protected:
    // Creates the chooser through the registry by its class name, the way a row names it, and lets
    // pending work finish so that the albums can be inspected.
    std::shared_ptr<VPTOBridgeAlbumChooser> openChooser()
    {
        auto chooser = std::dynamic_pointer_cast<VPTOBridgeAlbumChooser>(
            vyra::ClassRegistry::shared().create("VPTOBridgeAlbumChooser"));
        EXPECT_TRUE(chooser);
        show(chooser);
        environment.runUntilIdle();
        return chooser;
    }
    std::shared_ptr<PhotoAlbumStore> library = PhotoAlbumStore::sharedPhotoLibrary();
};

TEST_F(AlbumChooserTest, TheSmartAlbumsComeFirstAndTheStoredAlbumIsChecked)
{
    // Trip is made before Pets, which puts it first among the user albums.
    auto trip = makeAlbum("Trip", 3);
    makeAlbum("Pets", 2);
    auto chooser = openChooser();
    // Three smart albums and the two made above.
    ASSERT_EQ(chooser->allAlbums().size(), 5u);
    EXPECT_EQ(chooser->allAlbums()[0].subtype, PhotoCollectionSubtype::SmartAlbumFavorites);
    EXPECT_EQ(chooser->allAlbums()[1].subtype, PhotoCollectionSubtype::SmartAlbumUserLibrary);
    EXPECT_EQ(chooser->allAlbums()[2].subtype, PhotoCollectionSubtype::SmartAlbumRecentlyAdded);
    EXPECT_EQ(chooser->allAlbums()[3].localIdentifier, trip.localIdentifier) << "the first user album is at index 3";
    EXPECT_EQ(chooser->collectionList().title, "Albums");
    auto table = chooser->tableView();
    EXPECT_EQ(table->numberOfRowsInSection(VPTOBridgeAlbumChooser::kAggregateSection), 0) << "no extra items";
    auto accessory = [&](long row) {
        return chooser->tableViewCellForRowAtIndexPath(*table, { VPTOBridgeAlbumChooser::kAlbumsSection, row })
            ->accessoryType();
    };
    EXPECT_EQ(accessory(0), TableViewCellAccessoryType::Checkmark) << "nothing stored: the favorites";

    int announced = 0;
    auto token = CrossProcessNotify::registerDispatch(
        VPTOPrefsChangeNotificationName, TaskQueues::main(), [&](int) { ++announced; });
    ASSERT_TRUE(token.ok());
    WatchPrefsSync::clearPushLog();
    // Row 3 is Trip, the first row after the three smart albums.
    chooser->tableViewDidSelectRowAtIndexPath(*table, { VPTOBridgeAlbumChooser::kAlbumsSection, 3 });
    environment.runUntilIdle();
    CrossProcessNotify::cancel(token.value());
    EXPECT_EQ(VPTOPrefsIdentifierForSyncedAlbum(), trip.localIdentifier);
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(WatchPrefsSync::pushLog().empty());
    EXPECT_EQ(accessory(3), TableViewCellAccessoryType::Checkmark);
    // The checkmark has to leave the old row as well as reach the new one.
    EXPECT_EQ(accessory(0), TableViewCellAccessoryType::None);
}

TEST_F(AlbumChooserTest, AContentEditRefreshesOneRowInPlaceAndAStructuralChangeRebuilds)
{
    // Each case makes one edit to the library and names the rows that must be refreshed in place,
    // or says that the whole list must be rebuilt.
    struct Case {
        const char* name;
        bool withFavorites;
        std::function<void(const std::vector<std::string>&)> edit;
        bool rebuilds;
        // Each refreshed row with the title it shows then.
        std::vector<std::pair<long, std::string>> refreshed;
    };
    // The returned edit reaches the library through the fixture when it runs, so it changes the
    // library fetched for that case and not the one present when the table was written.
    auto rename = [&](size_t album) {
        return [&, album](const std::vector<std::string>& ids) {
            ASSERT_TRUE(library->renameAlbum(ids[album], album == 0 ? "A2" : "B2").ok());
        };
    };
    // User albums follow the smart ones, so album 0 is row 3, or row 2 once the favorites are
    // gone. A new photo touches three rows, because the whole library and the recent additions
    // contain it too. Rebuilding cases expect no single-row refreshes.
    const Case cases[] = {
        { "the first user album's edit refreshes row 3", true, rename(0), false, { { 3, "A2" } } },
        { "the second user album's edit refreshes row 4", true, rename(1), false, { { 4, "B2" } } },
        { "without favorites the first user album is row 2", false, rename(0), false, { { 2, "A2" } } },
        { "a new photo in an album refreshes the library, the recents and the album", true,
            [&](const std::vector<std::string>& ids) {
                ASSERT_TRUE(library->addAssets({ { PhotoAssetMediaType::Image, false } }, ids[0]).ok());
            },
            false, { { 1, "All Photos" }, { 2, "Recently Added" }, { 3, "A" } } },
        { "a new album rebuilds", true,
            [&](const std::vector<std::string>&) { ASSERT_TRUE(library->createAlbum("New").ok()); }, true, {} },
        { "a deleted album rebuilds", true,
            [&](const std::vector<std::string>& ids) { ASSERT_TRUE(library->deleteAlbum(ids[1]).ok()); }, true, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The library is fetched again once the case has its own root. Albums left over from an
        // earlier case would move the rows that the table counts on.
        vyra::testing::ScopedRoot caseRoot;
        library = PhotoAlbumStore::sharedPhotoLibrary();
        if (!c.withFavorites) {
            ASSERT_TRUE(library->removeSmartAlbum(PhotoCollectionSubtype::SmartAlbumFavorites).ok());
        }
        std::vector<std::string> ids { makeAlbum("A", 1).localIdentifier, makeAlbum("B", 1).localIdentifier };
        auto chooser = openChooser();
        // Both counters are read after the chooser has settled, so the loading done on opening is
        // not mistaken for a reaction to the edit.
        size_t reloads = chooser->reloadCount();
        size_t refreshes = chooser->cellRefreshCount();
        c.edit(ids);
        environment.runUntilIdle();
        EXPECT_EQ(chooser->reloadCount() > reloads, c.rebuilds);
        EXPECT_EQ(chooser->cellRefreshCount() - refreshes, c.refreshed.size());
        for (const auto& [row, title] : c.refreshed) {
            auto cell = chooser->tableViewCellForRowAtIndexPath(
                *chooser->tableView(), { VPTOBridgeAlbumChooser::kAlbumsSection, row });
            EXPECT_EQ(cell->textLabel()->text(), title);
        }
        // The complete list must stay the user albums plus the smart ones, three or two of them,
        // after an edit of either kind.
        EXPECT_EQ(chooser->allAlbums().size(), chooser->albums().count() + (c.withFavorites ? 3 : 2));
    }
}

TEST_F(AlbumChooserTest, TheThemeGivesThePaneColoursAndLeavesTheRestToThePlatformTheme)
{
    auto platform = PhotoInterfaceTheme::platformTheme();
    // The chooser is opened before the current theme is read, because the bundle's theme has to be
    // installed by then.
    openChooser();
    auto theme = PhotoInterfaceTheme::currentTheme();
    EXPECT_EQ(theme, VPTOBridgeInterfaceTheme::sharedInstance());
    EXPECT_EQ(theme->albumListBackgroundColor(), CompanionPalette::backgroundColor());
    EXPECT_EQ(theme->photoCollectionViewBackgroundColorValue(), 0);
    // This theme has no separator colour of its own, so an equal answer shows that the question
    // was passed on.
    EXPECT_EQ(theme->albumListSeparatorColor(), platform->albumListSeparatorColor()) << "forwarded";
    Label title, subtitle;
    // The labels are configured as opaque on purpose: the title's background must come out clear
    // all the same.
    theme->configureAlbumListTitleLabelAsOpaque(title, true);
    theme->configureAlbumListSubtitleLabelAsOpaque(subtitle, true);
    EXPECT_EQ(title.textColor(), CompanionPalette::textColor());
    EXPECT_EQ(title.backgroundColor(), Color::clear());
    EXPECT_EQ(subtitle.textColor(), CompanionPalette::detailTextColor());
    View decoration;
    theme->configureAlbumListStackViewPhonePhotoDecoration(decoration);
    EXPECT_EQ(decoration.layer()->borderColor(), CompanionPalette::separatorColor());
    // The override sets only the border's colour, so a width of 1 can only come from the forwarded
    // step.
    EXPECT_EQ(decoration.layer()->borderWidth(), 1) << "the platform theme's step runs first";
}

}

namespace {

TEST_F(PhotosPaneTest, EachRowOpensItsChooserAsASettingsPageOfThePane)
{
    for (const char* row : { "ALBUM", "AMOUNT" }) {
        SCOPED_TRACE(row);
        auto specifier = pane->specifierForID(row);
        ASSERT_TRUE(specifier);
        // The page comes from the chooser class named in the row. It has to know both its row and
        // the pane, since it passes pages it is asked to show on to its parent.
        auto page = std::dynamic_pointer_cast<SettingsController>(pane->controllerForSpecifier(specifier));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->specifier(), specifier);
        EXPECT_EQ(page->parentController(), pane);
        // A chooser writes its choice to the preferences itself, so as a settings page it answers
        // null for any row's value.
        EXPECT_TRUE(page->readPreferenceValue(*specifier).isNull());
        EXPECT_TRUE(page->canBeShownFromSuspendedState());
    }
}

}
