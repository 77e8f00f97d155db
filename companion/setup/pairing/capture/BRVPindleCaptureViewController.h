#pragma once

#include "companion/setup/flow/BRVGandleController.h"
#include "companion/setup/flow/BRVSetupController.h"
#include "companion/setup/flow/BRVSetupFlowHost.h"
#include "companion/setup/pages/wrist/BRVPindleWristSelectionViewDelegate.h"
#include "companion/setup/pairing/manual/BRVInternalManualPairingDelegate.h"
#include "companion/setup/pairing/passkey/BRVManualSecurePairingDelegate.h"
#include "companion/setup/pairing/scanner/BRVMagicCodeScannerDelegate.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/ViewController.h"
#include "platform/watch/PairedWatchDevice.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {
class Button;
class ImageView;
class Label;
class NavigationBar;
class Timer;
}

class BRVMagicCodeScanner;
class BRVPindleWristSelectionView;
class BRVScannerActivityView;
class BRVUnpairingViewController;

// Posted by passkey pairing when it starts connecting to the chosen watch.
inline constexpr const char* kBRVDeviceAlternatePathBeganConnectingNotification
    = "BRVDeviceAlternatePathBeganConnectingNotification";

// Whether a text is a magic code string: exactly six fields joined by the pairing framework's divider.
bool BRVIsValidMagicCode(const std::string& text);
// The fields of a magic code string, split at every divider.
std::vector<std::string> BRVMagicCodeFields(const std::string& text);

// The first page of the setup flow: points the camera at the code on the watch's screen, checks and parses the
// magic code string, compares the watch's pairing version with the phone's, pairs out of band through the registry
// and, once the watch asks for its Bluetooth pairing, lays the wrist selection view over the camera. It keeps two
// timers on the main run loop: 300 s of scanning without a detection ends the flow, 60 s from a parsed code without
// the watch's pairing request aborts the pairing. Main thread, except receivedData and the decode event, which
// arrive on the capture queue and only hop to the main queue.
//
// Its sources: BRVPindleCaptureViewController.cpp (building, life cycle, ending paths), ...Scanning.cpp (the
// camera, the code and the registry's pairing events), ...PairingPaths.cpp (passkey and manual pairing, the wrist
// selection view's choices).
class BRVPindleCaptureViewController : public vyra::ViewController,
                                       public BRVGandleController,
                                       public BRVSetupCapturePage,
                                       public BRVMagicCodeScannerDelegate,
                                       public BRVPindleWristSelectionViewDelegate,
                                       public BRVManualSecurePairingDelegate,
                                       public BRVInternalManualPairingDelegate {
public:
    static constexpr double kScannerTimeout = 300.0;
    static constexpr double kDiscoveryTimeout = 60.0;
    static constexpr const char* kScanningPhaseActivity = "BRVPindleCaptureViewControllerScanningPhase";
    static constexpr const char* kSecurePairingFlowClass = "BRVSecurePairingFlowViewController";
    static constexpr const char* kInternalManualPairingClass = "BRVInternalManualPairingViewController";
    static constexpr const char* kCrownPageClass = "BRVCrownOrientationChoiceViewController";
    static constexpr const char* kRestorePageClass = "BRVRestoreSelectionViewController";
    // Aggregate success types and timing.
    static constexpr int64_t kCameraScanningStartedSuccess = 0;
    static constexpr int64_t kPasskeyModeOpenedSuccess = 1;
    static constexpr int64_t kScanningPhaseTiming = 0;
    static constexpr int64_t kPresentationStyle = 17;

    // The host defaults to the running application object.
    static std::shared_ptr<BRVPindleCaptureViewController> create(std::shared_ptr<BRVSetupFlowHost> host = nullptr);
    explicit BRVPindleCaptureViewController(std::shared_ptr<BRVSetupFlowHost> host);
    ~BRVPindleCaptureViewController() override;
    std::string className() const override { return "BRVPindleCaptureViewController"; }

    // Page contract.
    std::shared_ptr<BRVGandleControllerDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<BRVGandleControllerDelegate> delegate) override { m_delegate = std::move(delegate); }
    void reset() override;
    void invalidateTimers() override;
    bool hasStartedPairing() const override { return true; }
    vyra::PairedWatchDevicePtr pairingDevice() const;

    // View life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void setupScanningEngine();
    // Scanner (capture queue).
    void receivedData(const std::optional<std::string>& text) override;
    void deviceDidDecode(const vyra::Notification& notification);
    void processScannedCode();
    void pair();

    // Registry events.
    void veskRegistryStatusChanged(const vyra::Notification& notification);
    void pairingRequestAttempted(const vyra::Notification& notification);
    void didBeginToPair(const vyra::Notification& notification);
    void enteredCompatibilityState(const vyra::Notification& notification);

    // The other pairing paths.
    void presentSecurePairingMode();
    void presentNoCameraMode();
    void _presentInternalManualMode(const vyra::Notification& notification);
    void alternatePathBeganConnecting(const vyra::Notification& notification);
    void completedSecurePairing() override;
    void cancelledSecurePairing() override;
    void doneManualPairing() override;
    void cancelledManualPairing() override;
    void setManualPairingScannedCode(const std::string& code) override;
    void processScannedCodeForManualPairing() override;

    // Wrist selection view.
    void donePickedLeftArm(bool left) override;
    void selectedRestoreChoice() override;
    void returnToRestoreChoice() override;
    void proceedToRestore() override;
    void selectedUpdateChoice() override;

    // Ending paths.
    void back();
    void dismissSetupFlow();
    void abortPairingForEvent(uint64_t event);
    void timedoutInDiscoveryPhase();
    void _scannerSatTooLong();
    void presentUnpairingViewControllerAnimated(bool animated);

    // Internal steps.
    void _popToCaptureView();
    void dismissCaptureViews();
    void showBackToPairingButton();
    void setupWristSelectionView();
    void _fireLockOnAnimation();
    void _extendScannerTimeout();
    void _cancelScannerTimeout();
    void _cancelDiscoveryExpiryTimer();

    // State.
    bool scanningForQRCode() const { return m_scanningForQRCode; }
    bool noCameraMode() const { return m_noCameraMode; }
    const std::shared_ptr<BRVMagicCodeScanner>& magicCodeScanner() const { return m_magicCodeScanner; }
    const std::shared_ptr<vyra::ImageView>& overlayiew() const { return m_overlayiew; }
    const std::shared_ptr<vyra::Timer>& discoveryExpiryTimer() const { return m_discoveryExpiryTimer; }
    const std::shared_ptr<vyra::Timer>& scannerExpiryTimer() const { return m_scannerExpiryTimer; }
    const std::optional<std::string>& scannedCode() const { return m_scannedCode; }
    const std::string& versionString() const { return m_versionString; }
    const std::string& pairingVersionString() const { return m_pairingVersionString; }
    const std::optional<std::string>& deviceSetupName() const { return m_deviceSetupName; }
    const std::string& oobIdentifier() const { return m_oobIdentifier; }
    const std::shared_ptr<vyra::Label>& instruction() const { return m_instruction; }
    const std::shared_ptr<vyra::Label>& instructionDetail() const { return m_instructionDetail; }
    const std::shared_ptr<vyra::Button>& havingTroubleButton() const { return m_havingTroubleButton; }
    const std::shared_ptr<BRVScannerActivityView>& activityView() const { return m_activityView; }
    const std::shared_ptr<vyra::ViewController>& manualPairingController() const { return m_manualPairingController; }
    const std::shared_ptr<vyra::ViewController>& internalPairingController() const
    {
        return m_internalPairingController;
    }
    const std::shared_ptr<BRVUnpairingViewController>& unpairingVC() const { return m_unpairingVC; }
    const std::shared_ptr<BRVPindleWristSelectionView>& wristSelectionView() const { return m_wristSelectionView; }
    const vyra::PairedWatchDevicePtr& scannedDevice() const { return m_scannedDevice; }
    const std::shared_ptr<vyra::NavigationBar>& transparentNavigationBar() const { return m_transparentNavigationBar; }

private:
    void build();
    std::weak_ptr<BRVPindleCaptureViewController> weakSelf();
    void observeRegistry(const char* name, void (BRVPindleCaptureViewController::*handler)(const vyra::Notification&));
    void stopObservingRegistry(const char* name);
    void stopObservingEverything();
    void processScannedCodeOnMain();
    void fireLockOnOnMain();
    void presentPhoneTooOldAlert();
    void presentSecurePairingFlow(bool overCamera);
    void setScannerScanning(bool scanning);

    std::shared_ptr<BRVSetupFlowHost> m_host;
    bool m_scanningForQRCode { false };
    bool m_noCameraMode { false };
    // Set once a watch newer than the phone was read: the flow is over, and the code still in front of the camera
    // must not reset it again while the alert is up.
    bool m_refusedAsTooOld { false };
    std::weak_ptr<BRVGandleControllerDelegate> m_delegate;
    std::shared_ptr<BRVMagicCodeScanner> m_magicCodeScanner;
    std::shared_ptr<vyra::ImageView> m_overlayiew;
    std::shared_ptr<vyra::Timer> m_discoveryExpiryTimer;
    std::shared_ptr<vyra::Timer> m_scannerExpiryTimer;
    // Owned by the main queue: the scanner's text hops there before it is stored.
    std::optional<std::string> m_scannedCode;
    std::string m_versionString;
    std::string m_pairingVersionString;
    std::optional<std::string> m_deviceSetupName;
    std::string m_oobIdentifier;
    std::shared_ptr<vyra::Label> m_instruction;
    std::shared_ptr<vyra::Label> m_instructionDetail;
    std::shared_ptr<vyra::Button> m_havingTroubleButton;
    std::shared_ptr<BRVScannerActivityView> m_activityView;
    std::shared_ptr<vyra::ViewController> m_manualPairingController;
    std::shared_ptr<vyra::ViewController> m_internalPairingController;
    std::shared_ptr<BRVUnpairingViewController> m_unpairingVC;
    std::shared_ptr<BRVPindleWristSelectionView> m_wristSelectionView;
    vyra::PairedWatchDevicePtr m_scannedDevice;
    std::shared_ptr<vyra::NavigationBar> m_transparentNavigationBar;
    std::vector<vyra::EventCenter::TokenPtr> m_pageObservations;
    std::vector<std::pair<std::string, vyra::EventCenter::TokenPtr>> m_registryObservations;
};
