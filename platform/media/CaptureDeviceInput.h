#pragma once

#include "platform/foundation/Result.h"
#include "platform/media/CaptureDevice.h"

#include <memory>

namespace vyra {

// A camera as the input of a capture session.
class CaptureDeviceInput : public Object {
public:
    // An error when the camera cannot be opened.
    static Result<std::shared_ptr<CaptureDeviceInput>> deviceInputWithDevice(const CaptureDevicePtr& device);
    explicit CaptureDeviceInput(CaptureDevicePtr device)
        : m_device(std::move(device))
    {
    }
    std::string className() const override { return "CaptureDeviceInput"; }

    const CaptureDevicePtr& device() const { return m_device; }

private:
    CaptureDevicePtr m_device;
};

using CaptureDeviceInputPtr = std::shared_ptr<CaptureDeviceInput>;

}
