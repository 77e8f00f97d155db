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

// After a camera runtime error (it may arrive on any queue): on the main queue the view fades out over 0.25 s, then
// `teardown` runs, unless the view is gone by then.
void BRVFadeOutAfterCameraRuntimeError(std::weak_ptr<vyra::View> view, std::function<void()> teardown);
// The end of it: the session stops and is dropped, the preview leaves the view, and the runtime-error event of the
// setup flow (kBRVCameraHitRuntimeErrorNotification) is posted.
void BRVDropCameraAfterRuntimeError(vyra::CaptureSessionPtr& session, vyra::Layer* previewLayer);
