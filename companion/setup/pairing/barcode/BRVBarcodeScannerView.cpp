/*
 * Runs a camera session that looks for Aztec and QR codes and shows its picture as the view's
 * bottom layer. setupCameraSession must succeed before startRunning can start the camera;
 * m_canUseCamera records that and is cleared again by a runtime error. Codes go from the metadata
 * output directly to the delegate on a serial queue, without passing through the view, while the
 * running state is reported by the view itself after a start or stop.
 */
#include "companion/setup/pairing/barcode/BRVBarcodeScannerView.h"

#include "companion/setup/pairing/scanner/BRVMagicCodeScanner.h"
#include "companion/setup/pairing/scanner/BRVScanningCamera.h"
#include "platform/runtime/PairingLog.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"

using namespace vyra;

std::shared_ptr<BRVBarcodeScannerView> BRVBarcodeScannerView::create(
    std::weak_ptr<BRVBarcodeScannerViewDelegate> delegate)
{
    return std::make_shared<BRVBarcodeScannerView>(std::move(delegate));
}

BRVBarcodeScannerView::BRVBarcodeScannerView(std::weak_ptr<BRVBarcodeScannerViewDelegate> delegate)
    : View(Rect {})
    , m_delegate(std::move(delegate))
{
}

BRVBarcodeScannerView::~BRVBarcodeScannerView()
{
    // The session is shared, and a holder from captureSession() may outlive the view, so it is
    // stopped explicitly instead of just being released. The delegate gets no report from here.
    if (m_runtimeErrorToken)
        m_runtimeErrorToken->remove();
    if (m_session)
        m_session->stopRunning();
}

std::weak_ptr<BRVBarcodeScannerView> BRVBarcodeScannerView::weakSelf()
{
    // shared_from_this needs a shared_ptr owner, so this must not be called from the constructor.
    return std::static_pointer_cast<BRVBarcodeScannerView>(shared_from_this());
}

void BRVBarcodeScannerView::setupCameraSession()
{
    if (!m_session)
        m_session = CaptureSession::create();
    // Groups the changes below into one configuration. Each way out of this method has to commit
    // it, including the two early returns.
    m_session->beginConfiguration();
    auto input = BRVOpenBackCamera(m_device);
    if (!input) {
        m_session->commitConfiguration();
        return;
    }
    m_session->addInput(input);
    // Asked once the camera is in: a session without one takes every preset.
    if (!m_session->canSetSessionPreset(CaptureSession::kPreset1920x1080)) {
        PAIRING_LOG_ERROR("failed to set session preset");
        m_session->commitConfiguration();
        return;
    }
    m_session->setSessionPreset(CaptureSession::kPreset1920x1080);
    m_metadataQueue = TaskQueues::createSerial(kMetadataQueueLabel);
    m_output = CaptureMetadataOutput::create();
    m_session->addOutput(m_output->videoDataOutput());
    m_output->setMetadataObjectTypes(
        { CaptureMetadataOutput::kMetadataObjectTypeAztecCode, CaptureMetadataOutput::kMetadataObjectTypeQRCode });
    // The output takes the view's own delegate, so its code callbacks run on m_metadataQueue and
    // not on the main thread.
    m_output->setMetadataObjectsDelegateQueue(m_delegate, m_metadataQueue);

    m_previewLayer = CaptureVideoPreviewLayer::layerWithSession(m_session);
    // Index 0 keeps the camera picture beneath the view's other sublayers.
    layer()->insertSublayer(m_previewLayer, 0);
    m_previewLayer->setFrame({ 0, 0, layer()->bounds().width(), layer()->bounds().height() });
    m_session->commitConfiguration();
    // Reached only when the camera, the preset, the output and the preview are all in place; a
    // failed first set-up leaves the flag false and startRunning then starts nothing.
    m_canUseCamera = true;
}

void BRVBarcodeScannerView::startRunning()
{
    auto weak = weakSelf();
    // A repeated start replaces the earlier observer, so one runtime error isn't handled twice.
    if (m_runtimeErrorToken)
        m_runtimeErrorToken->remove();
    m_runtimeErrorToken = EventCenter::defaultCenter().observe(
        CaptureSession::kRuntimeErrorNotification,
        [weak](const Notification& notification) {
            if (auto self = weak.lock())
                self->handleRuntimeError(notification);
        },
        m_session.get());
    if (!m_canUseCamera)
        return;
    // The camera settings are applied with implicit layer actions off, so the preview doesn't
    // animate in response to them.
    Transaction::begin();
    Transaction::setDisableActions(true);
    BRVApplyScanningCameraSettings(*m_device, { 0.5, 0.5 }, { 0.5, 0.5 });
    Transaction::commit();
    m_session->startRunning();
    reportRunning();
}

void BRVBarcodeScannerView::stopRunning()
{
    if (m_canUseCamera) {
        m_session->stopRunning();
        reportRunning();
    }
    // Kept outside the camera check because startRunning registers the observer even when the
    // camera can't be used.
    if (m_runtimeErrorToken) {
        m_runtimeErrorToken->remove();
        m_runtimeErrorToken.reset();
    }
}

void BRVBarcodeScannerView::reportRunning()
{
    // Passes on what the session says, not what was asked for, so a start that didn't take is
    // reported as false.
    if (auto delegate = this->delegate())
        delegate->captureSessionIsRunning(*this, isRunning());
}

void BRVBarcodeScannerView::autoFocusAtPoint(Point point)
{
    if (!m_device || !m_previewLayer || !m_device->isFocusPointOfInterestSupported()
        || !m_device->isFocusModeSupported(CaptureDevice::FocusMode::AutoFocus))
        return;
    // The point comes in the preview layer's coordinates and has to be converted to the camera's
    // before it is set.
    Point interest = m_previewLayer->captureDevicePointOfInterestForPoint(point);
    // The device may be changed only while locked. If the lock fails, the focus stays as it was
    // and there is nothing to unlock.
    if (auto locked = m_device->lockForConfiguration(); !locked.ok()) {
        PAIRING_LOG_ERROR("failed to focus at point");
        return;
    }
    m_device->setFocusPointOfInterest(interest);
    m_device->setFocusMode(CaptureDevice::FocusMode::AutoFocus);
    m_device->unlockForConfiguration();
}

void BRVBarcodeScannerView::autoExposeAtPoint(Point point)
{
    if (!m_device || !m_previewLayer || !m_device->isFocusPointOfInterestSupported()
        || !m_device->isExposureModeSupported(CaptureDevice::ExposureMode::ContinuousAutoExposure))
        return;
    Point interest = m_previewLayer->captureDevicePointOfInterestForPoint(point);
    if (auto locked = m_device->lockForConfiguration(); !locked.ok()) {
        PAIRING_LOG_ERROR("failed to expose at point");
        return;
    }
    m_device->setExposurePointOfInterest(interest);
    m_device->setExposureMode(CaptureDevice::ExposureMode::ContinuousAutoExposure);
    m_device->unlockForConfiguration();
}

void BRVBarcodeScannerView::handleRuntimeError(const Notification& notification)
{
    // The cast in the callback relies on the helper handing back the same view that it is given
    // here.
    BRVHandleCameraRuntimeError(*this, notification, PairingLog::error, __func__, __LINE__,
        [](View& view) { static_cast<BRVBarcodeScannerView&>(view).finishRuntimeErrorTeardown(); });
}

void BRVBarcodeScannerView::finishRuntimeErrorTeardown()
{
    // Gone for good: set-up has to run again before the camera can.
    m_canUseCamera = false;
    BRVDropCameraAfterRuntimeError(m_session, m_previewLayer.get());
}

void BRVBarcodeScannerView::layoutSubviews()
{
    View::layoutSubviews();
    // The preview's frame is set by hand, so it must follow each layout. The view is created with
    // an empty frame, and set-up may have run before it got its real size.
    if (m_previewLayer)
        m_previewLayer->setFrame({ 0, 0, layer()->bounds().width(), layer()->bounds().height() });
}
