#pragma once

// The platform's camera service: a capture session joins a camera (CaptureDevice through a CaptureDeviceInput) to a
// video data output that hands "420f" pixel buffers to a delegate on a queue; a preview layer shows what it films;
// pixel buffers can be scaled into one another by a transfer session. What the camera films is a frame source: the
// simulated watch's screen through the camera model, or a recorded frame file.
//
//     auto session = CaptureSession::create();
//     auto output = CaptureVideoDataOutput::create();
//     output->setSampleBufferDelegateQueue(delegate, TaskQueues::createSerial("camera"));
//     session->beginConfiguration();
//     session->addOutput(output);
//     session->addInput(*CaptureDeviceInput::deviceInputWithDevice(
//         CaptureDevice::defaultDeviceWithMediaType(CaptureDevice::kMediaTypeVideo)));
//     session->setSessionPreset(CaptureSession::kPreset1920x1080);
//     session->commitConfiguration();
//     session->startRunning();
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureDeviceInput.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/CaptureVideoDataOutput.h"
#include "platform/media/CaptureVideoPreviewLayer.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/PixelTransferSession.h"
