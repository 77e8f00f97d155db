/*
 * Camera steps shared by views that scan codes: opening a camera that does not face front, tuning
 * it for close range, and taking it down after a runtime error. Opening and tuning act at once on
 * the caller's thread. Error handling logs first, then fades the view on the main queue and runs
 * the caller's teardown, which can finish with BRVDropCameraAfterRuntimeError.
 */
#include "companion/setup/pairing/scanner/BRVScanningCamera.h"

#include "companion/setup/pairing/scanner/BRVMagicCodeScanner.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"

using namespace vyra;

CaptureDeviceInputPtr BRVOpenBackCamera(CaptureDevicePtr& device)
{
    // A device the caller has already set is kept. The default is written back through the
    // reference, so the caller has it even when a later step fails.
    if (!device)
        device = CaptureDevice::defaultDeviceWithMediaType(CaptureDevice::kMediaTypeVideo);
    if (!device) {
        PAIRING_LOG_WARNING("failed to get camera");
        return nullptr;
    }
    if (device->position() == CaptureDevice::Position::Front) {
        PAIRING_LOG_WARNING("could only get front camera");
        return nullptr;
    }
    auto input = CaptureDeviceInput::deviceInputWithDevice(device);
    if (!input) {
        PAIRING_LOG_WARNING("failed to get input device");
        return nullptr;
    }
    return *input;
}

void BRVApplyScanningCameraSettings(CaptureDevice& device, Point focusPoint, Point exposurePoint)
{
    // Settings may only change under this lock; without it the camera keeps its current ones and
    // nothing is logged.
    if (!device.lockForConfiguration().ok())
        return;
    if (device.isFocusModeSupported(CaptureDevice::FocusMode::ContinuousAutoFocus)) {
        device.setFocusMode(CaptureDevice::FocusMode::ContinuousAutoFocus);
        device.setFocusPointOfInterest(focusPoint);
    }
    if (device.isAutoFocusRangeRestrictionSupported())
        device.setAutoFocusRangeRestriction(CaptureDevice::AutoFocusRangeRestriction::Near);
    if (device.isWhiteBalanceModeSupported(CaptureDevice::WhiteBalanceMode::ContinuousAutoWhiteBalance))
        device.setWhiteBalanceMode(CaptureDevice::WhiteBalanceMode::ContinuousAutoWhiteBalance);
    if (device.isExposureModeSupported(CaptureDevice::ExposureMode::ContinuousAutoExposure)) {
        device.setExposureMode(CaptureDevice::ExposureMode::ContinuousAutoExposure);
        device.setExposurePointOfInterest(exposurePoint);
    }
    device.unlockForConfiguration();
}

void BRVHandleCameraRuntimeError(View& view, const Notification& notification, BRVCameraErrorLog log,
    const char* function, int line, std::function<void(View&)> teardown)
{
    log(function, line, "########### Capture failed because of runtime error (%s)",
        Value(notification.userInfo).description().c_str());
    // The view must be owned by a shared pointer. Holding it weakly lets it go away before or
    // during the fade, and then the teardown is skipped.
    std::weak_ptr<View> weak = std::static_pointer_cast<View>(view.shared_from_this());
    TaskQueues::main()->async([weak, teardown = std::move(teardown)] {
        if (!weak.lock())
            return;
        View::animate(
            0.25,
            [weak] {
                if (auto shown = weak.lock())
                    shown->setAlpha(0);
            },
            [weak, teardown](bool) {
                if (auto shown = weak.lock())
                    teardown(*shown);
            });
    });
}

void BRVDropCameraAfterRuntimeError(CaptureSessionPtr& session, Layer* previewLayer)
{
    if (session)
        session->stopRunning();
    // Clears the caller's own session pointer. The event is posted last, so observers find the
    // camera already gone.
    session.reset();
    if (previewLayer)
        previewLayer->removeFromSuperlayer();
    EventCenter::defaultCenter().post(kBRVCameraHitRuntimeErrorNotification);
}
