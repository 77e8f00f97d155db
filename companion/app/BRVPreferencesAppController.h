#pragma once

#include "companion/setup/BRVGetStartedViewController.h"
#include "companion/setup/BRVSetupFlow.h"
#include "companion/setup/BRVSetupResetEvent.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/EventCenter.h"
#include "platform/system/DevicePolicyService.h"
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

// Keys of the app defaults that hold the settings position.
inline constexpr const char* kPreferenceTimeoutLimitKey = "kPreferenceTimeoutLimitKey";
inline constexpr const char* kPreferencePositionTimeStampKey = "kPreferencePositionTimeStampKey";
inline constexpr const char* kPreferencePositionKey = "kPreferencePositionKey";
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
    bool applicationOpenURLOptions(
        vyra::Application&, const std::string& url, const vyra::Dictionary& options) override;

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
    void setSyncTrapEnabled(bool value) { m_syncTrapEnabled = value; }
    bool syncTrapCompleted() const { return m_syncTrapCompleted; }
    void setSyncTrapCompleted(bool value) { m_syncTrapCompleted = value; }
    bool firstLaunch() const { return m_firstLaunch; }
    void setFirstLaunch(bool value) { m_firstLaunch = value; }
    bool launchedByVeskRegistry() const { return m_launchedByVeskRegistry; }
    void setLaunchedByVeskRegistry(bool value) { m_launchedByVeskRegistry = value; }
    double timeoutLimit() const { return m_timeoutLimit; }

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

    // The setup-needed test and the watch tab's root (welcome screen or settings split view).
    bool setupIsNeeded() const;
    std::shared_ptr<vyra::ViewController> watchTabRootViewController();

    // Store shell.
    std::vector<vyra::StoreTabBarItemPtr> _tabBarItems();
    void _loadStoreApplicationWithLaunchOptions(const vyra::Dictionary& options);
    void applicationDidChangeClientContext(vyra::StoreApplicationController&) override;
    void applicationDidReselectTabBarItem(vyra::StoreApplicationController&, const vyra::StoreTabBarItemPtr&) override;
    void applicationEvaluateAppJavaScriptInContext(vyra::StoreApplicationController&,
        const std::shared_ptr<vyra::StoreAppContext>&, vyra::StoreScriptContext&) override;
    int networkStartCount() const { return m_networkStartCount; }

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

    // Settings position (restored at launch).
    std::optional<std::string> oneTimeJumpURL();
    void processURL(const std::string& url);

    // Tests: what the application object makes in place of the setup flow driver, and of the update-in-setup
    // check of the driver's class.
    using SetupFlowFactory = std::function<BRVSetupFlowPtr()>;
    static void setSetupFlowFactoryForTesting(SetupFlowFactory factory);
    static void setUpdateInSetupFlowCheckForTesting(std::function<bool()> check);

private:
    // Registry and pairing-support event handlers; they arrive on platform queues and hop to the main queue.
    void devicePaired(const vyra::Notification&);
    void deviceUnpaired(const vyra::Notification&);
    void messageSendFailed(const vyra::Notification&);
    void pairingFailed(const vyra::Notification&);
    void initialPairingFailed(const vyra::Notification&);
    void enteredCompatibilityState(const vyra::Notification&);
    void resetSetupFlowInternalSettings(const vyra::Notification&);
    void updateForRemoteActivity(const vyra::Notification&);
    void _networkingStartNotification();
    void _networkingStopNotification();
    void registerObservers();
    void hopToMain(std::function<void(BRVPreferencesAppController&)> body);
    void applyAppearance();
    void showInternalAlert(const std::string& title, const std::string& message);
    void badgeWatchTab();
    void replaceTabBarItems(bool animated);
    BRVSetupFlowPtr makeSetupFlow();
    static bool updateInSetupFlowHasNotCompleted();
    void _registerForPowerNotifications();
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
    bool m_settingsWasResigned = false;
    double m_timeoutLimit = 0;
    int m_networkStartCount = 0;
    int m_badgeToken = 0;
    // Power-notification connection.
    std::atomic<uint32_t> m_rootDomainConnect { 0 };
    std::vector<vyra::EventCenter::TokenPtr> m_observations;
    std::shared_ptr<vyra::DisplayLink> m_displayLink;
    std::shared_ptr<vyra::Label> m_debugLabel;
};
