/*
 * Runs the companion app from launch on: it builds the store shell, the settings split view and
 * the window, then presents the setup flow if setup is needed. The current watch in m_pairedPindle
 * drives much of the rest, since setting it renews the per-watch preferences domain behind the
 * update badge and can mark an update within setup as pending. setupIsNeeded and
 * watchTabRootViewController turn the pairing state into a choice of screen. A non-null
 * m_setupFlow means that a flow is up, and it is cleared when the dismissal finishes.
 */
#include "companion/app/BRVPreferencesAppController.h"
#include "companion/setup/flow/BRVSetupStrings.h"

#include "companion/app/BRVBackupManager.h"
#include "companion/app/BRVClientContext.h"
#include "companion/app/BRVFlags.h"
#include "companion/app/BRVReachabilityMonitor.h"
#include "companion/app/BRVStyle.h"
#include "companion/settings/BRVPreferencesListController.h"
#include "companion/settings/BRVPreferencesRootController.h"
#include "companion/settings/BRVSettingsListController.h"
#include "companion/setup/flow/BRVGandleNavigationController.h"
#include "companion/setup/flow/BRVSetupController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/media/AudioSession.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListController.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SettingsController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/watch/AggregateReporter.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportKit.h"

#include <cinttypes>
#include <mutex>

using namespace vyra;

VYRA_REGISTER_CLASS(BRVPreferencesAppController);

namespace {

// Guards both test hooks. Their users copy the hook under the lock and call it after the release,
// so a hook can itself install another one without a deadlock.
std::mutex s_seamMutex;
BRVPreferencesAppController::SetupFlowFactory s_setupFlowFactory;
std::function<bool()> s_updateInSetupFlowCheck;

// Text for log lines: a null device and a device without a pairing ID each get a placeholder, so
// the result is never empty.
std::string describe(const PairedWatchDevicePtr& device)
{
    if (!device)
        return "(null)";
    return device->pairingID().empty() ? std::string("device") : device->pairingID();
}

}

BRVPreferencesAppController::BRVPreferencesAppController() = default;

BRVPreferencesAppController::~BRVPreferencesAppController()
{
    BRVReachabilityMonitor::sharedMonitor()->stopMonitoring();
    // The event center is shared by the whole process and the display link sits on the run loop,
    // so both are detached here and do not call back on behalf of a destroyed controller.
    for (auto& observation : m_observations)
        observation->remove();
    if (m_storeApplicationController)
        m_storeApplicationController->setDelegate({});
    if (m_displayLink)
        m_displayLink->invalidate();
}

std::shared_ptr<BRVPreferencesAppController> BRVPreferencesAppController::shared()
{
    // The dynamic cast gives null when the running application is of another class or there is
    // none, so callers have to check the result.
    return std::dynamic_pointer_cast<BRVPreferencesAppController>(Application::shared());
}

void BRVPreferencesAppController::setSetupFlowFactoryForTesting(SetupFlowFactory factory)
{
    std::lock_guard lock(s_seamMutex);
    s_setupFlowFactory = std::move(factory);
}

void BRVPreferencesAppController::setUpdateInSetupFlowCheckForTesting(std::function<bool()> check)
{
    std::lock_guard lock(s_seamMutex);
    s_updateInSetupFlowCheck = std::move(check);
}

BRVSetupFlowPtr BRVPreferencesAppController::makeSetupFlow()
{
    SetupFlowFactory factory;
    {
        std::lock_guard lock(s_seamMutex);
        factory = s_setupFlowFactory;
    }
    // An installed factory wins even when it returns null; presentSetupFlowAnimated then gives up
    // without presenting anything.
    if (factory)
        return factory();
    return BRVSetupController::create();
}

bool BRVPreferencesAppController::updateInSetupFlowHasNotCompleted()
{
    std::function<bool()> check;
    {
        std::lock_guard lock(s_seamMutex);
        check = s_updateInSetupFlowCheck;
    }
    // The check reports completion and this method reports the opposite, so a check that returns
    // true gives false here.
    return !(check ? check() : BRVSetupController::checkIfUpdateInSetupFlowHasCompleted());
}

std::shared_ptr<BRVSetupController> BRVPreferencesAppController::setupController() const
{
    return m_setupFlow ? m_setupFlow->setupController() : nullptr;
}

// MARK: Launch

bool BRVPreferencesAppController::applicationWillFinishLaunchingWithOptions(Application&, const Dictionary& options)
{
    PAIRING_LOG_WARNING("application:willFinishLaunchingWithOptions: %s", Value(options).description().c_str());
    // The store shell and its networking events belong to the object from its start.
    if (!m_storeApplicationController) {
        // The shell needs a shared pointer to this object, which shared_from_this cannot give
        // inside the constructor, so the shell is made at this first launch step.
        auto self = std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this());
        m_storeApplicationController = StoreApplicationController::create("BRVClientContext", self);
        std::weak_ptr<BRVPreferencesAppController> weakSelf = self;
        auto& center = EventCenter::defaultCenter();
        // The observers hold the controller weakly and do nothing once it is gone. Their tokens
        // are kept in m_observations, where the destructor finds them.
        m_observations.push_back(center.observe(
            StoreApplicationController::kNetworkingDidStartNotification, [weakSelf](const Notification&) {
                if (auto strong = weakSelf.lock())
                    strong->storeShell()._networkingStartNotification();
            }));
        m_observations.push_back(
            center.observe(StoreApplicationController::kNetworkingDidStopNotification, [weakSelf](const Notification&) {
                if (auto strong = weakSelf.lock())
                    strong->storeShell()._networkingStopNotification();
            }));
    }
    return true;
}

bool BRVPreferencesAppController::applicationDidFinishLaunchingWithOptions(
    Application& application, const Dictionary& options)
{
    // Covers a launch in which the earlier step has not run. The null check in both places keeps
    // the shell from being created twice.
    if (!m_storeApplicationController)
        applicationWillFinishLaunchingWithOptions(application, options);
    m_firstLaunch = true;
    SystemConsoleLog::logf(LogLevel::Notice, "Bridge", "########### application:didFinishLaunchingWithOptions: - %s",
        Value(options).description().c_str());

    // The first record of the registry becomes the current watch, and an empty registry gives
    // none. This has to come before the setup decision below, because setPairedPindle can set
    // m_isUpdatingPindleInSetupFlow, which setupIsNeeded checks first.
    auto devices = PairedWatchRegistry::sharedInstance()->allDevices();
    setPairedPindle(devices.empty() ? nullptr : devices.front());

    (void)AudioSession::sharedInstance().setCategory(AudioSession::kCategoryPlayback);

    // Has to run before loadSettingsController, whose controllers would otherwise be made without
    // the theme's defaults.
    applyAppearance();
    SystemConsoleLog::logf(LogLevel::Notice, "Bridge", "application:didFinishLaunchingWithOptions: - %s",
        Value(options).description().c_str());

    BRVReachabilityMonitor::sharedMonitor()->startMonitoring();

    m_bridgeController = SetupChannelController::create();
    m_bridgeController->setDelegate(std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this()));

    m_lifecycle.didFinishLaunching();
    DevicePolicyService::sharedConnection().addObserver(
        std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this()));
    m_registryEvents.registerObservers();

    // The window has to exist before loadSettingsController, which reads its width to choose
    // between one and two columns and falls back to one without a window.
    m_window = std::make_shared<Window>(Screen::mainScreen().bounds());
    loadSettingsController();
    Appearance::forClass<Slider>().set(AppearanceKey::kTintColor, BRVAppTintColor());

    auto store = m_storeApplicationController;
    // Items the shell already holds are kept; the app's own tabs are set just when there are none.
    if (store->tabBarItems().empty())
        store->setTabBarItems(_tabBarItems(), false);
    // presentSetupFlowAnimated presents from this root controller, so it must be in place before
    // the setup decision below.
    m_window->setRootViewController(store->rootViewController());

    m_position.restoreAtLaunch(options);

    m_window->makeKeyAndVisible();

    // The skip switch is asked first and so wins even where setupIsNeeded would return true.
    // _showSettingsUI does not switch screens by itself: it runs the pending presentation
    // completion, if there is one.
    if (BRVShouldSkipSetupFlow()) {
        PAIRING_LOG_WARNING("########### \"SkipSetupFlow\" default is set, Skipping Setup flow!!!");
        _showSettingsUI();
    } else if (setupIsNeeded()) {
        presentSetupFlowAnimated(false);
    } else {
        _showSettingsUI();
    }

    if (DeviceInfo::isInternalInstall() && PrefsDomainStore::standard()->boolForKey("DisplayAbsoluteTime"))
        startDebugClock();

    // The store content is requested last, after the window is visible and the setup decision has
    // been made.
    _loadStoreApplicationWithLaunchOptions(options);
    return true;
}

void BRVPreferencesAppController::startDebugClock()
{
    // An internal overlay with the absolute time, refreshed every frame.
    m_debugLabel = std::make_shared<Label>(Rect { 0, 125, 320, 25 });
    m_debugLabel->setTextColor(Color::whiteColor());
    m_debugLabel->setBackgroundColor(Color::white(0.1, 0.75));
    if (m_settingsSplitViewController)
        m_settingsSplitViewController->view()->addSubview(m_debugLabel);
    // The callback holds the label weakly, so the display link does not keep it alive and a tick
    // after its end does nothing.
    std::weak_ptr<Label> label = m_debugLabel;
    m_displayLink = DisplayLink::create([label](DisplayLink&) {
        auto strong = label.lock();
        if (!strong)
            return;
        // Holds up to 31 characters and the terminator, and snprintf cuts off anything longer. The
        // time is shown with three decimals, so 12.5 becomes "12.500".
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", Clock::now());
        strong->setText(text);
    });
    m_displayLink->addToRunLoop();
}

void BRVPreferencesAppController::applyAppearance()
{
    // The dark settings theme, as defaults every view and controller made from now on picks up.
    using P = CompanionPalette;
    namespace K = AppearanceKey;
    Color orange = BRVAppTintColor();

    Appearance::forClass<ListController>()
        .set(K::kExtendedLayoutIncludesOpaqueBars, true)
        .set(K::kUsesDarkTheme, true)
        .set(K::kBackgroundColor, P::backgroundColor())
        .set(K::kForegroundColor, P::foregroundColor())
        .set(K::kTextColor, P::textColor())
        .set(K::kAltTextColor, P::detailTextColor())
        .set(K::kSeparatorColor, P::separatorColor())
        .set(K::kEditablePlaceholderTextColor, P::accessoryColor())
        .set(K::kEditableTextColor, P::textColor())
        .set(K::kEditableInsertionPointColor, orange)
        .set(K::kEditableSelectionBarColor, orange)
        .set(K::kEditableSelectionHighlightColor, orange.withAlpha(0.2))
        .set(K::kCellAccessoryColor, P::accessoryColor())
        .set(K::kCellHighlightColor, P::cellHighlightColor())
        .set(K::kButtonTextColor, orange)
        .set(K::kFooterHyperlinkColor, orange)
        .set(K::kSegmentedSliderTrackColor, P::detailTextColor());

    // Limited to buttons inside list cells, so that buttons elsewhere are not tinted by this rule.
    Appearance::forClassWhenContainedIn<Button, ListTableCell>().set(K::kTintColor, orange);
    Appearance::forClassWhenContainedIn<Slider, SettingsController>()
        .set(K::kMinimumTrackTintColor, P::tintColor())
        .set(K::kMaximumTrackTintColor, P::accessoryColor());

    // Three containers share the same cell and table colours: the settings controller, the split
    // view and the setup navigation controller. Passing the proxies in pairs keeps them alike, so
    // a colour changed here changes in all three.
    auto styleTables = [](Appearance& cells, Appearance& tables) {
        cells.set(K::kBackgroundColor, P::foregroundColor());
        tables.set(K::kBackgroundColor, P::backgroundColor())
            .set(K::kSeparatorColor, P::separatorColor())
            .set(K::kSectionIndexColor, P::textColor())
            .set(K::kSectionIndexBackgroundColor, P::foregroundColor());
    };
    styleTables(Appearance::forClassWhenContainedIn<TableViewCell, SettingsController>(),
        Appearance::forClassWhenContainedIn<TableView, SettingsController>());
    styleTables(Appearance::forClassWhenContainedIn<TableViewCell, SplitViewController>(),
        Appearance::forClassWhenContainedIn<TableView, SplitViewController>());
    styleTables(Appearance::forClassWhenContainedIn<TableViewCell, BRVGandleNavigationController>(),
        Appearance::forClassWhenContainedIn<TableView, BRVGandleNavigationController>());

    // This covers the navigation bar of the setup controller. The bars of the settings are styled
    // directly in loadSettingsController, so a change of the bar's look has to be made in both
    // places.
    Appearance::forClassWhenContainedIn<NavigationBar, BRVGandleNavigationController>()
        .set(K::kBackgroundImage, BRVForegroundPixelImage())
        .set(K::kShadowImage, BRVSeparatorPixelImage());

    auto dark = static_cast<int64_t>(KeyboardAppearance::Dark);
    // The light keyboard is the general default; the three contained rules below ask for the dark
    // one in lists, the setup flow and the settings.
    Appearance::forClass<TextField>().set(K::kKeyboardAppearance, static_cast<int64_t>(KeyboardAppearance::Light));
    Appearance::forClassWhenContainedIn<TextField, ListController>().set(K::kKeyboardAppearance, dark);
    Appearance::forClassWhenContainedIn<TextField, BRVGandleNavigationController>().set(K::kKeyboardAppearance, dark);
    Appearance::forClassWhenContainedIn<TextField, SettingsController>().set(K::kKeyboardAppearance, dark);

    Appearance::forClassWhenContainedIn<ProgressView, ListController>()
        .set(K::kTintColor, P::progressBarTintColor())
        .set(K::kProgressTintColor, P::progressBarTintColor())
        .set(K::kTrackTintColor, P::progressBarTrackTintColor());

    // Light status bar text over the dark theme.
    setStatusBarStyle(StatusBarStyle::LightContent);
}

unsigned BRVPreferencesAppController::applicationSupportedInterfaceOrientationsForWindow(Application&, Window*)
{
    // Portrait is forced by a flow that is up, by a reset, or by setup that is still needed.
    // SkipSetupFlow cancels just the last reason, so a flow that is already up stays in portrait
    // even with the switch on.
    if (m_setupFlow || m_isResetting || (setupIsNeeded() && !BRVShouldSkipSetupFlow()))
        return InterfaceOrientationMask::kPortrait;
    return InterfaceOrientationMask::kAll;
}

void BRVPreferencesAppController::applicationDidBecomeActive(Application&)
{
    if (m_storeApplicationController)
        m_storeApplicationController->applicationDidBecomeActive();
    m_lifecycle.applicationDidBecomeActive();
}

void BRVPreferencesAppController::applicationWillResignActive(Application&)
{
    if (m_storeApplicationController)
        m_storeApplicationController->applicationWillResignActive();
    m_lifecycle.applicationWillResignActive();
}

bool BRVPreferencesAppController::applicationOpenURLOptions(Application&, const std::string& url, const Dictionary&)
{
    // The shell is handed every URL, position URLs included; those are then also processed by
    // m_position below.
    if (m_storeApplicationController)
        m_storeApplicationController->openURL(url);
    // Stays set until the app really resigns: the foreground restore must not undo what the URL opens.
    m_loadingExternalURL = true;
    if (BRVSettingsPositionURL::isPositionURL(url))
        m_position.processURL(url);
    return true;
}

bool BRVPreferencesAppController::applicationWillContinueUserActivityWithType(Application&, const std::string& type)
{
    SystemConsoleLog::logf(
        LogLevel::Notice, "Bridge", "application:willContinueUserActivityWithType: - %s", type.c_str());
    return true;
}

bool BRVPreferencesAppController::applicationContinueUserActivity(
    Application& application, const UserActivity& activity)
{
    SystemConsoleLog::logf(LogLevel::Notice, "Bridge", "application:continueUserActivity:restorationHandler: - %s; %s",
        activity.activityType.c_str(), "(handler)");
    // An activity that maps to a settings position takes the same path as an opened URL. Any other
    // activity just brings the settings back to their root, and is still reported as handled.
    if (auto url = BRVSettingsPositionURL::urlForActivity(activity)) {
        SystemConsoleLog::logf(LogLevel::Notice, "Bridge", "Opening URL %s from continuity", url->c_str());
        return applicationOpenURLOptions(application, *url, {});
    }
    if (m_settingsController)
        m_settingsController->popToRootViewControllerAnimated(false);
    return true;
}

void BRVPreferencesAppController::applicationDidFailToContinueUserActivityWithType(
    Application&, const std::string& type, const Error& error)
{
    SystemConsoleLog::logf(LogLevel::Notice, "Bridge",
        "########### application:didFailToContinueUserActivityWithType: - %s; %s", type.c_str(),
        error.description().c_str());
}

void BRVPreferencesAppController::applicationDidUpdateUserActivity(Application&, const UserActivity& activity)
{
    SystemConsoleLog::logf(LogLevel::Notice, "Bridge", "########### application:didUpdateUserActivity: - %s",
        activity.activityType.c_str());
}

bool BRVPreferencesAppController::setupIsNeeded() const
{
    // A pending update within setup needs the flow whatever the pairing state says, so it is
    // checked before everything else.
    if (m_isUpdatingPindleInSetupFlow)
        return true;
    // Without a paired device the flow is not forced at launch; it then begins with tappedStart.
    if (!PairingSupportKit::hasPairedDevice())
        return false;
    if (PairingSupportKit::isPairedSyncComplete())
        return false;
    // What remains is a paired watch whose sync is incomplete. With SkipSyncTrap off this returns
    // true and the setup flow comes up again at launch; with it on, the settings are reachable
    // despite the unfinished sync.
    return !BRVShouldSkipSyncTrap();
}

std::shared_ptr<ViewController> BRVPreferencesAppController::watchTabRootViewController()
{
    std::shared_ptr<ViewController> welcome = m_getStartedViewController;
    std::shared_ptr<ViewController> settings = m_settingsSplitViewController;
    // A reset comes first and gives the start screen even when SkipSetupFlow is on.
    if (m_isResetting)
        return welcome;
    // The settings need a paired device, no pending update within setup, and a sync that is either
    // complete or skipped by the switch. This has to agree with setupIsNeeded, or the tab would
    // show settings while the flow is still required.
    if (PairingSupportKit::hasPairedDevice() && !m_isUpdatingPindleInSetupFlow
        && (!PairingSupportKit::hasPairedDevice() || PairingSupportKit::isPairedSyncComplete()
            || BRVShouldSkipSyncTrap()))
        return settings;
    // Reached for example with no paired device: the start screen is returned, or the settings if
    // SkipSetupFlow is on.
    return BRVShouldSkipSetupFlow() ? settings : welcome;
}

// MARK: Settings window

std::shared_ptr<BRVSettingsListController> BRVPreferencesAppController::rootListController() const
{
    return m_settingsController ? m_settingsController->settingsListController() : nullptr;
}

std::shared_ptr<NavigationController> BRVPreferencesAppController::settingsPaneNavigationController() const
{
    // The split view is asked for its present secondary controller instead of relying on the
    // layout chosen at launch, because columns can separate and collapse later. With one column
    // the panes sit on the root list's own stack, so that controller is returned.
    bool twoColumns = m_settingsSplitViewController
        && m_settingsSplitViewController->secondaryViewController()
            == std::static_pointer_cast<ViewController>(m_settingsController);
    if (twoColumns)
        return m_settingsController;
    return m_rootListNavigationController;
}

std::vector<std::shared_ptr<ViewController>> BRVPreferencesAppController::settingsPanes() const
{
    auto navigation = settingsPaneNavigationController();
    if (!navigation)
        return {};
    // This is a copy, so the erase below does not touch the navigation stack. With one column, a
    // stack of root list, A and B gives A and B; with two columns the settings stack is returned
    // whole, as the root list is not part of it.
    auto panes = navigation->viewControllers();
    // On one column the root list heads the stack.
    if (navigation == m_rootListNavigationController && !panes.empty())
        panes.erase(panes.begin());
    return panes;
}

void BRVPreferencesAppController::clearSettingsPanes()
{
    auto navigation = settingsPaneNavigationController();
    // With one column the root list shares the stack with the panes and must survive, so the stack
    // is popped and not emptied. Before the settings are loaded both pointers are null, which also
    // leads here, and the pop then does nothing.
    if (navigation == m_rootListNavigationController)
        popSettingsPanesToRoot();
    else if (navigation)
        navigation->setViewControllers({}, false);
}

void BRVPreferencesAppController::popSettingsPanesToRoot()
{
    if (auto navigation = settingsPaneNavigationController())
        navigation->popRecursivelyToRootController();
}

void BRVPreferencesAppController::loadSettingsController()
{
    auto self = std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this());
    m_settingsController = std::make_shared<BRVPreferencesRootController>(
        BRVLocalizedString("SETTINGS"), "com.quelm.preferences.settings");
    m_settingsController->setToolbarHidden(true);
    m_settingsController->navigationBar()->setTintColor(BRVAppTintColor());

    // The list is obtained from m_settingsController but shown as the root of a navigation
    // controller of its own, which is the primary column or, on a narrow window, the sole one.
    auto rootList = m_settingsController->settingsListController();
    m_rootListNavigationController = NavigationController::createWithRootViewController(rootList);

    // The width must be above 700 points: 768 gives two columns, while 700 and 414 give one.
    bool twoColumns = m_window && m_window->bounds().width() > 700;
    if (twoColumns) {
        // The second column starts with the General pane. With one column this is skipped and the
        // app opens on the root list.
        if (auto general = rootList->generalViewController())
            m_settingsController->setViewControllers({ general }, false);
    }

    CompanionPalette::styleNavigationBar(*m_rootListNavigationController->navigationBar());
    CompanionPalette::styleNavigationBar(*m_settingsController->navigationBar());

    m_settingsSplitViewController = std::make_shared<SplitViewController>();
    // With one column m_settingsController is left out of the split view but kept in its member,
    // so that it can be supplied as the secondary controller when the columns separate later.
    if (twoColumns)
        m_settingsSplitViewController->setViewControllers({ m_rootListNavigationController, m_settingsController });
    else
        m_settingsSplitViewController->setViewControllers({ m_rootListNavigationController });
    m_rootListNavigationController->setDelegate(self);
    m_settingsSplitViewController->setDelegate(self);
    m_settingsSplitViewController->setPreferredDisplayMode(SplitViewControllerDisplayMode::AllVisible);
    m_settingsSplitViewController->setExtendedLayoutIncludesOpaqueBars(true);

    // Made together with the settings so that watchTabRootViewController has both of its
    // candidates from here on.
    m_getStartedViewController = BRVGetStartedViewController::create(self);
    BRVStyleNavigationBar(*m_getStartedViewController->navigationBar());
}

std::shared_ptr<ViewController>
BRVPreferencesAppController::splitViewControllerSeparateSecondaryViewControllerFromPrimaryViewController(
    SplitViewController&, const std::shared_ptr<ViewController>&)
{
    // A settings stack that already holds panes is left alone and null is returned. An empty one
    // is given the General pane first, so that the second column does not come up blank.
    if (!m_settingsController || !m_settingsController->viewControllers().empty())
        return nullptr;
    auto rootList = rootListController();
    auto general = rootList ? rootList->generalViewController() : nullptr;
    if (!general)
        return nullptr;
    m_settingsController->setViewControllers({ general }, false);
    return m_settingsController;
}

bool BRVPreferencesAppController::splitViewControllerCollapseSecondaryViewControllerOntoPrimaryViewController(
    SplitViewController&, const std::shared_ptr<ViewController>& secondary, const std::shared_ptr<ViewController>&)
{
    auto navigation = std::dynamic_pointer_cast<NavigationController>(secondary);
    // True just for a navigation controller without panes, which has nothing to carry over to the
    // primary column. A null secondary or one of another kind fails the cast and gives false.
    return navigation && navigation->viewControllers().empty();
}

void BRVPreferencesAppController::splitViewControllerDidPopToRootController()
{
    // General is selected while both columns are showing. When collapsed, nothing is selected and
    // the user stays on the root list.
    if (m_settingsSplitViewController && !m_settingsSplitViewController->isCollapsed()) {
        if (auto rootList = rootListController())
            rootList->selectGeneralCategory();
    }
}

void BRVPreferencesAppController::popToRootOfRootControllerSelectGeneral(bool selectGeneral)
{
    // The pop happens whatever the flag says; selectGeneral adds the forced selection of General,
    // and that just while the split view is not collapsed.
    if (m_rootListNavigationController)
        m_rootListNavigationController->popToRootViewControllerAnimated(false);
    if (selectGeneral && m_settingsSplitViewController && !m_settingsSplitViewController->isCollapsed()) {
        if (auto rootList = rootListController())
            rootList->selectGeneralCategoryForced(true);
    }
}

// MARK: Setup flow

void BRVPreferencesAppController::presentSetupFlowAnimated(bool animated)
{
    // A flow that is already up makes a further request a no-op, so two quick taps on the start
    // button lead to one flow.
    if (m_setupFlow)
        return;
    m_setupFlow = makeSetupFlow();
    if (!m_setupFlow)
        return;
    PAIRING_LOG_WARNING("########### Presenting Setup controller %p!", static_cast<void*>(m_setupFlow.get()));
    // This local reference keeps the flow alive to the end of the method, even if something called
    // on the way clears m_setupFlow.
    auto flow = m_setupFlow;
    auto root = m_window ? m_window->rootViewController() : nullptr;
    std::weak_ptr<BRVPreferencesAppController> weakSelf
        = std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this());
    // Presentation needs both a root and the flow's navigation controller. The flow is run below
    // in either case.
    if (root) {
        if (auto navigation = flow->navigationController()) {
            navigation->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
            root->presentViewController(navigation, animated, [weakSelf] {
                if (auto self = weakSelf.lock())
                    self->_showSettingsUI();
            });
        }
    }
    flow->run();
    // Ends the reset state, which would otherwise keep watchTabRootViewController on the start
    // screen and the orientation in portrait.
    m_isResetting = false;
}

void BRVPreferencesAppController::_showSettingsUI()
{
    if (!m_setupFlowPresentationCompletion)
        return;
    // Taken out of the member before the call, so the completion runs once and may set a new one
    // for the next presentation. The explicit null is needed because a moved-from std::function
    // has an unspecified value.
    auto completion = std::move(m_setupFlowPresentationCompletion);
    m_setupFlowPresentationCompletion = nullptr;
    completion();
}

void BRVPreferencesAppController::dismissSetupFlowCompleteAnimated(bool complete, bool)
{
    std::weak_ptr<BRVPreferencesAppController> weakSelf
        = std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this());
    // The work is done on the main queue and holds the controller weakly, so it lapses if the
    // controller is destroyed before its turn comes.
    TaskQueues::onMain([weakSelf, complete] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->setIdleTimerDisabled(false);
        PAIRING_LOG_WARNING("########### dismissSetupFlowComplete Complete: %d", complete);
        self->replaceTabBarItems(false);
        self->m_syncTrapCompleted = false;
        // Must precede the dismissal, which can clear m_setupFlow at once and would leave no flow
        // to cancel the hold on.
        if (self->m_setupFlow)
            self->m_setupFlow->gandleControllerCancelAnyHold();
        if (self->m_settingsController)
            self->m_settingsController->popToRootViewControllerAnimated(false);
        // The dismissal is always animated.
        self->dismissSetupFlowAnimated(true);
    });
}

void BRVPreferencesAppController::dismissSetupFlowAnimated(bool animated)
{
    // With no flow the method leaves everything as it is: the setup transaction and the active
    // backup are not touched either.
    if (!m_setupFlow) {
        PAIRING_LOG_WARNING("########### Warning: Attempting to dismiss Setup when not presented!");
        return;
    }
    PAIRING_LOG_WARNING("########### Dismissing Setup flow.");
    auto flow = m_setupFlow;
    std::weak_ptr<BRVPreferencesAppController> weakSelf
        = std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this());
    // Capturing the flow keeps it alive until an animated dismissal has finished. The comparison
    // makes sure that a different flow stored in m_setupFlow by then is not cleared by the
    // callback of the old one.
    auto clear = [weakSelf, flow] {
        auto self = weakSelf.lock();
        if (self && self->m_setupFlow == flow)
            self->m_setupFlow = nullptr;
    };
    auto navigation = flow->navigationController();
    auto presenter = navigation ? navigation->presentingViewController() : nullptr;
    // With nothing presented there is no dismissal to wait for, so the flow is cleared at once.
    if (presenter)
        presenter->dismissViewController(animated, clear);
    else
        clear();
    // The transaction and the active backup are ended right after the dismissal is requested,
    // without waiting for its callback.
    if (m_bridgeController)
        m_bridgeController->endSetupTransaction();
    BRVBackupManager::sharedBackupManager()->setActiveBackup(std::nullopt);
}

void BRVPreferencesAppController::resetSetupFlowAnimatedForEvent(bool animated, uint64_t event)
{
    PAIRING_LOG_WARNING(
        "########### %d %s: resetSetupFlowAnimated: called with event: %" PRIu64, __LINE__, __func__, event);
    auto& reporter = AggregateReporter::shared();
    // Just the counted events go into the aggregate report; the others still get the full reset
    // below.
    if (BRVSetupResetEventIsCounted(event)) {
        SystemConsoleLog::logf(LogLevel::Notice, "Bridge", "############################################ %s",
            reporter.descriptionForOutcome(static_cast<int64_t>(event)).c_str());
        reporter.incrementOutcome(static_cast<int64_t>(event));
    }

    // Pairing is touched just while a flow is up. The clearing of state further down happens in
    // either case.
    if (m_setupFlow) {
        auto registry = PairedWatchRegistry::sharedInstance();
        // Only the watch this flow is setting up is torn down: the first record of the registry can be an
        // earlier watch that has nothing to do with this flow.
        auto device = m_pairedPindle;
        bool paired = device && device->isPaired();
        // A known watch that is paired, or for which the sync trap is enabled, has to be unpaired.
        // Otherwise the attempt is aborted with a reason: an unpaired watch with m_syncTrapEnabled
        // false takes that branch, and so does a missing device.
        if (device && (paired || m_syncTrapEnabled)) {
            PAIRING_LOG_WARNING(
                "########### We were paired or in SyncTrap, tear down pairing %s", describe(device).c_str());
            // The outcome is just logged. The rest of the reset does not depend on it, so the
            // local state is cleared even if unpairing fails.
            registry->unpairDeviceShouldObliterate(device, true, [](std::optional<Error> error) {
                if (error)
                    PAIRING_LOG_ERROR("########### Unpair failed (%s)", error->description().c_str());
            });
        } else {
            std::string reason;
            if (BRVSetupResetEventIsUserRequested(event)) {
                PAIRING_LOG_WARNING("########### Marking abort reason as user requested");
                reason = PairedWatchRegistry::kAbortReasonUserRequested;
            } else {
                reason = reporter.descriptionForOutcome(static_cast<int64_t>(event));
            }
            PAIRING_LOG_ERROR("########### Reset event: %s", reason.c_str());
            registry->abortPairingWithReason(reason);
        }
    }

    // Cleared after the branch above, which still needs the old watch and the old sync trap flag
    // to choose between unpairing and aborting. Setting the watch to null also drops its
    // preferences domain and the mark of an update within setup.
    m_syncTrapEnabled = false;
    m_syncTrapCompleted = false;
    setPairedPindle(nullptr);
    BRVBackupManager::sharedBackupManager()->setActiveBackup(std::nullopt);
    resetPairedUI();

    // A flow in which pairing has not started is left as it is.
    if (m_setupFlow && m_setupFlow->hasStartedPairing()) {
        m_setupFlow->resetAnimated(animated);
        m_isResetting = false;
    }
}

void BRVPreferencesAppController::tappedStart()
{
    PAIRING_LOG_WARNING("########### Start tapped");
    presentSetupFlowAnimated(true);
}

void BRVPreferencesAppController::tappedStartInternal()
{
    // Has to be set before tappedStart, because the presentation runs it through _showSettingsUI
    // once the flow is on screen. The notification is thus posted when there is a flow to react to
    // it.
    m_setupFlowPresentationCompletion
        = [] { EventCenter::defaultCenter().post(kBRVDevicePresentInternalManualPairingNotification); };
    tappedStart();
}

void BRVPreferencesAppController::resetFlowForCameraExpiry()
{
    PAIRING_LOG_WARNING("########### Reset Flow For Camera Expiry");
    if (m_setupFlow)
        dismissSetupFlowAnimated(true);
}

void BRVPreferencesAppController::disagreeToTerms()
{
    PAIRING_LOG_WARNING("########### User Disagreed to terms. Cancel Setup.");
    // Takes the full reset and not a plain dismissal, so that pairing is undone as well and the
    // watch is forgotten.
    resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventUserDisagreedToTerms);
}

void BRVPreferencesAppController::resetPairedUI()
{
    if (m_settingsController)
        m_settingsController->popToRootViewControllerAnimated(false);
}

void BRVPreferencesAppController::presentUnpairingControllerAnimated(bool animated)
{
    replaceTabBarItems(false);
    if (m_getStartedViewController)
        m_getStartedViewController->presentUnpairingViewControllerAnimated(animated);
}

// MARK: Per-watch domain and badge

void BRVPreferencesAppController::setPairedPindle(const PairedWatchDevicePtr& device)
{
    // Pointers are compared, so a new object for the same watch counts as a replacement.
    if (device != m_pairedPindle) {
        PAIRING_LOG_WARNING("########### (%p) Replace Paired Device (%s) with (%s)", static_cast<void*>(this),
            describe(m_pairedPindle).c_str(), describe(device).c_str());
        m_pairedPindle = device;
    }
    // Runs even for an unchanged device, so calling this again with the same watch picks up a
    // store path that has appeared since or a new compatibility state.
    resetPerPindleBridgeDomainIfNeeded();
}

void BRVPreferencesAppController::resetPerPindleBridgeDomainIfNeeded()
{
    std::string pairingID = m_pairedPindle ? m_pairedPindle->pairingID() : std::string();
    std::string storePath = m_pairedPindle
        ? m_pairedPindle->valueForProperty(PairedWatchDevice::kLocalPairingDataStorePath).toString()
        : std::string();
    // The domain needs both the pairing ID and the store path; if either is empty there is none.
    // An existing domain is reused as long as its pairing ID matches, and replaced when the watch
    // is another one.
    if (pairingID.empty() || storePath.empty()) {
        m_perPindleBridgeDomain = nullptr;
    } else if (!m_perPindleBridgeDomain || m_perPindleBridgeDomain->pairingID() != pairingID) {
        m_perPindleBridgeDomain = WatchPrefsDomainAccessor::create(kBRVPerPindleBridgeDomain, pairingID, storePath);
    }
    if (m_perPindleBridgeDomain)
        (void)m_perPindleBridgeDomain->synchronize();

    auto registry = PairedWatchRegistry::sharedInstance();
    auto state = registry->compatibilityState();
    // The configure state is left for the normal one once the current watch is paired.
    if (state == PairedWatchRegistry::kCompatibilityStateConfigure) {
        if (m_pairedPindle && m_pairedPindle->isPaired()) {
            PAIRING_LOG_WARNING(
                "########### %d %s - Telling VR to Enter Normal Compatibility state", __LINE__, __func__);
            registry->enterCompatibilityStateForDevice(PairedWatchRegistry::kCompatibilityStateNormal, m_pairedPindle);
        }
    } else if (state == PairedWatchRegistry::kCompatibilityStateUpdateRequired) {
        // Marks the update as part of setup, which makes setupIsNeeded return true and keeps the
        // start screen in the watch tab until the mark is cleared.
        if (updateInSetupFlowHasNotCompleted())
            m_isUpdatingPindleInSetupFlow = true;
    }
    // Has to follow the state handling above: with no current watch, a mark just set because an
    // update is required is taken back here.
    if (!m_pairedPindle)
        m_isUpdatingPindleInSetupFlow = false;
    PAIRING_LOG_WARNING("########### Reset per-Pindle Bridge Domain (%s)",
        m_perPindleBridgeDomain ? m_perPindleBridgeDomain->description().c_str() : "(null)");
}

bool BRVPreferencesAppController::hasUpdateAvailable()
{
    auto app = shared();
    auto domain = app ? app->perPindleBridgeDomain() : nullptr;
    // Panes shown without the application object (their tests) read the active watch's copy.
    if (!domain)
        domain = WatchPrefsDomainAccessor::createForActiveWatch(kBRVPerPindleBridgeDomain);
    (void)domain->synchronize();
    return domain->boolForKey(kBadgedForSoftwareUpdateKey);
}

void BRVPreferencesAppController::clearBridgeSettingsTabBarItemBadge()
{
    if (auto item = bridgeSettingsTabBarItem()) {
        if (auto tab = item->underlyingTabBarItem())
            tab->setBadgeValue(std::nullopt);
    }
    // The stored flag is removed along with the visible badge, as badgeTabItemIfNeeded would
    // otherwise bring the badge back from it. Without a current domain just the visible badge
    // goes.
    if (m_perPindleBridgeDomain) {
        (void)m_perPindleBridgeDomain->removeObjectForKey(kBadgedForSoftwareUpdateKey);
        (void)m_perPindleBridgeDomain->synchronize();
    }
}

void BRVPreferencesAppController::badgeTabItemIfNeeded(const StoreTabBarItemPtr& item)
{
    if (!item)
        return;
    // One optional drives both badges: an available update gives "1" on the tab and 1 on the icon,
    // while none clears the tab and sets the icon to 0. The icon is updated even if the item has
    // no underlying tab.
    std::optional<std::string> badge;
    if (hasUpdateAvailable())
        badge = std::to_string(1);
    if (auto tab = item->underlyingTabBarItem())
        tab->setBadgeValue(badge);
    setApplicationIconBadgeNumber(badge ? 1 : 0);
}

StoreTabBarItemPtr BRVPreferencesAppController::bridgeSettingsTabBarItem() const
{
    // Null until the shell has been created, so callers check the result before using it.
    return m_storeApplicationController
        ? m_storeApplicationController->tabBarItemWithIdentifier(kBRVMyWatchTabIdentifier)
        : nullptr;
}

void BRVPreferencesAppController::badgeWatchTab()
{
    if (auto item = bridgeSettingsTabBarItem())
        badgeTabItemIfNeeded(item);
}

void BRVPreferencesAppController::didHandlePerformanceResults()
{
    PAIRING_LOG_WARNING("########### End Transaction Post Performance Results");
    // dismissSetupFlowAnimated ends the transaction too, so endSetupTransaction can be called more
    // than once for the same setup.
    if (m_bridgeController)
        m_bridgeController->endSetupTransaction();
}
