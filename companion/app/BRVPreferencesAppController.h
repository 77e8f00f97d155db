#pragma once

#include "companion/app/BRVApplicationLifecycle.h"
#include "companion/app/BRVSettingsPositionURL.h"
#include "companion/app/BRVStoreTabShell.h"
#include "companion/app/BRVWatchRegistryEvents.h"
#include "companion/setup/flow/BRVSetupFlow.h"
#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "companion/setup/welcome/BRVGetStartedViewController.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/EventCenter.h"
#include "platform/system/DevicePolicyService.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/StoreApplicationController.h"
#include "platform/watch/PairedWatchDevice.h"
#include "platform/watch/SetupChannelController.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vyra {
class DisplayLink;
class Label;
class Timer;
class TabBarItem;
class WatchPrefsDomainAccessor;
class Window;
}

class BRVPreferencesRootController;
class BRVSettingsListController;

// Key of the per-watch domain "com.quelm.Bridge".
inline constexpr const char* kBadgedForSoftwareUpdateKey = "kBadgedForSoftwareUpdateKey";
inline constexpr const char* kBadgedForSoftwareUpdateJumpOnceKey = "kBadgedForSoftwareUpdateJumpOnceKey";
inline constexpr const char* kBRVPerPindleBridgeDomain = "com.quelm.Bridge";
// Cross-process event that the update badge of the watch changed.
inline constexpr const char* kBRVSoftwareUpdateBadgeNotification = "com.quelm.Bridge.SoftwareUpdate.badge";
// In-process events between the application object and the setup pages.
inline constexpr const char* kBRVDevicePairingFailedNotification = "BRVDevicePairingFailed";
inline constexpr const char* kBRVDevicePresentInternalManualPairingNotification
    = "BRVDevicePresentInternalManualPairing";
inline constexpr const char* kBRVInternalSettingForceSetupFlowNotification = "_BRVInternalSettingForceSetupFlow";
// The watch tab of the store shell.
inline constexpr const char* kBRVMyWatchTabIdentifier = "my_watch";

// The companion app's application object and its own delegate: launch, the decision between the setup flow
// and the settings host, the one reset entry point, the registry's events and the store tab shell. Pages,
// the setup driver and the settings host reach it through shared().
class BRVPreferencesAppController : public vyra::Application,
                                    public vyra::ApplicationDelegate,
                                    public vyra::SetupChannelControllerDelegate,
                                    public vyra::NavigationControllerDelegate,
                                    public vyra::SplitViewControllerDelegate,
                                    public vyra::StoreApplicationControllerDelegate,
                                    public vyra::DevicePolicyObserver,
                                    public vyra::AlertViewDelegate,
                                    public BRVGetStartedViewControllerDelegate {
public:
    BRVPreferencesAppController();
    ~BRVPreferencesAppController() override;
    std::string className() const override { return "BRVPreferencesAppController"; }

    // The running application object (none outside the app).
    static std::shared_ptr<BRVPreferencesAppController> shared();

    // Application delegate.
    bool applicationWillFinishLaunchingWithOptions(vyra::Application&, const vyra::Dictionary& options) override;
    bool applicationDidFinishLaunchingWithOptions(vyra::Application&, const vyra::Dictionary& options) override;
    unsigned applicationSupportedInterfaceOrientationsForWindow(vyra::Application&, vyra::Window*) override;
    void applicationDidBecomeActive(vyra::Application&) override;
    void applicationWillResignActive(vyra::Application&) override;
    void applicationWillTerminate(vyra::Application&) override { m_lifecycle.applicationWillTerminate(); }
    void applicationDidEnterBackground(vyra::Application&) override { m_lifecycle.applicationDidEnterBackground(); }
    void applicationWillEnterForeground(vyra::Application&) override { m_position.restoreOnEnterForeground(); }
    void applicationWillSuspendForEventsOnly(vyra::Application&) override
    {
        m_lifecycle.applicationWillSuspendForEventsOnly();
    }
    void applicationDidResumeForEventsOnly(vyra::Application&) override
    {
        m_lifecycle.applicationDidResumeForEventsOnly();
    }
    bool applicationOpenURLOptions(
        vyra::Application&, const std::string& url, const vyra::Dictionary& options) override;
    bool applicationWillContinueUserActivityWithType(vyra::Application&, const std::string& type) override;
    bool applicationContinueUserActivity(vyra::Application&, const vyra::UserActivity& activity) override;
    void applicationDidFailToContinueUserActivityWithType(
        vyra::Application&, const std::string& type, const vyra::Error& error) override;
    void applicationDidUpdateUserActivity(vyra::Application&, const vyra::UserActivity& activity) override;

    // Lifecycle services and the settings position (their own classes; the object owns one of each).
    BRVApplicationLifecycle& lifecycle() { return m_lifecycle; }
    BRVSettingsPositionURL& settingsPosition() { return m_position; }
    BRVWatchRegistryEvents& registryEvents() { return m_registryEvents; }
    std::weak_ptr<BRVPreferencesAppController> weakSelf()
    {
        return std::static_pointer_cast<BRVPreferencesAppController>(shared_from_this());
    }
    void generateURL() { m_position.generateURL(); }
    void processURLAnimatedFromSearch(const std::string& url, bool animated, bool fromSearch)
    {
        m_position.processURL(url, animated, fromSearch);
    }
    bool isHoldingBackgroundTask() const { return m_lifecycle.isHoldingBackgroundTask(); }
    bool loadingExternalURL() const { return m_loadingExternalURL; }
    void setLoadingExternalURL(bool value) { m_loadingExternalURL = value; }
    // Legacy alerts (the trouble-connecting alert).
    void alertViewClickedButtonAtIndex(vyra::AlertView& alert, long index) override
    {
        m_lifecycle.alertViewClickedButtonAtIndex(alert, index);
    }

    // Setup flow: presentation, dismissal and the one reset entry point.
    void presentSetupFlowAnimated(bool animated);
    void dismissSetupFlowCompleteAnimated(bool complete, bool animated);
    void dismissSetupFlowAnimated(bool animated);
    void resetSetupFlowAnimatedForEvent(bool animated, uint64_t event);
    bool isInSetupFlow() const { return m_setupFlow != nullptr; }
    // The setup flow driver while the flow is shown.
    std::shared_ptr<BRVSetupController> setupController() const;
    const BRVSetupFlowPtr& setupFlow() const { return m_setupFlow; }
    void _showSettingsUI();
    void setSetupFlowPresentationCompletion(std::function<void()> completion)
    {
        m_setupFlowPresentationCompletion = std::move(completion);
    }

    // Welcome screen (its get-started delegate).
    void tappedStart() override;
    void tappedStartInternal() override;

    void resetFlowForCameraExpiry();
    void disagreeToTerms();
    void resetPairedUI();
    void presentUnpairingControllerAnimated(bool animated);

    // Software-update badge of the watch tab.
    void clearBridgeSettingsTabBarItemBadge();
    static bool hasUpdateAvailable();
    void badgeTabItemIfNeeded(const vyra::StoreTabBarItemPtr& item);
    vyra::StoreTabBarItemPtr bridgeSettingsTabBarItem() const;
    void badgeWatchTab();
    void replaceTabBarItems(bool animated) { m_storeShell.replaceTabBarItems(animated); }

    // The watch this app works with and its per-watch domain "com.quelm.Bridge".
    vyra::PairedWatchDevicePtr pairedPindle() const { return m_pairedPindle; }
    void setPairedPindle(const vyra::PairedWatchDevicePtr& device);
    void resetPerPindleBridgeDomainIfNeeded();
    std::shared_ptr<vyra::WatchPrefsDomainAccessor> perPindleBridgeDomain() const { return m_perPindleBridgeDomain; }

    // The setup channel to the watch used by every setup page.
    std::shared_ptr<vyra::SetupChannelController> bridgeController() const { return m_bridgeController; }

    // State.
    bool isUpdatingPindleInSetupFlow() const { return m_isUpdatingPindleInSetupFlow; }
    void setIsUpdatingPindleInSetupFlow(bool value) { m_isUpdatingPindleInSetupFlow = value; }
    bool isResetting() const { return m_isResetting; }
    void setIsResetting(bool value) { m_isResetting = value; }
    bool syncTrapEnabled() const { return m_syncTrapEnabled; }
    void setSyncTrapEnabled(bool value)
    {
        m_syncTrapEnabled = value;
        m_lifecycle.syncTrapEnabledDidChange(value);
    }
    bool syncTrapCompleted() const { return m_syncTrapCompleted; }
    void setSyncTrapCompleted(bool value) { m_syncTrapCompleted = value; }
    bool firstLaunch() const { return m_firstLaunch; }
    void setFirstLaunch(bool value) { m_firstLaunch = value; }
    bool launchedByVeskRegistry() const { return m_launchedByVeskRegistry; }
    void setLaunchedByVeskRegistry(bool value) { m_launchedByVeskRegistry = value; }
    double timeoutLimit() const { return m_position.timeoutLimit(); }

    // The window and the settings side.
    std::shared_ptr<vyra::Window> window() const { return m_window; }
    std::shared_ptr<BRVPreferencesRootController> settingsController() const { return m_settingsController; }
    std::shared_ptr<vyra::SplitViewController> settingsSplitViewController() const
    {
        return m_settingsSplitViewController;
    }
    std::shared_ptr<BRVGetStartedViewController> getStartedViewController() const { return m_getStartedViewController; }
    vyra::StoreApplicationControllerPtr storeApplicationController() const { return m_storeApplicationController; }
    // The root list of the settings host.
    std::shared_ptr<BRVSettingsListController> rootListController() const;
    void loadSettingsController();
    // Drops the window (the app terminates).
    void dropWindow() { m_window.reset(); }
    // The stack that holds the settings panes: settingsController while the split view shows two columns,
    // the root list's own stack on one column, where the panes follow the root list.
    std::shared_ptr<vyra::NavigationController> settingsPaneNavigationController() const;
    // The panes shown for the settings host, the selected root row's pane first.
    std::vector<std::shared_ptr<vyra::ViewController>> settingsPanes() const;
    // No pane shown; and back to the first pane of the stack.
    void clearSettingsPanes();
    void popSettingsPanesToRoot();

    // The setup-needed test and the watch tab's root (welcome screen or settings split view).
    bool setupIsNeeded() const;
    std::shared_ptr<vyra::ViewController> watchTabRootViewController();

    // Store shell.
    BRVStoreTabShell& storeShell() { return m_storeShell; }
    std::vector<vyra::StoreTabBarItemPtr> _tabBarItems() { return m_storeShell._tabBarItems(); }
    void _loadStoreApplicationWithLaunchOptions(const vyra::Dictionary& options)
    {
        m_storeShell._loadStoreApplicationWithLaunchOptions(options);
    }
    void applicationDidChangeClientContext(vyra::StoreApplicationController& store) override
    {
        m_storeShell.applicationDidChangeClientContext(store);
    }
    void applicationDidReselectTabBarItem(
        vyra::StoreApplicationController& store, const vyra::StoreTabBarItemPtr& item) override
    {
        m_storeShell.applicationDidReselectTabBarItem(store, item);
    }
    void applicationEvaluateAppJavaScriptInContext(vyra::StoreApplicationController& store,
        const std::shared_ptr<vyra::StoreAppContext>& appContext, vyra::StoreScriptContext& scriptContext) override
    {
        m_storeShell.applicationEvaluateAppJavaScriptInContext(store, appContext, scriptContext);
    }
    int networkStartCount() const { return m_storeShell.networkStartCount(); }

    // Split view delegate.
    std::shared_ptr<vyra::ViewController> splitViewControllerSeparateSecondaryViewControllerFromPrimaryViewController(
        vyra::SplitViewController&, const std::shared_ptr<vyra::ViewController>& primary) override;
    bool splitViewControllerCollapseSecondaryViewControllerOntoPrimaryViewController(vyra::SplitViewController&,
        const std::shared_ptr<vyra::ViewController>& secondary,
        const std::shared_ptr<vyra::ViewController>& primary) override;
    void splitViewControllerDidPopToRootController();
    void popToRootOfRootControllerSelectGeneral(bool selectGeneral);

    // Setup channel delegate.
    void didHandlePerformanceResults() override;
    void transportBecameUnreachable() override { m_lifecycle.transportBecameUnreachable(); }
    void transportBecameReachable() override { m_lifecycle.transportBecameReachable(); }

    // Settings position.
    std::optional<std::string> oneTimeJumpURL() { return m_position.oneTimeJumpURL(); }
    void processURL(const std::string& url) { m_position.processURL(url); }

    // Tests: what the application object makes in place of the setup flow driver, and of the update-in-setup
    // check of the driver's class.
    using SetupFlowFactory = std::function<BRVSetupFlowPtr()>;
    static void setSetupFlowFactoryForTesting(SetupFlowFactory factory);
    static void setUpdateInSetupFlowCheckForTesting(std::function<bool()> check);

private:
    void applyAppearance();
    BRVSetupFlowPtr makeSetupFlow();
    static bool updateInSetupFlowHasNotCompleted();
    void startDebugClock();

    std::shared_ptr<vyra::Window> m_window;
    std::shared_ptr<BRVPreferencesRootController> m_settingsController;
    std::shared_ptr<vyra::SplitViewController> m_settingsSplitViewController;
    std::shared_ptr<vyra::NavigationController> m_rootListNavigationController;
    vyra::StoreApplicationControllerPtr m_storeApplicationController;
    std::shared_ptr<BRVGetStartedViewController> m_getStartedViewController;
    std::shared_ptr<vyra::SetupChannelController> m_bridgeController;
    vyra::PairedWatchDevicePtr m_pairedPindle;
    std::shared_ptr<vyra::WatchPrefsDomainAccessor> m_perPindleBridgeDomain;
    BRVSetupFlowPtr m_setupFlow;
    std::function<void()> m_setupFlowPresentationCompletion;
    bool m_isUpdatingPindleInSetupFlow = false;
    bool m_isResetting = false;
    bool m_syncTrapEnabled = false;
    bool m_syncTrapCompleted = false;
    bool m_firstLaunch = false;
    bool m_launchedByVeskRegistry = false;
    bool m_loadingExternalURL = false;
    BRVApplicationLifecycle m_lifecycle { *this };
    BRVSettingsPositionURL m_position { *this };
    BRVWatchRegistryEvents m_registryEvents { *this };
    BRVStoreTabShell m_storeShell { *this };
    std::vector<vyra::EventCenter::TokenPtr> m_observations;
    std::shared_ptr<vyra::DisplayLink> m_displayLink;
    std::shared_ptr<vyra::Label> m_debugLabel;
};
