#pragma once

#include "companion/setup/flow/BRVSetupController.h"
#include "companion/setup/flow/BRVSetupFlowHost.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/ListController.h"
#include "platform/ui/PinEntryController.h"
#include "platform/watch/PairedWatchDevice.h"
#include "platform/watch/WatchUpdateManager.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vyra {
class AlertController;
class SoftwareUpdateTableView;
class Timer;
}

class BRVSoftwareUpdateTitleCell;

// The pane that checks for, downloads and installs new software for the paired watch. It drives one update
// manager (the pane is its delegate) and turns the manager's state (0 to 10) and callbacks into a few rows
// on the software-update table, asking for the phone's passcode and for the update's terms before a
// download or an install. It serves the settings host (pushed like any pane) and the setup flow (presented
// in a navigation controller of its own, waiting for compatibility state 2). Main thread only; the manager's
// callbacks, the registry's and the unlock manager's answers hop to the main queue first.
class BRVSoftwareUpdateController : public vyra::ListController,
                                    public BRVSetupUpdatePresenter,
                                    public vyra::WatchUpdateManagerDelegate,
                                    public vyra::PinEntryControllerDelegate,
                                    public vyra::PairedWatchDevicePropertyObserver {
public:
    static constexpr double kHideProgressBarDelay = 0.5;
    // Estimates beyond a week are not worth showing.
    static constexpr double kLongestShownEstimate = 604800;
    static constexpr const char* kStringsTable = "Software Update";
    static constexpr const char* kTitleGroupID = "TITLE_GROUP";
    static constexpr const char* kTitleRowID = "title";
    static constexpr const char* kInstallGroupID = "INSTALL_BUTTON_GROUP";
    static constexpr const char* kInstallRowID = "INSTALL_BUTTON";
    static constexpr const char* kReleaseNotesRowID = "DETAILED_RELEASE_NOTES_LINK";

    // The host defaults to the running application object.
    explicit BRVSoftwareUpdateController(std::shared_ptr<BRVSetupFlowHost> host = nullptr);
    ~BRVSoftwareUpdateController() override;
    std::string className() const override { return "BRVSoftwareUpdateController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    // Entry points.
    void presentWithControllerAnimatedCompletion(const std::shared_ptr<vyra::ViewController>& presenter, bool animated,
        std::function<void()> completion) override;
    void startCallingIntoKVD();
    void enteredCompatibilityState(const vyra::Notification& event);
    void downloadAndInstall();
    void install();
    // The stalled download's row: the download goes on.
    void resumeDownload();
    void cancelUpdateInSetupPressed();
    void willEnterForeground();

    // Manager callbacks (on the main thread, re-sent from the manager's queue).
    void _managerScanRequestDidLocateUpdateError(
        const std::optional<vyra::WatchUpdateDescriptor>& update, const std::optional<vyra::Error>& error);
    void _managerDidChangeProgressOnDownload(const vyra::WatchUpdateDownload& download);
    void _managerDidFailDownloadWithError(const vyra::WatchUpdateDownload& download, const vyra::Error& error);
    void _managerDidFinishDownloadWillProceedWithInstallationWaitingForAdmissionControl(
        const vyra::WatchUpdateDownload& download, bool willProceed, bool waiting);
    void _managerWillProceedWithInstallation(const vyra::WatchUpdateDescriptor& update);
    void _managerInstallationOfUpdateCanProceed(const vyra::WatchUpdateDescriptor& update, bool canProceed);
    void _managerDidFailInstallationWithError(const vyra::WatchUpdateDescriptor& update, const vyra::Error& error);
    void _managerDidFinishInstallation(const vyra::WatchUpdateDescriptor& update);
    void _devicePropertyDidChange(const vyra::PairedWatchDevicePtr& device, const std::string& property);

    // Internal steps.
    void queryManagerState();
    void handleManagerStateUpdateError(int32_t state, const std::optional<vyra::WatchUpdateDescriptor>& update,
        const std::optional<vyra::Error>& error);
    static bool shouldShowTableViewForState(int32_t state);
    vyra::SpecifierList specifiersForState(int32_t state);
    void transitionToState(int32_t state);
    void updateTableViewWithTask(const std::function<void()>& task);
    void hideProgressBarAfterDelay();
    void cancelHidingProgressBarAfterDelay();
    void resetInstallButtonEnabledStateAndReloadSpecifier(bool reload);
    void displayInstallButtonSpinnerReloadSpecifier(bool show, bool reload);
    void presentTermsIfNecessaryWithAcceptanceAction(std::function<void()> action);
    void presentPasscodePromptIfNecessaryWithHandler(std::function<void(bool)> handler);
    void presentPasscodePromptWithCompletionHandler(std::function<void(bool)> handler);
    void _termsAgree();
    void _termsDisagree();
    void downloadTermsAccepted();
    void scanForUpdatesInBackgound(bool background);
    void _reallyInstall();
    void presentAlertForPomrayDenialCondition(uint64_t reasons);
    void handleManagerStateError(const vyra::Error& error);
    void handleScanError(const vyra::Error& error);
    void handleDownloadError(const vyra::Error& error);
    void handleInstallationError(const vyra::Error& error);
    // Shows a controller over the pane when the pane is the top of its navigation controller; answers false
    // (and shows nothing) otherwise.
    bool presentViewControllerAnimatedCompletion(
        const std::shared_ptr<vyra::ViewController>& controller, bool animated, std::function<void()> completion = {});
    // Leaves the pane: popped in the settings host, the presented flow controller dismissed in setup.
    void closePane();

    // vyra::WatchUpdateManagerDelegate (on the manager's queue).
    void managerScanRequestDidLocateUpdateError(vyra::WatchUpdateManager&,
        const std::optional<vyra::WatchUpdateDescriptor>&, const std::optional<vyra::Error>&) override;
    void managerDidChangeProgressOnDownload(vyra::WatchUpdateManager&, const vyra::WatchUpdateDownload&) override;
    void managerDidFailDownloadWithError(
        vyra::WatchUpdateManager&, const vyra::WatchUpdateDownload&, const vyra::Error&) override;
    void managerDidFinishDownloadWillProceedWithInstallationWaitingForAdmissionControl(
        vyra::WatchUpdateManager&, const vyra::WatchUpdateDownload&, bool, bool) override;
    void managerWillProceedWithInstallation(vyra::WatchUpdateManager&, const vyra::WatchUpdateDescriptor&) override;
    void managerInstallationOfUpdateCanProceed(
        vyra::WatchUpdateManager&, const vyra::WatchUpdateDescriptor&, bool) override;
    void managerDidFailInstallationWithError(
        vyra::WatchUpdateManager&, const vyra::WatchUpdateDescriptor&, const vyra::Error&) override;
    void managerDidFinishInstallation(vyra::WatchUpdateManager&, const vyra::WatchUpdateDescriptor&) override;

    // vyra::PairedWatchDevicePropertyObserver (on the thread that changed the property).
    void devicePropertyDidChangeFromValue(
        const vyra::PairedWatchDevicePtr& device, const std::string& property, const vyra::Value& oldValue) override;

    // vyra::PinEntryControllerDelegate.
    void didAcceptEnteredPIN(const std::string&) override;
    void pinEntryControllerDidDismiss(vyra::PinEntryController&) override;

    // List controller.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::shared_ptr<vyra::TableView> newTableView() const override;
    bool shouldReloadSpecifiersOnResume() const override { return false; }
    vyra::SpecifierList specifiers() override;
    std::shared_ptr<vyra::ListTableCell> cellForSpecifier(const vyra::SpecifierPtr& specifier) override;
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override;
    double tableViewHeightForRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;
    std::shared_ptr<vyra::ViewController> controllerForSpecifier(const vyra::SpecifierPtr& specifier) override;
    void detailedReleaseNotesDonePressed();

    // Accessors.
    std::shared_ptr<vyra::WatchUpdateManager> kvdManager() const { return m_kvdManager; }
    const std::optional<vyra::WatchUpdateDescriptor>& update() const { return m_update; }
    const std::optional<vyra::WatchUpdateDownload>& download() const { return m_download; }
    int32_t kvdState() const { return m_kvdState; }
    std::shared_ptr<BRVSoftwareUpdateTitleCell> titleCell() const { return m_titleCell; }
    vyra::SpecifierPtr titleGroup() const { return m_titleGroup; }
    vyra::SpecifierPtr installButtonGroup() const { return m_installButtonGroup; }
    vyra::SpecifierPtr installButtonSpecifier() const { return m_installButtonSpecifier; }
    std::shared_ptr<vyra::SoftwareUpdateTableView> updateTableView();
    bool isExpectingScanResult() const { return m_isExpectingScanResult; }
    bool hasReceivedValidFirstScanResult() const { return m_hasReceivedValidFirstScanResult; }
    bool didEnterDevicePasscode() const { return m_didEnterDevicePasscode; }
    bool isInSetupFlow() const { return m_inSetupFlow; }
    void setInSetupFlow(bool value) { m_inSetupFlow = value; }
    vyra::PairedWatchDevicePtr pairedDevice() const { return m_pairedDevice; }
    bool hasUpdatedSuccessfully() const { return m_hasUpdatedSuccessfully; }
    bool isHidingProgressBarPending() const { return m_hidingProgressBarSource != nullptr; }
    bool isInstallButtonSpinning() const { return m_installSpinner != nullptr; }

private:
    std::weak_ptr<BRVSoftwareUpdateController> weakSelf();
    void onMain(std::function<void(BRVSoftwareUpdateController&)> call);
    // Adopting the callback's update: false (logged) for another update than the tracked one.
    bool adoptUpdate(const vyra::WatchUpdateDescriptor& update, const char* function);
    void dropUpdate();
    void ensureTitleCell();
    void setInstallRow(bool enabled, bool spinning);
    void setInstallRowAction(const char* action);
    bool isInstallRowEnabledForState() const;
    std::string localized(const std::string& key) const;
    std::string stateName(int32_t state) const;

    std::shared_ptr<BRVSetupFlowHost> m_host;
    std::shared_ptr<vyra::WatchUpdateManager> m_kvdManager;
    std::optional<vyra::WatchUpdateDescriptor> m_update;
    std::optional<vyra::WatchUpdateDownload> m_download;
    int32_t m_kvdState = 0;
    vyra::SpecifierPtr m_titleGroup;
    std::shared_ptr<BRVSoftwareUpdateTitleCell> m_titleCell;
    vyra::SpecifierPtr m_titleSpecifier;
    vyra::SpecifierPtr m_installButtonGroup;
    vyra::SpecifierPtr m_installButtonSpecifier;
    std::function<void()> m_termsAcceptanceAction;
    std::shared_ptr<vyra::Timer> m_hidingProgressBarSource;
    bool m_isExpectingScanResult = false;
    bool m_hasReceivedValidFirstScanResult = false;
    bool m_didEnterDevicePasscode = false;
    std::function<void(bool)> m_devicePasscodeCompletion;
    bool m_inSetupFlow = false;
    vyra::PairedWatchDevicePtr m_pairedDevice;
    bool m_hasUpdatedSuccessfully = false;
    std::shared_ptr<vyra::View> m_installSpinner;
    vyra::EventCenter::TokenPtr m_compatibilityToken;
    vyra::EventCenter::TokenPtr m_foregroundToken;
};
