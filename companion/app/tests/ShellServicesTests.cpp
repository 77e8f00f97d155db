/*
 * Checks the companion app's shell: backup loading, reachability, the settings root and its rows,
 * badges, the store tabs and the showing and dismissal of the setup flow. A test puts its starting
 * state in place first (simulated backups, watches, preferences, plug-in folders) and, where it
 * needs the whole app, then calls launch(). Work runs through the fixture's env: runUntilIdle lets
 * queued work finish, and advance moves the clock that timeouts and animations wait on. The backup
 * center and the reachability source are shared objects, so the reachability tests reset theirs at
 * both ends. Tests that count notifications register their observer before the step that should
 * post.
 */
#include "BridgeAppTestSupport.h"

#include "companion/app/BRVBackupManager.h"
#include "companion/app/BRVBadgedTableCell.h"
#include "companion/app/BRVClientContext.h"
#include "companion/app/BRVJSPairedDeviceRegistry.h"
#include "companion/app/BRVReachabilityMonitor.h"
#include "companion/settings/BRVPreferencesRootController.h"
#include "companion/settings/BRVSettingsListController.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/net/HostReachability.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListController.h"
#include "platform/ui/StoreApplicationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/WatchAddOnInstaller.h"
#include "platform/watch/WatchBackupManager.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>

using namespace vyra;
using vyra::testing::BridgeAppTest;

namespace {

// The parse result is not checked, so day has to be a full ISO 8601 time with a zone, such as
// 2026-01-05T10:00:00Z, despite its name. The sorting test depends on these dates.
WatchBackup backupOn(const char* name, const char* day)
{
    WatchBackup backup;
    backup.name = name;
    Date::parseIso8601(day, backup.lastModificationDate);
    return backup;
}

TEST_F(BridgeAppTest, BackupsAreListedNewestFirstAndReloadingClearsTheChoice)
{
    // Added as Monday, Wednesday, Tuesday. That is neither the expected order nor its reverse, so
    // a list that was passed through or merely turned round would fail below.
    SimulatedWatchCenter::shared().addBackup(backupOn("Monday", "2026-01-05T10:00:00Z"));
    SimulatedWatchCenter::shared().addBackup(backupOn("Wednesday", "2026-01-07T10:00:00Z"));
    SimulatedWatchCenter::shared().addBackup(backupOn("Tuesday", "2026-01-06T10:00:00Z"));
    auto manager = std::make_shared<BRVBackupManager>();
    // Set before the reload, so the missing choice afterwards can only be the reload's doing.
    manager->setActiveBackup(backupOn("Chosen", "2026-01-01T00:00:00Z"));
    manager->reloadBackups();
    EXPECT_FALSE(manager->activeBackup().has_value());
    ASSERT_TRUE(manager->hasBackups());
    auto backups = manager->backups();
    ASSERT_EQ(backups.size(), 3u);
    EXPECT_EQ(backups[0].name, "Wednesday");
    EXPECT_EQ(backups[1].name, "Tuesday");
    EXPECT_EQ(backups[2].name, "Monday");
}

// Without the backup service the caller is not held: the list is empty and the failure logged.
TEST_F(BridgeAppTest, ReloadingWithoutTheBackupServiceCompletesEmpty)
{
    SimulatedWatchCenter::shared().addBackup(backupOn("Monday", "2026-01-05T10:00:00Z"));
    auto manager = std::make_shared<BRVBackupManager>();
    // The stale entry makes the empty result meaningful: the failed reload has to clear the list,
    // not just leave it as it was.
    manager->setLocalBackups({ backupOn("Stale", "2026-01-01T00:00:00Z") });
    manager->setBackupController(nullptr);
    manager->reloadBackups();
    EXPECT_FALSE(manager->hasBackups());
    EXPECT_TRUE(logged("########### Error loading backups"));
}

// A backup service that keeps each completion until the test answers it (or never).
class HeldBackupService : public WatchBackupManager {
public:
    using Completion = std::function<void(std::vector<WatchBackup>, std::optional<Error>)>;
    // Only stores the completion and returns, which leaves the caller waiting. A request's index
    // is its place in arrival order: the first reload is 0, the second is 1. The lock is needed
    // because the request arrives on the caller's queue while the test thread reads the list.
    void listBackups(Completion completion) override
    {
        std::lock_guard lock(m_mutex);
        m_held.push_back(std::move(completion));
    }
    // Answers the index-th request with these backups, from a platform queue as the service would.
    void answer(size_t index, std::vector<WatchBackup> backups)
    {
        // The completion is copied, not moved out, so the same request can be answered again
        // later. The index must already have been requested, since at() throws otherwise; the test
        // asserts requests() first. The lock is released before the answer is queued.
        Completion completion;
        {
            std::lock_guard lock(m_mutex);
            completion = m_held.at(index);
        }
        TaskQueues::global()->async([completion, backups] { completion(backups, std::nullopt); });
    }
    size_t requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_held.size();
    }

private:
    // Mutable so that the const requests() can lock it.
    mutable std::mutex m_mutex;
    std::vector<Completion> m_held;
};

// The reload blocks its caller, so the caller here is a queue of its own while the test moves the clock.
TEST_F(BridgeAppTest, ReloadEndsAfterItsLimitAndALateAnswerChangesNothing)
{
    auto manager = std::make_shared<BRVBackupManager>();
    auto service = std::make_shared<HeldBackupService>();
    manager->setBackupController(service);
    manager->setLocalBackups({ backupOn("Stale", "2026-01-01T00:00:00Z") });
    // Were reloadBackups called on the test thread, that thread would be blocked and could not
    // advance the clock that ends the wait. Being serial, this queue also starts a second reload
    // only once the first has returned.
    auto caller = TaskQueues::createSerial("backup reload caller");
    // Raised on the caller's queue and read on the test thread, hence atomic.
    std::atomic<int> reloadsEnded { 0 };
    // Returns once everything that can run has run. By then the request has reached the service,
    // but the reload itself is still waiting. The queued block refers to the test's locals, so a
    // reload has to end before the test body does.
    auto reload = [&] {
        caller->async([&] {
            manager->reloadBackups();
            ++reloadsEnded;
        });
        env.runUntilIdle();
    };

    // A service that never answers: the reload ends at its limit, with no backups.
    reload();
    ASSERT_EQ(service->requests(), 1u);
    // The two steps pin the limit: one unit short of kReloadTimeout the caller is still held, and
    // the last unit releases it.
    env.advance(BRVBackupManager::kReloadTimeout - 1);
    EXPECT_EQ(reloadsEnded.load(), 0);
    env.advance(1);
    EXPECT_EQ(reloadsEnded.load(), 1);
    EXPECT_FALSE(manager->hasBackups());
    EXPECT_TRUE(logged("the backup service did not answer in time"));

    // Its answer after the limit changes nothing.
    service->answer(0, { backupOn("Late", "2026-01-02T00:00:00Z") });
    // The answer travels through a platform queue; without this wait the check could pass simply
    // because the late answer had not arrived yet.
    env.runUntilIdle();
    EXPECT_FALSE(manager->hasBackups());

    // A newer reload takes its own answer; the first request's answer, arriving once more, does not replace it.
    reload();
    ASSERT_EQ(service->requests(), 2u);
    // The clock is not moved between this request and its answer, so the second reload ends
    // because of the answer and not because of its limit.
    service->answer(1, { backupOn("Current", "2026-01-03T00:00:00Z") });
    env.runUntilIdle();
    EXPECT_EQ(reloadsEnded.load(), 2);
    // Answers request 0 a second time, now that a newer result is in place. One entry named
    // Current must remain: the late list neither replaces it nor is added to it.
    service->answer(0, { backupOn("Late", "2026-01-02T00:00:00Z") });
    env.runUntilIdle();
    ASSERT_EQ(manager->localBackups().size(), 1u);
    EXPECT_EQ(manager->localBackups()[0].name, "Current");
}

TEST_F(BridgeAppTest, ReachabilityReadsTheFlagsAtStartAndFollowsChanges)
{
    auto& network = HostReachability::shared();
    network.resetForTesting();
    network.setFlags(0);
    auto monitor = std::make_shared<BRVReachabilityMonitor>();
    // Before startMonitoring both answers are false, although the flags are already 0. The same
    // flags give true for Wi-Fi once they have been read, so the pair of checks shows that the
    // reading happens at start.
    EXPECT_FALSE(monitor->isNetworkReachable());
    EXPECT_FALSE(monitor->isConnectedOverWifi());
    monitor->startMonitoring();
    // Unreachable, and no cellular bit: "over Wi-Fi".
    EXPECT_FALSE(monitor->isNetworkReachable());
    EXPECT_TRUE(monitor->isConnectedOverWifi());

    int changes = 0;
    // Registered after startMonitoring, so the count covers only later changes: one for the switch
    // to cellular, and none for the Wi-Fi flags set after stopMonitoring.
    auto token = EventCenter::defaultCenter().observe(
        kBRVReachabilityMonitorChangedNotification, [&](const Notification&) { ++changes; });
    network.setFlags(HostReachability::cellularFlags());
    env.runUntilIdle();
    EXPECT_TRUE(monitor->isNetworkReachable());
    EXPECT_FALSE(monitor->isConnectedOverWifi());
    EXPECT_EQ(changes, 1);
    monitor->stopMonitoring();
    network.setFlags(HostReachability::wifiFlags());
    env.runUntilIdle();
    EXPECT_EQ(changes, 1);
    // The block holds a reference to the local counter, so the observation has to end before the
    // test returns.
    token->remove();
    network.resetForTesting();
}

TEST_F(BridgeAppTest, UnknownNetworkAtStartLeavesTheFlagsAlone)
{
    HostReachability::shared().resetForTesting();
    // No value is different from a value of 0. With 0 the monitor reports Wi-Fi after starting, as
    // in the test above; with nothing to read it keeps its initial false for both answers.
    HostReachability::shared().setFlags(std::nullopt);
    auto monitor = std::make_shared<BRVReachabilityMonitor>();
    monitor->startMonitoring();
    EXPECT_FALSE(monitor->isNetworkReachable());
    EXPECT_FALSE(monitor->isConnectedOverWifi());
    monitor->stopMonitoring();
    HostReachability::shared().resetForTesting();
}

TEST_F(BridgeAppTest, RootControllerConnectsTheFirstPaneAndPushesAtOnce)
{
    launch();
    auto root = app->settingsController();
    auto list = root->settingsListController();
    EXPECT_EQ(list, root->rootListController());
    EXPECT_EQ(list->rootController(), std::static_pointer_cast<ViewController>(root));
    EXPECT_TRUE(list->edgeToEdgeCells());

    auto pane = std::make_shared<ListController>();
    // The pane's parent becomes the root list, even though that list is not in the stack passed
    // here.
    root->setViewControllers({ pane }, false);
    EXPECT_EQ(pane->parentController(), std::static_pointer_cast<ViewController>(list));

    auto pushed = std::make_shared<ViewController>();
    // The new top controller is checked straight away, without running env, so the push has to
    // take effect within the call.
    root->pushViewController(pushed, false);
    EXPECT_EQ(root->topViewController(), pushed);
    EXPECT_TRUE(root->isToolbarHidden());
}

TEST_F(BridgeAppTest, BadgedCellSharesOneBubble)
{
    launch();
    BRVBadgedTableCell one;
    BRVBadgedTableCell hundred;
    one.setBadgeNumber(1);
    hundred.setBadgeNumber(100);
    // Both cells use an equal bubble image while their badge sizes differ, so the width has to
    // follow each cell's number: three digits need more room than one.
    EXPECT_EQ(one.unreadBubbleImage(), hundred.unreadBubbleImage());
    EXPECT_LT(one.badgeSize().width, hundred.badgeSize().width);
    EXPECT_EQ(one.reuseIdentifierForClassAndType(CellType::Link), "BRVBadgedTableCell");
    EXPECT_EQ(one.badgePadding(), 13.5);
    EXPECT_EQ(one.badgeNumberLabelTextColor(), Color::black());
}

TEST_F(BridgeAppTest, RootListHasTheGeneralRowAndPluginRows)
{
    // One plug-in bundle in the plug-in folder.
    auto bundle = ContainerPaths::resolve(ResourceBundle::kSettingsPlugInFolder) / "VeskMapsBridgeSettings.bundle";
    // The folder has to exist first, because an output stream does not create missing directories.
    // The stream below is a temporary that closes at the end of its statement, so the plist is
    // complete on disk before launch.
    std::filesystem::create_directories(bundle);
    std::ofstream(bundle / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>BundleIdentifier</key><string>com.quelm.VeskMapsBridgeSettings</string>"
           "<key>BundleDisplayName</key><string>Maps</string></dict></plist>\n";
    // A folder without the .bundle ending in the same place; it must not become a row.
    std::filesystem::create_directories(ContainerPaths::resolve(ResourceBundle::kSettingsPlugInFolder) / "Skip.dSYM");
    launch();
    auto list = app->rootListController();
    auto rows = list->loadedSpecifiers();
    ASSERT_TRUE(list->indexOfGeneralController().has_value());
    // The row is found by the BundleIdentifier in the plist and takes its title from
    // BundleDisplayName: the folder is VeskMapsBridgeSettings.bundle, yet the row reads Maps.
    auto maps = list->specifierForBundle("com.quelm.VeskMapsBridgeSettings");
    ASSERT_NE(maps, nullptr);
    EXPECT_EQ(maps->name(), "Maps");
    EXPECT_EQ(maps->identifier(), "com.quelm.VeskMapsBridgeSettings");
    EXPECT_EQ(list->specifierForBundle("Skip"), nullptr);
    EXPECT_NE(list->specifierForID("com.quelm.reminders"), nullptr);
    EXPECT_EQ(list->title(), "My Watch");
}

TEST_F(BridgeAppTest, SensitiveRowsCanBeSuppressed)
{
    // Written before launch, so the setting is already there when the list first builds its rows.
    ASSERT_TRUE(PrefsDomainStore::forDomain("com.quelm.Bridge")->setBoolForKey(true, "SuppressSensitiveUI").ok());
    launch();
    auto list = app->rootListController();
    // Asks for the rows first, so the absences below are checked against a loaded list and not
    // against one that is still empty.
    list->loadedSpecifiers();
    EXPECT_FALSE(list->indexOfGeneralController().has_value());
    EXPECT_EQ(list->specifierForID("com.quelm.reminders"), nullptr);
    // Selecting General does nothing now.
    list->selectGeneralCategoryForced(true);
}

TEST_F(BridgeAppTest, GeneralRowShowsTheUpdateBadge)
{
    auto watch = addSetUpWatch();
    ASSERT_NE(watch, nullptr);
    launch();
    ASSERT_TRUE(app->perPindleBridgeDomain()->setBoolForKey(true, kBadgedForSoftwareUpdateKey).ok());
    auto list = app->rootListController();
    // The key was written after launch and no badge event is posted here, so the test asks for the
    // rebuild itself.
    list->reloadSpecifiers();
    EXPECT_EQ(list->specifierForID("GENERAL_LINK")->badgeNumber(), 1);
}

// The update service (another process) tells through the cross-process badge event: the root list rebuilds
// on it, so the General row takes or drops its badge without anything else asking.
TEST_F(BridgeAppTest, TheBadgeEventRebuildsTheRootList)
{
    auto watch = addSetUpWatch();
    ASSERT_NE(watch, nullptr);
    launch();
    auto list = app->rootListController();
    ASSERT_NE(list, nullptr);
    // Kept so that the row found after the event can be told from this one by pointer: a different
    // pointer shows a rebuild, not an update in place.
    auto before = list->specifierForID("GENERAL_LINK");
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->badgeNumber(), 0);

    ASSERT_TRUE(app->perPindleBridgeDomain()->setBoolForKey(true, kBadgedForSoftwareUpdateKey).ok());
    ASSERT_TRUE(CrossProcessNotify::post(kBRVSoftwareUpdateBadgeNotification).ok());
    env.runUntilIdle();
    auto badged = list->specifierForID("GENERAL_LINK");
    ASSERT_NE(badged, nullptr);
    EXPECT_NE(badged, before) << "the rows were built anew";
    EXPECT_EQ(badged->badgeNumber(), 1);

    // The key is removed, not set to false, so an absent key has to count as no badge.
    ASSERT_TRUE(app->perPindleBridgeDomain()->removeObjectForKey(kBadgedForSoftwareUpdateKey).ok());
    ASSERT_TRUE(CrossProcessNotify::post(kBRVSoftwareUpdateBadgeNotification).ok());
    env.runUntilIdle();
    EXPECT_EQ(list->specifierForID("GENERAL_LINK")->badgeNumber(), 0);
}

// The help link sits in the footer of the list's last group, whichever section that is.
TEST_F(BridgeAppTest, TheRootListsLastGroupCarriesTheHelpFooter)
{
    auto watch = addSetUpWatch();
    ASSERT_NE(watch, nullptr);
    // The order of the passes matters. The app is launched once, in the first pass, and the add-on
    // installed in the second stays installed, so the pass without add-ons has to come first.
    for (bool withAddOns : { false, true }) {
        SCOPED_TRACE(withAddOns ? "with add-on apps" : "without add-on apps");
        if (withAddOns) {
            Dictionary info;
            info[WatchAddOnInstaller::kContainerAppBundleIDKey] = Value("com.example.app01");
            info[WatchAddOnInstaller::kWatchAppBundleIDKey] = Value("com.example.app01.watchkitapp.watchkitextension");
            info[WatchAddOnInstaller::kAppNameKey] = Value("App 01");
            info[WatchAddOnInstaller::kInstallStateKey] = Value(int64_t(WatchAddOnInstaller::kInstalled));
            // The outer key, com.example.app01.watchkitapp, is neither of the ids inside info. The
            // row is looked up later by the container app's id, com.example.app01.
            ASSERT_TRUE(WatchAddOnInstaller::sharedDeviceConnection()
                            ->setInstalledApplications({ { "com.example.app01.watchkitapp", Value(info) } })
                            .ok());
        }
        if (!app)
            launch();
        auto list = app->rootListController();
        list->reloadSpecifiers();
        const auto& rows = list->loadedSpecifiers();
        std::vector<SpecifierPtr> footed;
        SpecifierPtr lastGroup;
        // lastGroup is overwritten at each group and so ends as the final one, while footed
        // gathers each group with a footer link. One entry equal to lastGroup then rules out a
        // second link further up as well as a misplaced one.
        for (const auto& row : rows) {
            if (!row->isGroup())
                continue;
            lastGroup = row;
            if (row->hyperlinkFooter())
                footed.push_back(row);
        }
        ASSERT_EQ(footed.size(), 1u);
        EXPECT_EQ(footed[0], lastGroup);
        auto footer = *footed[0]->hyperlinkFooter();
        std::string text = ResourceBundle::mainBundle()->localizedStringForKey("LEARN_MORE_FOOTER", {}, "Settings");
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(footer.text, text);
        // Location 0 with the length of the whole text makes the entire footer the link.
        EXPECT_EQ(footer.location, 0u);
        EXPECT_EQ(footer.length, text.size());
        EXPECT_EQ(footer.url, BRVGuidedToursURL());
        // With add-on apps the last group is theirs.
        EXPECT_EQ(list->specifierForID("com.example.app01") != nullptr, withAddOns);
    }
}

// A selected root row shows the palette's dark highlight under its white title, not the toolkit's light grey.
TEST_F(BridgeAppTest, ASelectedRootRowShowsThePalettesHighlightUnderItsTitle)
{
    auto watch = addSetUpWatch();
    ASSERT_NE(watch, nullptr);
    launch();
    auto list = app->rootListController();
    auto path = list->indexPathForSpecifier(list->specifierForID("PASSCODE_ID"));
    ASSERT_TRUE(path);
    list->table()->selectRowAtIndexPath(*path, false, TableViewScrollPosition::None);
    env.runUntilIdle();
    auto cell = list->table()->cellForRowAtIndexPath(*path);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->isSelected());
    // Rendering draws the views where they stand, so pending layout has to be finished before the
    // image is taken.
    cell->layoutIfNeeded();
    auto image = ViewRenderer::renderImage(*cell, 1);
    ASSERT_NE(image, nullptr);
    // Right of the title, left of the disclosure mark: nothing but the fill.
    Color fill = image->pixelAt(static_cast<int>(image->pixelWidth() * 0.7), image->pixelHeight() / 2);
    Color highlight = CompanionPalette::cellHighlightColor();
    // The tolerance leaves room for rounding in the image: an 8-bit channel moves in steps of
    // 1/255, about 0.004.
    EXPECT_NEAR(fill.red, highlight.red, 0.01);
    EXPECT_NEAR(fill.green, highlight.green, 0.01);
    EXPECT_NEAR(fill.blue, highlight.blue, 0.01);
    EXPECT_EQ(cell->textLabel()->textColor(), CompanionPalette::textColor());
}

TEST_F(BridgeAppTest, NetworkIndicatorOutlivesAQuickStop)
{
    launch();
    auto store = app->storeApplicationController();
    store->beginNetworking();
    store->endNetworking();
    env.runUntilIdle();
    EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());
    env.advance(0.3);
    // A second start within the half second keeps it on until its own stop.
    store->beginNetworking();
    // Now 0.6 s after the first stop, past the half second for which that stop alone would have
    // kept the indicator on. It stays lit because of the second start, and the count is 1, not 2,
    // so the first start has been let go.
    env.advance(0.3);
    EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());
    EXPECT_EQ(app->networkStartCount(), 1);
    store->endNetworking();
    // 0.6 s is longer than the half-second hold after the last stop, so both the indicator and the
    // count have to be back at rest.
    env.advance(0.6);
    EXPECT_FALSE(app->isNetworkActivityIndicatorVisible());
    EXPECT_EQ(app->networkStartCount(), 0);
}

TEST_F(BridgeAppTest, ScriptRegistryCountsPairedWatchesAndCallsOnUpdate)
{
    launch();
    env.runUntilIdle();
    auto appContext = app->storeApplicationController()->appContext();
    ASSERT_NE(appContext, nullptr);
    // The cast yields null both when the global is missing and when it is of another type, so the
    // assertion below covers the two cases.
    auto object = std::dynamic_pointer_cast<BRVJSPairedDeviceRegistry>(
        appContext->scriptContext()->global("PairedDeviceRegistry"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->numberOfPairedDevices(), 0);
    std::atomic<int> updates { 0 };
    object->defineScriptMethod("onUpdate", [&](const Array&) { ++updates; });
    auto watch = addWatch();
    ASSERT_NE(pairWatch(watch), nullptr);
    env.runUntilIdle();
    // At least one call is required, not an exact number: a single pairing may report more than
    // one update.
    EXPECT_GE(updates.load(), 1);
    EXPECT_EQ(object->numberOfPairedDevices(), 1);
}

TEST_F(BridgeAppTest, ClientContextNamesTheAppToMetrics)
{
    launch();
    auto context = std::dynamic_pointer_cast<BRVClientContext>(app->storeApplicationController()->clientContext());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->metricsConfigurationIdentifier(), "Bridge");
    std::string identifier;
    // The identifier is compared right after this call without running env, so the block has to be
    // called before the method returns.
    context->getDefaultMetricsControllerWithCompletionBlock(
        [&](std::shared_ptr<StoreMetricsController> metrics) { identifier = metrics->applicationIdentifier(); });
    EXPECT_EQ(identifier, "com.quelm.Bridge");
    EXPECT_EQ(
        context->localizedStringForKeyInTable("FEATURED_TAB_TITLE", "TabBar"), std::optional<std::string>("Featured"));
    // A missing key gives no value, not the key itself as text.
    EXPECT_FALSE(context->localizedStringForKeyInTable("NO_SUCH_KEY", "TabBar").has_value());
}

TEST_F(BridgeAppTest, ReselectingTheWatchTabPopsTheSettingsToTheRoot)
{
    auto watch = addSetUpWatch();
    ASSERT_NE(watch, nullptr);
    launch();
    auto split = app->settingsSplitViewController();
    auto navigation = std::dynamic_pointer_cast<NavigationController>(split->viewControllers().back());
    ASSERT_NE(navigation, nullptr);
    navigation->pushViewController(std::make_shared<ViewController>(), false);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    app->storeApplicationController()->userSelectTabWithIdentifier("my_watch");
    // Gives an animated pop time to end before the stack is counted again: two controllers before
    // the selection, one after.
    env.advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

}

namespace {

TEST_F(BridgeAppTest, DismissalIsAnimatedWhateverTheCallerAsks)
{
    launch();
    app->presentSetupFlowAnimated(false);
    // Held separately so that its presenting controller can still be checked once the flow is
    // over.
    auto navigation = flows.at(0)->navigationController();
    ASSERT_NE(navigation->presentingViewController(), nullptr);
    // The second argument asks for no animation. The flow must nevertheless still be up after
    // runUntilIdle, which does not wait out the transition, and be gone only once the clock has
    // passed kTransitionDuration. The flow's hold is already cancelled while the animation is
    // running.
    app->dismissSetupFlowCompleteAnimated(true, false);
    env.runUntilIdle();
    // Still on screen while the animation runs.
    EXPECT_TRUE(app->isInSetupFlow());
    EXPECT_EQ(flows[0]->holdsCancelled, 1);
    env.advance(kTransitionDuration + 0.1);
    EXPECT_FALSE(app->isInSetupFlow());
    EXPECT_EQ(navigation->presentingViewController(), nullptr);
}

TEST_F(BridgeAppTest, DismissingWhenNothingIsShownOnlyWarns)
{
    launch();
    app->dismissSetupFlowAnimated(true);
    EXPECT_TRUE(logged("Warning: Attempting to dismiss Setup when not presented!"));
}

TEST_F(BridgeAppTest, ANewClientContextKeepsTheWatchTabFirst)
{
    launch();
    Dictionary configuration;
    // The configuration lists search, kembly and unknown, without the watch tab. The result is
    // my_watch, search, kembly: the watch tab is put in front, the unrecognised name is dropped
    // and the given order is kept.
    configuration[StoreClientContext::kTabsKey] = Value(Array { Value("search"), Value("kembly"), Value("unknown") });
    app->storeApplicationController()->setClientContextConfiguration(configuration);
    const auto& items = app->storeApplicationController()->tabBarItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->identifier(), "my_watch");
    EXPECT_EQ(items[1]->identifier(), "search");
    EXPECT_EQ(items[2]->identifier(), "kembly");
    // A new configuration may bring a new root controller, so the window has to show the one the
    // store controller holds now.
    EXPECT_EQ(app->window()->rootViewController(), app->storeApplicationController()->rootViewController());
}

// Every tab has an image; the charts and search tabs take the system items' glyphs under the app's titles.
TEST_F(BridgeAppTest, EveryTabHasAnImageAndChartsAndSearchAreSystemItems)
{
    launch();
    Dictionary configuration;
    configuration[StoreClientContext::kTabsKey]
        = Value(Array { Value("kembly"), Value("featured"), Value("charts"), Value("explore"), Value("search") });
    app->storeApplicationController()->setClientContextConfiguration(configuration);
    const auto& items = app->storeApplicationController()->tabBarItems();
    // Five configured tabs plus the watch tab, which is added without being listed.
    ASSERT_EQ(items.size(), 6u);
    std::map<std::string, TabBarItemPtr> tabs;
    for (const auto& item : items) {
        SCOPED_TRACE(item->identifier());
        auto tab = item->underlyingTabBarItem();
        ASSERT_NE(tab, nullptr);
        EXPECT_NE(tab->image(), nullptr);
        tabs[item->identifier()] = tab;
    }
    EXPECT_EQ(tabs["charts"]->systemItem(), std::optional<TabBarSystemItem>(TabBarSystemItem::MostViewed));
    EXPECT_EQ(tabs["charts"]->title(), "Top Charts");
    EXPECT_EQ(tabs["charts"]->tag(), 0);
    EXPECT_EQ(tabs["search"]->systemItem(), std::optional<TabBarSystemItem>(TabBarSystemItem::Search));
    EXPECT_EQ(tabs["search"]->title(), "Search");
    EXPECT_FALSE(tabs["explore"]->systemItem().has_value());
}

TEST_F(BridgeAppTest, InternalStartAsksForManualPairingOnceTheFlowIsUp)
{
    launch();
    int requests = 0;
    auto token = EventCenter::defaultCenter().observe(
        kBRVDevicePresentInternalManualPairingNotification, [&](const Notification&) { ++requests; });
    app->tappedStartInternal();
    // Still zero straight after the tap: the request waits for the flow's presentation to end,
    // when something is on screen to act on it.
    EXPECT_EQ(requests, 0);
    env.advance(kTransitionDuration + 0.1);
    EXPECT_EQ(requests, 1);
    // Going on to the settings must not repeat the request; it belongs to the one start that asked
    // for it.
    app->_showSettingsUI();
    EXPECT_EQ(requests, 1);
    token->remove();
}

}
