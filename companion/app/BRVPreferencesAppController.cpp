#include "companion/app/BRVPreferencesAppController.h"
#include "companion/setup/BRVSetupStrings.h"

#include "companion/app/BRVBackupManager.h"
#include "companion/app/BRVClientContext.h"
#include "companion/app/BRVFlags.h"
#include "companion/app/BRVJSPairedDeviceRegistry.h"
#include "companion/app/BRVReachabilityMonitor.h"
#include "companion/app/BRVStyle.h"
#include "companion/settings/BRVPreferencesListController.h"
#include "companion/settings/BRVPreferencesRootController.h"
#include "companion/settings/BRVSettingsListController.h"
#include "companion/setup/BRVGandleNavigationController.h"
#include "companion/setup/BRVSetupController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/media/AudioSession.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/system/AppStateService.h"
#include "platform/system/PowerEvents.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListController.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SettingsController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/watch/AggregateReporter.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/PairingSupportKit.h"

#include <cinttypes>
#include <mutex>

using namespace vyra;

VYRA_REGISTER_CLASS(BRVPreferencesAppController);

namespace {

std::mutex s_seamMutex;
BRVPreferencesAppController::SetupFlowFactory s_setupFlowFactory;
std::function<bool()> s_updateInSetupFlowCheck;

std::string describe(const PairedWatchDevicePtr& device)
{
    if (!device)
        return "(null)";
    return device->pairingID().empty() ? std::string("device") : device->pairingID();
}

ImagePtr bundleImage(const std::string& name)
{
    if (name.empty())
        return nullptr;
    return Image::named(name, ResourceBundle::mainBundle()->bundlePath(), Screen::mainScreen().scale());
}

}

BRVPreferencesAppController::BRVPreferencesAppController() = default;

BRVPreferencesAppController::~BRVPreferencesAppController()
{
    BRVReachabilityMonitor::sharedMonitor()->stopMonitoring();
    for (auto& observation : m_observations)
        observation->remove();
    if (m_storeApplicationController)
        m_storeApplicationController->setDelegate({});
    if (m_badgeToken > 0)
        CrossProcessNotify::cancel(m_badgeToken);
    if (m_displayLink)
        m_displayLink->invalidate();
    if (m_rootDomainConnect)
        PowerEvents::shared().deregister(m_rootDomainConnect);
}

std::shared_ptr<BRVPreferencesAppController> BRVPreferencesAppController::shared()
{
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
        auto self = std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this());
        m_storeApplicationController = StoreApplicationController::create("BRVClientContext", self);
        std::weak_ptr<BRVPreferencesAppController> weakSelf = self;
        auto& center = EventCenter::defaultCenter();
        m_observations.push_back(center.observe(
            StoreApplicationController::kNetworkingDidStartNotification, [weakSelf](const Notification&) {
                if (auto strong = weakSelf.lock())
                    strong->_networkingStartNotification();
            }));
        m_observations.push_back(
            center.observe(StoreApplicationController::kNetworkingDidStopNotification, [weakSelf](const Notification&) {
                if (auto strong = weakSelf.lock())
                    strong->_networkingStopNotification();
            }));
    }
    return true;
}

bool BRVPreferencesAppController::applicationDidFinishLaunchingWithOptions(
    Application& application, const Dictionary& options)
{
    if (!m_storeApplicationController)
        applicationWillFinishLaunchingWithOptions(application, options);
    m_firstLaunch = true;
    SystemConsoleLog::logf(LogLevel::Notice, "Bridge", "########### application:didFinishLaunchingWithOptions: - %s",
        Value(options).description().c_str());

    auto devices = PairedWatchRegistry::sharedInstance()->allDevices();
    setPairedPindle(devices.empty() ? nullptr : devices.front());

    (void)AudioSession::sharedInstance().setCategory(AudioSession::kCategoryPlayback);

    applyAppearance();
    SystemConsoleLog::logf(LogLevel::Notice, "Bridge", "application:didFinishLaunchingWithOptions: - %s",
        Value(options).description().c_str());

    BRVReachabilityMonitor::sharedMonitor()->startMonitoring();

    m_bridgeController = SetupChannelController::create();
    m_bridgeController->setDelegate(std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this()));

    _registerForPowerNotifications();
    DevicePolicyService::sharedConnection().addObserver(
        std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this()));
    registerObservers();

    m_window = std::make_shared<Window>(Screen::mainScreen().bounds());
    loadSettingsController();
    Appearance::forClass<Slider>().set(AppearanceKey::kTintColor, BRVAppTintColor());

    auto store = m_storeApplicationController;
    if (store->tabBarItems().empty())
        store->setTabBarItems(_tabBarItems(), false);
    m_window->setRootViewController(store->rootViewController());

    auto defaults = PrefsDomainStore::standard();
    defaults->registerDefaults({ { kPreferenceTimeoutLimitKey, Value(int64_t(480)) },
        { kPreferencePositionTimeStampKey, Value(int64_t(0)) }, { kPreferencePositionKey, Value("bridge:") } });
    (void)defaults->synchronize();
    m_timeoutLimit = defaults->doubleForKey(kPreferenceTimeoutLimitKey);
    Value timeStamp = defaults->objectForKey(kPreferencePositionTimeStampKey);
    double now = Clock::currentDate().unixTime();
    double elapsed = now - static_cast<double>(static_cast<int32_t>(timeStamp.toInteger()));

    if (options.find(kApplicationLaunchOptionsURLKey) == options.end()) {
        if (auto jump = oneTimeJumpURL()) {
            processURL(*jump);
        } else if (timeStamp.isNull()
            || (static_cast<float>(elapsed) < m_timeoutLimit && static_cast<float>(elapsed) > 0)) {
            processURL(defaults->stringForKey(kPreferencePositionKey).value_or("bridge:"));
        }
    }

    m_window->makeKeyAndVisible();

    if (BRVShouldSkipSetupFlow()) {
        PAIRING_LOG_WARNING("########### \"SkipSetupFlow\" default is set, Skipping Setup flow!!!");
        _showSettingsUI();
    } else if (setupIsNeeded()) {
        presentSetupFlowAnimated(false);
    } else {
        _showSettingsUI();
    }

    if (DeviceInfo::isInternalInstall() && defaults->boolForKey("DisplayAbsoluteTime"))
        startDebugClock();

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
    std::weak_ptr<Label> label = m_debugLabel;
    m_displayLink = DisplayLink::create([label](DisplayLink&) {
        auto strong = label.lock();
        if (!strong)
            return;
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

    Appearance::forClassWhenContainedIn<Button, ListTableCell>().set(K::kTintColor, orange);
    Appearance::forClassWhenContainedIn<Slider, SettingsController>()
        .set(K::kMinimumTrackTintColor, P::tintColor())
        .set(K::kMaximumTrackTintColor, P::accessoryColor());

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

    Appearance::forClassWhenContainedIn<NavigationBar, BRVGandleNavigationController>()
        .set(K::kBackgroundImage, BRVForegroundPixelImage())
        .set(K::kShadowImage, BRVSeparatorPixelImage());

    auto dark = static_cast<int64_t>(KeyboardAppearance::Dark);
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

void BRVPreferencesAppController::registerObservers()
{
    std::weak_ptr<BRVPreferencesAppController> weakSelf
        = std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this());
    auto& center = EventCenter::defaultCenter();
    auto add = [&](const char* name, void (BRVPreferencesAppController::*handler)(const Notification&)) {
        m_observations.push_back(center.observe(name, [weakSelf, handler](const Notification& notification) {
            if (auto self = weakSelf.lock())
                ((*self).*handler)(notification);
        }));
    };
    add(PairingSupportConstants::kNotifyClientOfActivityNotification,
        &BRVPreferencesAppController::updateForRemoteActivity);
    add(PairedWatchRegistry::kDeviceDidPairNotification, &BRVPreferencesAppController::devicePaired);
    add(PairedWatchRegistry::kDeviceDidUnpairNotification, &BRVPreferencesAppController::deviceUnpaired);
    add(PairedWatchRegistry::kDeviceDidFailToPairNotification, &BRVPreferencesAppController::pairingFailed);
    add(PairedWatchRegistry::kDeviceDidEnterCompatibilityStateNotification,
        &BRVPreferencesAppController::enteredCompatibilityState);
    add(kBRVDevicePairingFailedNotification, &BRVPreferencesAppController::initialPairingFailed);
    add(kBRVInternalSettingForceSetupFlowNotification, &BRVPreferencesAppController::resetSetupFlowInternalSettings);
    add(PairingSupportConstants::kMessageFailedToSendNotification, &BRVPreferencesAppController::messageSendFailed);
}

void BRVPreferencesAppController::_registerForPowerNotifications()
{
    if (m_rootDomainConnect)
        return;
    // Sleep is never held up by this app.
    std::weak_ptr<BRVPreferencesAppController> weakSelf
        = std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this());
    m_rootDomainConnect
        = PowerEvents::shared().registerForSystemPower([weakSelf](PowerEvents::Message message, intptr_t notification) {
              auto self = weakSelf.lock();
              if (!self)
                  return;
              if (message == PowerEvents::Message::CanSystemSleep || message == PowerEvents::Message::SystemWillSleep)
                  PowerEvents::shared().allowPowerChange(self->m_rootDomainConnect, notification);
          });
}

unsigned BRVPreferencesAppController::applicationSupportedInterfaceOrientationsForWindow(Application&, Window*)
{
    if (m_setupFlow || m_isResetting || (setupIsNeeded() && !BRVShouldSkipSetupFlow()))
        return InterfaceOrientationMask::kPortrait;
    return InterfaceOrientationMask::kAll;
}

void BRVPreferencesAppController::applicationDidBecomeActive(Application&)
{
    if (m_storeApplicationController)
        m_storeApplicationController->applicationDidBecomeActive();
    if (m_firstLaunch) {
        m_firstLaunch = false;
        return;
    }
    if (!m_settingsWasResigned)
        return;
    SystemConsoleLog::logf(LogLevel::Error, "Bridge", "########### %d %s", __LINE__, __func__);
    m_settingsWasResigned = false;
    // The settings host's lists rebuild their rows on it.
    EventCenter::defaultCenter().post(BRVPreferencesListController::kWillBecomeActiveNotification);
}

void BRVPreferencesAppController::applicationWillResignActive(Application&)
{
    if (m_storeApplicationController)
        m_storeApplicationController->applicationWillResignActive();
    // A real resignation leaves the foreground; an app the home screen reports obscured, or only starting up,
    // is not leaving. Without a home screen that reports states every resignation is a real one.
    auto state = AppStateService::shared().applicationStateForBundleIdentifier(
        ResourceBundle::mainBundle() ? ResourceBundle::mainBundle()->bundleIdentifier() : std::string());
    if (state != AppStateService::State::ForegroundRunning && state != AppStateService::State::Unknown)
        return;
    SystemConsoleLog::logf(LogLevel::Notice, "Bridge", "########### %d %s", __LINE__, __func__);
    m_settingsWasResigned = true;
    m_loadingExternalURL = false;
    EventCenter::defaultCenter().post(BRVPreferencesListController::kWillResignActiveNotification);
}

bool BRVPreferencesAppController::applicationOpenURLOptions(Application&, const std::string& url, const Dictionary&)
{
    if (m_storeApplicationController)
        m_storeApplicationController->openURL(url);
    m_loadingExternalURL = true;
    processURL(url);
    m_loadingExternalURL = false;
    return true;
}

std::optional<std::string> BRVPreferencesAppController::oneTimeJumpURL()
{
    return std::nullopt;
}

void BRVPreferencesAppController::processURL(const std::string& url)
{
    SystemConsoleLog::logf(LogLevel::Notice, "Bridge", "########### Settings position %s", url.c_str());
}

bool BRVPreferencesAppController::setupIsNeeded() const
{
    if (m_isUpdatingPindleInSetupFlow)
        return true;
    if (!PairingSupportKit::hasPairedDevice())
        return false;
    if (PairingSupportKit::isPairedSyncComplete())
        return false;
    return !BRVShouldSkipSyncTrap();
}

std::shared_ptr<ViewController> BRVPreferencesAppController::watchTabRootViewController()
{
    std::shared_ptr<ViewController> welcome = m_getStartedViewController;
    std::shared_ptr<ViewController> settings = m_settingsSplitViewController;
    if (m_isResetting)
        return welcome;
    if (PairingSupportKit::hasPairedDevice() && !m_isUpdatingPindleInSetupFlow
        && (!PairingSupportKit::hasPairedDevice() || PairingSupportKit::isPairedSyncComplete()
            || BRVShouldSkipSyncTrap()))
        return settings;
    return BRVShouldSkipSetupFlow() ? settings : welcome;
}

// MARK: Settings window

std::shared_ptr<BRVSettingsListController> BRVPreferencesAppController::rootListController() const
{
    return m_settingsController ? m_settingsController->settingsListController() : nullptr;
}

void BRVPreferencesAppController::loadSettingsController()
{
    auto self = std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this());
    m_settingsController = std::make_shared<BRVPreferencesRootController>(
        BRVLocalizedString("SETTINGS"), "com.quelm.preferences.settings");
    m_settingsController->setToolbarHidden(true);
    m_settingsController->navigationBar()->setTintColor(BRVAppTintColor());

    auto rootList = m_settingsController->settingsListController();
    m_rootListNavigationController = NavigationController::createWithRootViewController(rootList);

    bool twoColumns = m_window && m_window->bounds().width() > 700;
    if (twoColumns) {
        if (auto general = rootList->generalViewController())
            m_settingsController->setViewControllers({ general }, false);
    }

    CompanionPalette::styleNavigationBar(*m_rootListNavigationController->navigationBar());
    CompanionPalette::styleNavigationBar(*m_settingsController->navigationBar());

    m_settingsSplitViewController = std::make_shared<SplitViewController>();
    if (twoColumns)
        m_settingsSplitViewController->setViewControllers({ m_rootListNavigationController, m_settingsController });
    else
        m_settingsSplitViewController->setViewControllers({ m_rootListNavigationController });
    m_rootListNavigationController->setDelegate(self);
    m_settingsSplitViewController->setDelegate(self);
    m_settingsSplitViewController->setPreferredDisplayMode(SplitViewControllerDisplayMode::AllVisible);
    m_settingsSplitViewController->setExtendedLayoutIncludesOpaqueBars(true);

    m_getStartedViewController = BRVGetStartedViewController::create(self);
    BRVStyleNavigationBar(*m_getStartedViewController->navigationBar());
}

std::shared_ptr<ViewController>
BRVPreferencesAppController::splitViewControllerSeparateSecondaryViewControllerFromPrimaryViewController(
    SplitViewController&, const std::shared_ptr<ViewController>&)
{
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
    return navigation && navigation->viewControllers().empty();
}

void BRVPreferencesAppController::splitViewControllerDidPopToRootController()
{
    if (m_settingsSplitViewController && !m_settingsSplitViewController->isCollapsed()) {
        if (auto rootList = rootListController())
            rootList->selectGeneralCategory();
    }
}

void BRVPreferencesAppController::popToRootOfRootControllerSelectGeneral(bool selectGeneral)
{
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
    if (m_setupFlow)
        return;
    m_setupFlow = makeSetupFlow();
    if (!m_setupFlow)
        return;
    PAIRING_LOG_WARNING("########### Presenting Setup controller %p!", static_cast<void*>(m_setupFlow.get()));
    auto flow = m_setupFlow;
    auto root = m_window ? m_window->rootViewController() : nullptr;
    std::weak_ptr<BRVPreferencesAppController> weakSelf
        = std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this());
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
    m_isResetting = false;
}

void BRVPreferencesAppController::_showSettingsUI()
{
    if (!m_setupFlowPresentationCompletion)
        return;
    auto completion = std::move(m_setupFlowPresentationCompletion);
    m_setupFlowPresentationCompletion = nullptr;
    completion();
}

void BRVPreferencesAppController::dismissSetupFlowCompleteAnimated(bool complete, bool)
{
    std::weak_ptr<BRVPreferencesAppController> weakSelf
        = std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this());
    TaskQueues::onMain([weakSelf, complete] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->setIdleTimerDisabled(false);
        PAIRING_LOG_WARNING("########### dismissSetupFlowComplete Complete: %d", complete);
        self->replaceTabBarItems(false);
        self->m_syncTrapCompleted = false;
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
    if (!m_setupFlow) {
        PAIRING_LOG_WARNING("########### Warning: Attempting to dismiss Setup when not presented!");
        return;
    }
    PAIRING_LOG_WARNING("########### Dismissing Setup flow.");
    auto flow = m_setupFlow;
    std::weak_ptr<BRVPreferencesAppController> weakSelf
        = std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this());
    auto clear = [weakSelf, flow] {
        auto self = weakSelf.lock();
        if (self && self->m_setupFlow == flow)
            self->m_setupFlow = nullptr;
    };
    auto navigation = flow->navigationController();
    auto presenter = navigation ? navigation->presentingViewController() : nullptr;
    if (presenter)
        presenter->dismissViewController(animated, clear);
    else
        clear();
    if (m_bridgeController)
        m_bridgeController->endSetupTransaction();
    BRVBackupManager::sharedBackupManager()->setActiveBackup(std::nullopt);
}

void BRVPreferencesAppController::resetSetupFlowAnimatedForEvent(bool animated, uint64_t event)
{
    PAIRING_LOG_WARNING(
        "########### %d %s: resetSetupFlowAnimated: called with event: %" PRIu64, __LINE__, __func__, event);
    auto& reporter = AggregateReporter::shared();
    if (BRVSetupResetEventIsCounted(event)) {
        SystemConsoleLog::logf(LogLevel::Notice, "Bridge", "############################################ %s",
            reporter.descriptionForOutcome(static_cast<int64_t>(event)).c_str());
        reporter.incrementOutcome(static_cast<int64_t>(event));
    }

    if (m_setupFlow) {
        auto registry = PairedWatchRegistry::sharedInstance();
        // Only the watch this flow is setting up is torn down: the first record of the registry can be an
        // earlier watch that has nothing to do with this flow.
        auto device = m_pairedPindle;
        bool paired = device && device->isPaired();
        if (device && (paired || m_syncTrapEnabled)) {
            PAIRING_LOG_WARNING(
                "########### We were paired or in SyncTrap, tear down pairing %s", describe(device).c_str());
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

    m_syncTrapEnabled = false;
    m_syncTrapCompleted = false;
    setPairedPindle(nullptr);
    BRVBackupManager::sharedBackupManager()->setActiveBackup(std::nullopt);
    resetPairedUI();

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
    if (device != m_pairedPindle) {
        PAIRING_LOG_WARNING("########### (%p) Replace Paired Device (%s) with (%s)", static_cast<void*>(this),
            describe(m_pairedPindle).c_str(), describe(device).c_str());
        m_pairedPindle = device;
    }
    resetPerPindleBridgeDomainIfNeeded();
}

void BRVPreferencesAppController::resetPerPindleBridgeDomainIfNeeded()
{
    std::string pairingID = m_pairedPindle ? m_pairedPindle->pairingID() : std::string();
    std::string storePath = m_pairedPindle
        ? m_pairedPindle->valueForProperty(PairedWatchDevice::kLocalPairingDataStorePath).toString()
        : std::string();
    if (pairingID.empty() || storePath.empty()) {
        m_perPindleBridgeDomain = nullptr;
    } else if (!m_perPindleBridgeDomain || m_perPindleBridgeDomain->pairingID() != pairingID) {
        m_perPindleBridgeDomain = WatchPrefsDomainAccessor::create(kBRVPerPindleBridgeDomain, pairingID, storePath);
    }
    if (m_perPindleBridgeDomain)
        (void)m_perPindleBridgeDomain->synchronize();

    auto registry = PairedWatchRegistry::sharedInstance();
    auto state = registry->compatibilityState();
    if (state == PairedWatchRegistry::kCompatibilityStateConfigure) {
        if (m_pairedPindle && m_pairedPindle->isPaired()) {
            PAIRING_LOG_WARNING(
                "########### %d %s - Telling VR to Enter Normal Compatibility state", __LINE__, __func__);
            registry->enterCompatibilityStateForDevice(PairedWatchRegistry::kCompatibilityStateNormal, m_pairedPindle);
        }
    } else if (state == PairedWatchRegistry::kCompatibilityStateUpdateRequired) {
        if (updateInSetupFlowHasNotCompleted())
            m_isUpdatingPindleInSetupFlow = true;
    }
    if (!m_pairedPindle)
        m_isUpdatingPindleInSetupFlow = false;
    PAIRING_LOG_WARNING("########### Reset per-Pindle Bridge Domain (%s)",
        m_perPindleBridgeDomain ? m_perPindleBridgeDomain->description().c_str() : "(null)");
}

bool BRVPreferencesAppController::hasUpdateAvailable()
{
    auto app = shared();
    auto domain = app ? app->perPindleBridgeDomain() : nullptr;
    if (!domain)
        return false;
    (void)domain->synchronize();
    return domain->boolForKey(kBadgedForSoftwareUpdateKey);
}

void BRVPreferencesAppController::clearBridgeSettingsTabBarItemBadge()
{
    if (auto item = bridgeSettingsTabBarItem()) {
        if (auto tab = item->underlyingTabBarItem())
            tab->setBadgeValue(std::nullopt);
    }
    if (m_perPindleBridgeDomain) {
        (void)m_perPindleBridgeDomain->removeObjectForKey(kBadgedForSoftwareUpdateKey);
        (void)m_perPindleBridgeDomain->synchronize();
    }
}

void BRVPreferencesAppController::badgeTabItemIfNeeded(const StoreTabBarItemPtr& item)
{
    if (!item)
        return;
    std::optional<std::string> badge;
    if (hasUpdateAvailable())
        badge = std::to_string(1);
    if (auto tab = item->underlyingTabBarItem())
        tab->setBadgeValue(badge);
    setApplicationIconBadgeNumber(badge ? 1 : 0);
}

StoreTabBarItemPtr BRVPreferencesAppController::bridgeSettingsTabBarItem() const
{
    return m_storeApplicationController
        ? m_storeApplicationController->tabBarItemWithIdentifier(kBRVMyWatchTabIdentifier)
        : nullptr;
}

void BRVPreferencesAppController::badgeWatchTab()
{
    if (auto item = bridgeSettingsTabBarItem())
        badgeTabItemIfNeeded(item);
}

// MARK: Registry and pairing-support events

void BRVPreferencesAppController::hopToMain(std::function<void(BRVPreferencesAppController&)> body)
{
    // Registry and pairing-support events arrive on platform queues; controllers and app state live on the
    // main queue.
    std::weak_ptr<BRVPreferencesAppController> weakSelf
        = std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this());
    TaskQueues::onMain([weakSelf, body = std::move(body)] {
        if (auto self = weakSelf.lock())
            body(*self);
    });
}

void BRVPreferencesAppController::devicePaired(const Notification& notification)
{
    PAIRING_LOG_WARNING("########### %d %s: In %s handler", __LINE__, __func__, notification.name.c_str());
    hopToMain([](BRVPreferencesAppController& self) { self.badgeWatchTab(); });
}

void BRVPreferencesAppController::deviceUnpaired(const Notification& notification)
{
    PAIRING_LOG_WARNING("########### %d %s: In %s handler", __LINE__, __func__, notification.name.c_str());
    auto device = PairedWatchRegistry::deviceFromNotification(notification);
    PAIRING_LOG_ERROR("########### Device Unpaired! (%s)", device ? describe(device).c_str() : "Unknown Device");
    hopToMain([](BRVPreferencesAppController& self) {
        self.replaceTabBarItems(false);
        self.resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventDeviceUnpaired);
        self.clearBridgeSettingsTabBarItemBadge();
    });
}

void BRVPreferencesAppController::messageSendFailed(const Notification& notification)
{
    PAIRING_LOG_WARNING("########### %d %s: In %s handler", __LINE__, __func__, notification.name.c_str());
    std::string errorText = "Unknown Error";
    if (auto it = notification.userInfo.find(PairingSupportConstants::kMessageErrorKey);
        it != notification.userInfo.end()) {
        if (auto error = PairedWatchRegistry::errorFromValue(it->second))
            errorText = error->description();
    }
    PAIRING_LOG_ERROR("########### YRK Message Send Failed! (%s)", errorText.c_str());
    hopToMain([errorText](BRVPreferencesAppController& self) {
        self.resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventMessageSendFailed);
        if (BRVInternalUIEnabled()) {
            self.showInternalAlert("YRK Message Send Failed!",
                "Error (" + errorText
                    + ")\n\nPlease file a Skivra for Dwindel Paring and (/var/user/Library/Logs) from each side.");
        }
    });
}

void BRVPreferencesAppController::pairingFailed(const Notification& notification)
{
    PAIRING_LOG_WARNING("########### %d %s: In %s handler", __LINE__, __func__, notification.name.c_str());
    auto error = PairedWatchRegistry::errorFromNotification(notification);
    hopToMain([error](BRVPreferencesAppController& self) {
        if (!self.m_setupFlow || !self.m_setupFlow->hasStartedPairing()) {
            PAIRING_LOG_ERROR("########### Silencing pairing failure since user isn't pairing");
            return;
        }
        self.setPairedPindle(nullptr);
        PAIRING_LOG_ERROR("########### Pairing Failed! (%s)", error ? error->description().c_str() : "(null)");
        if (error)
            PAIRING_LOG_ERROR("########### Pairing Error %d", static_cast<int>(error->code));
        // An aborted pairing (the reset entry point's own doing) only drops the device.
        if (error && error->is(PairedWatchRegistry::kPairingErrorDomain, PairedWatchRegistry::kPairingErrorAborted))
            return;
        uint64_t reason = error && error->code == PairedWatchRegistry::kPairingErrorWrongPasscode ? 1 : 0;
        std::string description = error ? error->description() : std::string("(null)");
        std::weak_ptr<BRVPreferencesAppController> weakApp
            = std::static_pointer_cast<BRVPreferencesAppController>(self.shared_from_this());
        self.m_setupFlow->displayPairingFailureAlertForReasonWithCompletion(reason, [weakApp, description] {
            auto app = weakApp.lock();
            if (!app)
                return;
            app->resetSetupFlowAnimatedForEvent(false, BRVSetupResetEventPairingFailed);
            app->dismissSetupFlowCompleteAnimated(false, true);
            if (BRVInternalUIEnabled()) {
                app->showInternalAlert("Pairing Failed!",
                    "Error (" + description
                        + ")\n\nPlease file a Skivra and attach YRK / BT / VeskRegistry / VeskSetup / Console logs.");
            }
        });
    });
}

void BRVPreferencesAppController::initialPairingFailed(const Notification& notification)
{
    PAIRING_LOG_WARNING("########### %d %s: In %s handler", __LINE__, __func__, notification.name.c_str());
    auto detail = [&](const char* key, const char* fallback) {
        auto it = notification.userInfo.find(key);
        if (it == notification.userInfo.end() || it->second.isNull())
            return std::string(fallback);
        if (it->second.isString())
            return it->second.string();
        if (auto error = PairedWatchRegistry::errorFromValue(it->second))
            return error->description();
        return it->second.description();
    };
    std::string errorText = detail("error", "Unknown Error");
    std::string deviceText = detail("device", "Unknown Device");
    PAIRING_LOG_ERROR("########### Pairing Failed! %s (%s -- %s)", notification.userInfo.empty() ? "(null)" : "",
        errorText.c_str(), deviceText.c_str());
    hopToMain([errorText, deviceText](BRVPreferencesAppController& self) {
        std::weak_ptr<BRVPreferencesAppController> weakApp
            = std::static_pointer_cast<BRVPreferencesAppController>(self.shared_from_this());
        auto completion = [weakApp, errorText, deviceText] {
            auto app = weakApp.lock();
            if (!app)
                return;
            app->resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventInitialPairingFailed);
            app->dismissSetupFlowCompleteAnimated(false, true);
            if (BRVInternalUIEnabled()) {
                app->showInternalAlert("Pairing Failed!",
                    "Error (" + errorText + " -- " + deviceText
                        + ")\n\nPlease file a Skivra and attach YRK / BT / VeskRegistry / VeskSetup / Console logs.");
            }
        };
        if (self.m_setupFlow) {
            self.m_setupFlow->displayGenericPairingFailureAlertWithCompletion(completion);
        } else {
            PAIRING_LOG_WARNING(
                "initialPairingFailed: called while _setupController is nil! Resetting silently with no alert.");
            completion();
        }
    });
}

void BRVPreferencesAppController::enteredCompatibilityState(const Notification& notification)
{
    PAIRING_LOG_WARNING("########### %d %s: In %s handler", __LINE__, __func__, notification.name.c_str());
    auto device = PairedWatchRegistry::deviceFromNotification(notification);
    uint32_t state = 0;
    if (auto it = notification.userInfo.find(PairedWatchRegistry::kCompatibilityStateKey);
        it != notification.userInfo.end())
        state = static_cast<uint32_t>(it->second.toInteger());
    hopToMain([device, state](BRVPreferencesAppController& self) {
        self.setPairedPindle(device);
        PAIRING_LOG_WARNING("###");
        PAIRING_LOG_WARNING("Entered Compatibility state: (%u) for device: (%s)", state, describe(device).c_str());
        if (state == PairedWatchRegistry::kCompatibilityStateUpdateRequired && !self.m_setupFlow)
            self.presentSetupFlowAnimated(true);
    });
}

void BRVPreferencesAppController::resetSetupFlowInternalSettings(const Notification& notification)
{
    PAIRING_LOG_WARNING("########### %d %s: In %s handler", __LINE__, __func__, notification.name.c_str());
    hopToMain([](BRVPreferencesAppController& self) {
        self.resetSetupFlowAnimatedForEvent(true, BRVSetupResetEventInternalForceSetupFlow);
    });
}

void BRVPreferencesAppController::updateForRemoteActivity(const Notification&)
{
}

void BRVPreferencesAppController::showInternalAlert(const std::string& title, const std::string& message)
{
    std::weak_ptr<BRVPreferencesAppController> weakSelf
        = std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this());
    TaskQueues::main()->async([weakSelf, title, message] {
        auto self = weakSelf.lock();
        if (!self || !self->m_window || !self->m_window->rootViewController())
            return;
        auto alert = AlertController::create(title, message);
        alert->addAction(AlertAction::create("OK", AlertActionStyle::Default));
        auto presenter = self->m_window->rootViewController();
        while (presenter->presentedViewController())
            presenter = presenter->presentedViewController();
        presenter->presentViewController(alert, true);
    });
}

void BRVPreferencesAppController::didHandlePerformanceResults()
{
    PAIRING_LOG_WARNING("########### End Transaction Post Performance Results");
    if (m_bridgeController)
        m_bridgeController->endSetupTransaction();
}

// MARK: Store shell

void BRVPreferencesAppController::replaceTabBarItems(bool animated)
{
    if (m_storeApplicationController)
        m_storeApplicationController->setTabBarItems(_tabBarItems(), animated);
}

std::vector<StoreTabBarItemPtr> BRVPreferencesAppController::_tabBarItems()
{
    std::vector<StoreTabBarItemPtr> result;
    auto context = m_storeApplicationController ? m_storeApplicationController->clientContext() : nullptr;
    std::vector<StoreTabBarItemPtr> items
        = context ? context->tabBarItemsForStyle(1) : std::vector<StoreTabBarItemPtr> {};
    bool hasWatchTab = false;
    for (const auto& item : items)
        hasWatchTab = hasWatchTab || item->identifier() == kBRVMyWatchTabIdentifier;
    if (!hasWatchTab)
        items.insert(items.begin(), std::make_shared<StoreTabBarItem>(kBRVMyWatchTabIdentifier));

    StoreTabBarItemPtr watchItem;
    for (const auto& item : items) {
        struct Look {
            const char* identifier;
            const char* image;
            const char* selectedImage;
            const char* title;
            // The system item whose glyph the tab shows, in place of images of the app's own.
            std::optional<TabBarSystemItem> systemItem;
        };
        static const Look looks[] = {
            { "kembly", "TabBarKembly", "TabBarKemblySelected", "KEMBLY_TAB_TITLE", {} },
            { "featured", "TabBarFeatured", "TabBarFeaturedSelected", "FEATURED_TAB_TITLE", {} },
            { "charts", "", "", "CHARTS_TAB_TITLE", TabBarSystemItem::MostViewed },
            { "explore", "TabBarAppBrowse", "TabBarAppBrowseSelected", "BROWSE_TAB_TITLE", {} },
            { "search", "", "", "SEARCH_TAB_TITLE", TabBarSystemItem::Search },
            { kBRVMyWatchTabIdentifier, "TabBarMyWatch", "", "MY_WATCH_TAB_TITLE", {} },
        };
        const Look* look = nullptr;
        for (const auto& candidate : looks) {
            if (item->identifier() == candidate.identifier)
                look = &candidate;
        }
        if (!look)
            continue;
        std::shared_ptr<TabBarItem> tab;
        if (look->systemItem) {
            tab = std::make_shared<TabBarItem>(*look->systemItem, 0);
            tab->setTitle(BRVLocalizedString(look->title, "TabBar"));
        } else {
            tab = std::make_shared<TabBarItem>(
                BRVLocalizedString(look->title, "TabBar"), bundleImage(look->image), bundleImage(look->selectedImage));
        }
        tab->setAccessibilityIdentifier(item->identifier());
        item->setUnderlyingTabBarItem(tab);
        result.push_back(item);
        if (item->identifier() != kBRVMyWatchTabIdentifier)
            continue;
        watchItem = item;
        auto root = watchTabRootViewController();
        PAIRING_LOG_SETUP_WARNING("Watch tab root: skip-setup-flow %d, initial-sync-complete %d, resetting %d, "
                                  "has-paired-device %d, updating-in-setup %d",
            BRVShouldSkipSetupFlow(), PairingSupportKit::isPairedSyncComplete(), m_isResetting,
            PairingSupportKit::hasPairedDevice(), m_isUpdatingPindleInSetupFlow);
        item->setAlwaysCreatesRootViewController(true);
        item->setCustomRootViewController(root);
        item->setBarTintStyle(1);
        item->setInterfaceTintColor(BRVAppTintColor());
        if (root)
            root->setTabBarItem(tab);
    }

    // Once for the life of the application object (the process, in the app).
    if (m_badgeToken == 0) {
        std::weak_ptr<BRVPreferencesAppController> weakSelf
            = std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this());
        auto token = CrossProcessNotify::registerDispatch(
            kBRVSoftwareUpdateBadgeNotification, TaskQueues::main(), [weakSelf](int) {
                if (auto self = weakSelf.lock())
                    self->badgeWatchTab();
            });
        if (token.ok())
            m_badgeToken = token.value();
    }
    badgeTabItemIfNeeded(watchItem);
    return result;
}

void BRVPreferencesAppController::_loadStoreApplicationWithLaunchOptions(const Dictionary& options)
{
    if (!m_storeApplicationController)
        return;
    m_storeApplicationController->loadApplicationWithOptions(
        StoreApplicationController::applicationOptionsWithLaunchOptions(options));
}

void BRVPreferencesAppController::applicationDidChangeClientContext(StoreApplicationController& store)
{
    store.setTabBarItems(_tabBarItems(), true);
    if (m_window)
        m_window->setRootViewController(store.rootViewController());
}

void BRVPreferencesAppController::applicationDidReselectTabBarItem(
    StoreApplicationController&, const StoreTabBarItemPtr& item)
{
    if (!item || item->identifier() != kBRVMyWatchTabIdentifier || !m_settingsSplitViewController)
        return;
    const auto& columns = m_settingsSplitViewController->viewControllers();
    for (auto it = columns.rbegin(); it != columns.rend(); ++it) {
        if (auto navigation = std::dynamic_pointer_cast<NavigationController>(*it)) {
            navigation->popToRootViewControllerAnimated(true);
            return;
        }
    }
}

void BRVPreferencesAppController::applicationEvaluateAppJavaScriptInContext(
    StoreApplicationController&, const std::shared_ptr<StoreAppContext>& appContext, StoreScriptContext& scriptContext)
{
    scriptContext.setGlobal("PairedDeviceRegistry", BRVJSPairedDeviceRegistry::create(appContext));
}

void BRVPreferencesAppController::_networkingStartNotification()
{
    std::weak_ptr<BRVPreferencesAppController> weakSelf
        = std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this());
    TaskQueues::onMain([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (self->m_networkStartCount == 0)
            self->setNetworkActivityIndicatorVisible(true);
        ++self->m_networkStartCount;
    });
}

void BRVPreferencesAppController::_networkingStopNotification()
{
    std::weak_ptr<BRVPreferencesAppController> weakSelf
        = std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this());
    TaskQueues::onMain([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (self->m_networkStartCount > 1) {
            --self->m_networkStartCount;
            return;
        }
        if (self->m_networkStartCount != 1)
            return;
        TaskQueues::main()->asyncAfter(0.5, [weakSelf] {
            auto later = weakSelf.lock();
            if (!later)
                return;
            if (later->m_networkStartCount > 1) {
                --later->m_networkStartCount;
            } else if (later->m_networkStartCount == 1) {
                later->m_networkStartCount = 0;
                later->setNetworkActivityIndicatorVisible(false);
            }
        });
    });
}
