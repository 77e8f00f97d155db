/*
 * Runs the pairing routes that leave the camera page, and the wrist, restore and update choices
 * that follow a scan. The secure and internal flows are created by class name, take this
 * controller as their delegate and stay in a member so that later callbacks can dismiss them.
 * Cancelling a flow shown over the camera resumes scanning once the dismissal ends, while
 * cancelling in no-camera mode leaves setup. The wrist selection view is built transparent here
 * and revealed later by the lock-on animation.
 */
#include "companion/setup/pairing/capture/BRVPindleCaptureViewController.h"

#include "companion/setup/flow/BRVSetupTracePoint.h"
#include "companion/setup/pages/wrist/BRVPindleWristSelectionView.h"
#include "companion/setup/pairing/capture/BRVScannerActivityView.h"
#include "companion/setup/pairing/scanner/BRVMagicCodeScanner.h"
#include "platform/runtime/PairingLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/watch/AggregateReporter.h"
#include "platform/watch/PairedWatchRegistry.h"

using namespace vyra;

// MARK: - Other pairing paths

void BRVPindleCaptureViewController::presentSecurePairingMode()
{
    BRVSetupTraceEmit(BRVSetupTracePasskeyPairingPresented);
    // The scan timeout has to stop before the flow is shown, or it could fire while the passkey
    // flow covers this page.
    _cancelScannerTimeout();
    AggregateReporter::shared().incrementSuccessType(kPasskeyModeOpenedSuccess);
    setScannerScanning(false);
    m_scanningForQRCode = false;
    presentSecurePairingFlow(true);
}

void BRVPindleCaptureViewController::presentNoCameraMode()
{
    // Set before the flow appears, because cancelledSecurePairing reads it to choose between
    // leaving setup and returning to the scanner.
    m_noCameraMode = true;
    _cancelScannerTimeout();
    presentSecurePairingFlow(false);
}

void BRVPindleCaptureViewController::presentSecurePairingFlow(bool overCamera)
{
    auto flow = ClassRegistry::shared().createAs<ViewController>(kSecurePairingFlowClass);
    auto pairing = std::dynamic_pointer_cast<BRVSecurePairingFlow>(flow);
    // flow is null if the class could not be created, pairing is null if it does not implement
    // BRVSecurePairingFlow. Either way nothing is presented, stored or observed.
    if (!flow || !pairing) {
        PAIRING_LOG_ERROR("########### No passkey pairing class (%s)", kSecurePairingFlowClass);
        return;
    }
    pairing->setOverCameraStyle(overCamera);
    pairing->setPairingDelegate(std::static_pointer_cast<BRVManualSecurePairingDelegate>(
        std::static_pointer_cast<BRVPindleCaptureViewController>(shared_from_this())));
    // Kept as the plain view controller, which is what the completion, cancel and compatibility
    // callbacks dismiss.
    m_manualPairingController = flow;
    // enteredCompatibilityState closes the flow when the watch reaches the paired state, so the
    // observer is added before the flow is presented.
    observeRegistry(PairedWatchRegistry::kDeviceDidEnterCompatibilityStateNotification,
        &BRVPindleCaptureViewController::enteredCompatibilityState);
    presentViewController(flow, true);
}

void BRVPindleCaptureViewController::_presentInternalManualMode(const Notification&)
{
    _cancelScannerTimeout();
    auto page = ClassRegistry::shared().createAs<ViewController>(kInternalManualPairingClass);
    auto manual = std::dynamic_pointer_cast<BRVInternalManualPairingFlow>(page);
    if (!page || !manual) {
        PAIRING_LOG_ERROR("########### No internal manual pairing class (%s)", kInternalManualPairingClass);
        return;
    }
    manual->setPairingDelegate(std::static_pointer_cast<BRVInternalManualPairingDelegate>(
        std::static_pointer_cast<BRVPindleCaptureViewController>(shared_from_this())));
    // enteredCompatibilityState and cancelledManualPairing find the page to dismiss through this
    // member.
    m_internalPairingController = page;
    presentViewController(page, true);
}

void BRVPindleCaptureViewController::alternatePathBeganConnecting(const Notification&)
{
    // The views are only hidden and the scanner stays in its member, unlike in
    // dismissCaptureViews, which removes and releases it.
    if (m_magicCodeScanner) {
        m_magicCodeScanner->stopRunning();
        m_magicCodeScanner->setHidden(true);
    }
    for (auto view : std::initializer_list<std::shared_ptr<View>> {
             m_instruction, m_instructionDetail, m_overlayiew, m_havingTroubleButton }) {
        if (view)
            view->setHidden(true);
    }
}

void BRVPindleCaptureViewController::completedSecurePairing()
{
    // The scanner stays off after success, so the dismissal below has no handler that would turn
    // it on again, unlike the one for a cancel.
    setScannerScanning(false);
    if (m_manualPairingController)
        m_manualPairingController->dismissViewController(true);
    m_manualPairingController.reset();
}

void BRVPindleCaptureViewController::cancelledSecurePairing()
{
    stopObservingRegistry(PairedWatchRegistry::kDeviceDidEnterCompatibilityStateNotification);
    // Without a camera there is no scanner to go back to, so cancelling ends the setup flow and
    // skips the steps below that resume scanning.
    if (m_noCameraMode) {
        if (m_host)
            m_host->dismissSetupFlowCompleteAnimated(false, true);
        return;
    }
    _extendScannerTimeout();
    BRVSetupTraceEmit(BRVSetupTracePasskeyPairingCancelled);
    auto controller = m_manualPairingController;
    auto pairing = std::dynamic_pointer_cast<BRVSecurePairingFlow>(controller);
    // Read from the flow while it is still held. A missing flow or one not shown over the camera
    // gives false.
    m_scanningForQRCode = pairing && pairing->isOverCamera();
    m_manualPairingController.reset();
    auto weak = weakSelf();
    if (!controller)
        return;
    // Scanning resumes only in the completion, so that no code is picked up while the flow still
    // covers the page.
    controller->dismissViewController(true, [weak] {
        if (auto self = weak.lock())
            self->setScannerScanning(true);
    });
}

void BRVPindleCaptureViewController::doneManualPairing()
{
    setScannerScanning(false);
    PAIRING_LOG_WARNING("########### doneManualPairing");
}

void BRVPindleCaptureViewController::cancelledManualPairing()
{
    // The local copy keeps the page alive for the dismissal after the member is cleared. A
    // repeated cancel then finds null and returns.
    auto controller = m_internalPairingController;
    m_internalPairingController.reset();
    if (!controller)
        return;
    auto weak = weakSelf();
    controller->dismissViewController(true, [weak] {
        if (auto self = weak.lock())
            self->setScannerScanning(true);
    });
}

void BRVPindleCaptureViewController::setManualPairingScannedCode(const std::string& code)
{
    // Only stores the text, unchecked. processScannedCodeForManualPairing must follow to parse it,
    // and the field count is verified there.
    m_scannedCode = code;
}

void BRVPindleCaptureViewController::processScannedCodeForManualPairing()
{
    _cancelScannerTimeout();
    processScannedCode();
}

// MARK: - Wrist selection view

void BRVPindleCaptureViewController::setupWristSelectionView()
{
    // A second code or a lock-on may ask for the view again, so the old one is taken out first to
    // avoid stacking two.
    if (m_wristSelectionView)
        m_wristSelectionView->removeFromSuperview();
    m_wristSelectionView = BRVPindleWristSelectionView::create(view()->frame(), m_host);
    m_wristSelectionView->setDelegate(std::static_pointer_cast<BRVPindleWristSelectionViewDelegate>(
        std::static_pointer_cast<BRVPindleCaptureViewController>(shared_from_this())));
    // Transparent until fireLockOnOnMain animates the alpha to 1, which lets the view be prepared
    // while the scanner is still visible.
    m_wristSelectionView->setAlpha(0);
    view()->addSubview(m_wristSelectionView);
}

void BRVPindleCaptureViewController::showBackToPairingButton()
{
    // The button's action holds the controller weakly, since the navigation item belongs to the
    // controller and a strong capture would form a cycle.
    auto weak = weakSelf();
    navigationItem()->setLeftBarButtonItem(
        BRVPindleWristSelectionView::_fakeBackButtonItemForDelegateWithAction(shared_from_this(),
            [weak] {
                if (auto self = weak.lock())
                    self->back();
            }),
        true);
}

void BRVPindleCaptureViewController::donePickedLeftArm(bool left)
{
    if (m_magicCodeScanner)
        m_magicCodeScanner->stopRunning();
    if (m_activityView)
        m_activityView->removeFromSuperview();
    auto driver = delegate();
    if (!driver)
        return;
    auto self = std::static_pointer_cast<BRVGandleController>(
        std::static_pointer_cast<BRVPindleCaptureViewController>(shared_from_this()));
    // Left finishes with the driver's default next page, while right names kCrownPageClass as the
    // page to show next.
    if (left)
        driver->gandleControllerDone(self);
    else
        driver->gandleControllerDoneNextControllerClass(self, kCrownPageClass);
}

void BRVPindleCaptureViewController::selectedRestoreChoice()
{
    // Replaces the action set by showBackToPairingButton: back now returns to the earlier choice
    // instead of leaving for pairing.
    auto weak = weakSelf();
    navigationItem()->setLeftBarButtonItem(
        BRVPindleWristSelectionView::_fakeBackButtonItemForDelegateWithAction(shared_from_this(),
            [weak] {
                if (auto self = weak.lock())
                    self->returnToRestoreChoice();
            }),
        true);
}

void BRVPindleCaptureViewController::returnToRestoreChoice()
{
    showBackToPairingButton();
    if (!m_wristSelectionView)
        return;
    // Wrist mode goes back to RestoreOrNew, and whatever other mode is showing, Update included,
    // goes to Wrist.
    m_wristSelectionView->setMode(m_wristSelectionView->mode() == BRVWristSelectionModeWrist
            ? BRVWristSelectionModeRestoreOrNew
            : BRVWristSelectionModeWrist);
}

void BRVPindleCaptureViewController::proceedToRestore()
{
    // The camera is released before the driver moves on, and this happens even when there is no
    // driver.
    dismissCaptureViews();
    if (auto driver = delegate())
        driver->gandleControllerDoneNextControllerClass(
            std::static_pointer_cast<BRVGandleController>(
                std::static_pointer_cast<BRVPindleCaptureViewController>(shared_from_this())),
            kRestorePageClass);
}

void BRVPindleCaptureViewController::selectedUpdateChoice()
{
    auto driver = delegate();
    if (!driver)
        return;
    auto weak = weakSelf();
    // The capture views go only after the update controller has been displayed, and RestoreOrNew
    // is then ready underneath for the user's return.
    driver->displayUpdateControllerAnimatedCompletion(true, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->dismissCaptureViews();
        if (self->m_wristSelectionView)
            self->m_wristSelectionView->setMode(BRVWristSelectionModeRestoreOrNew);
    });
}

void BRVPindleCaptureViewController::dismissCaptureViews()
{
    if (m_overlayiew)
        m_overlayiew->removeFromSuperview();
    if (m_magicCodeScanner) {
        m_magicCodeScanner->stopRunning();
        m_magicCodeScanner->removeFromSuperview();
    }
    // With the member empty, later setScannerScanning calls do nothing until setupScanningEngine
    // creates a new scanner.
    m_magicCodeScanner.reset();
}
