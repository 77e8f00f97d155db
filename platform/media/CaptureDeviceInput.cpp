/*
 * Makes a session input from a camera, or returns an error when the camera is null or was told to
 * fail its input.
 */
#include "platform/media/CaptureDeviceInput.h"

namespace vyra {

Result<std::shared_ptr<CaptureDeviceInput>> CaptureDeviceInput::deviceInputWithDevice(const CaptureDevicePtr& device)
{
    if (!device)
        return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "no camera");
    if (device->inputFailsForTesting())
        return Error::withDescription(kPlatformErrorDomain, kErrorNotAllowed, "the camera cannot be opened");
    return std::make_shared<CaptureDeviceInput>(device);
}

}
