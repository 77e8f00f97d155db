#pragma once

#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureDeviceInput.h"
#include "platform/media/CaptureSession.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>

// What the two camera views of the setup flow (the pairing-code scanner and the barcode view) do alike with the
// camera: find the back camera and open it, and set it up for a code held close.

// The input of `device` (the default video camera when none is given, and `device` is set to it); none when there
// is no camera, only a front one, or it cannot be opened, each logged with its own line.
vyra::CaptureDeviceInputPtr BRVOpenBackCamera(vyra::CaptureDevicePtr& device);

// Continuous autofocus at `focusPoint` restricted to near objects, continuous white balance, continuous exposure at
// `exposurePoint`: each where the camera supports it, all in one configuration lock.
void BRVApplyScanningCameraSettings(vyra::CaptureDevice& device, vyra::Point focusPoint, vyra::Point exposurePoint);

// The pairing log's line function at the level a view logs its runtime errors at.
using BRVCameraErrorLog = void (*)(const char* function, int line, const char* format, ...);

// A camera runtime error (it may arrive on any queue): logged with the event's details as `function`'s line
// through `log`; then on the main queue the view fades out over 0.25 s and `teardown` runs with it, unless the
// view is gone by then.
void BRVHandleCameraRuntimeError(vyra::View& view, const vyra::Notification& notification, BRVCameraErrorLog log,
    const char* function, int line, std::function<void(vyra::View&)> teardown);
// The end of it: the session stops and is dropped, the preview leaves the view, and the runtime-error event of the
// setup flow (kBRVCameraHitRuntimeErrorNotification) is posted.
void BRVDropCameraAfterRuntimeError(vyra::CaptureSessionPtr& session, vyra::Layer* previewLayer);
