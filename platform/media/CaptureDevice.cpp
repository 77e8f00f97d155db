/*
 * Holds one camera's settings behind its mutex and chooses the process's default video device. A
 * settings change takes three steps: lockForConfiguration raises a flag, a setter checks that flag
 * and the capabilities before it stores and counts the change, and unlockForConfiguration lowers
 * the flag. The frame source and the requested frame size need no such lock. The default device
 * comes from two statics under a mutex of their own: an installed device, which wins even when it
 * is null, and a built-in camera made on first request.
 */
#include "platform/media/CaptureDevice.h"

#include "platform/media/SimulatedWatchFrameSource.h"

#include <cstdio>
#include <optional>

namespace vyra {

namespace {

// A function-local static is built on first use, so the default device can be asked for even while
// other files' statics are still being set up.
std::mutex& defaultMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Empty: the built-in camera; holding null: no camera.
std::optional<CaptureDevicePtr>& installedDevice()
{
    static std::optional<CaptureDevicePtr> device;
    return device;
}

// Kept so that repeated requests give the same camera. Callers hold defaultMutex for as long as
// they use the reference.
CaptureDevicePtr& builtInCamera()
{
    static CaptureDevicePtr camera;
    return camera;
}

// Takes the bytes from the highest down: 0x34323066 shifted by 24, 16, 8 and 0 gives 0x34, 0x32,
// 0x30 and 0x66, the text "420f".
std::string fourCharacterCode(uint32_t code)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[static_cast<size_t>(i)] = static_cast<char>((code >> (24 - 8 * i)) & 0xff);
    return text;
}

}

std::string CaptureDeviceFormat::description() const
{
    char text[96];
    // The code goes through c_str(), so a zero byte ends it early: a pixelFormat of 0 prints as
    // ''. Text too long for the array is cut short, not written past its end.
    std::snprintf(text, sizeof text, "<CaptureDeviceFormat: '%s' %dx%d, %.0f fps>",
        fourCharacterCode(pixelFormat).c_str(), width, height, maxFrameRate);
    return text;
}

std::shared_ptr<CaptureDevice> CaptureDevice::create(Position position, CameraFrameSourcePtr source)
{
    return create(position, std::move(source), Capabilities {});
}

std::shared_ptr<CaptureDevice> CaptureDevice::create(
    Position position, CameraFrameSourcePtr source, Capabilities capabilities)
{
    return std::make_shared<CaptureDevice>(position, std::move(source), std::move(capabilities));
}

// Members are initialised in the header's order, so m_capabilities is ready before the sizes. They
// read the member because the parameter has been moved from by then.
CaptureDevice::CaptureDevice(Position position, CameraFrameSourcePtr source, Capabilities capabilities)
    : m_position(position)
    , m_capabilities(std::move(capabilities))
    , m_source(std::move(source))
    , m_width(m_capabilities.maxWidth)
    , m_height(m_capabilities.maxHeight)
{
}

std::shared_ptr<CaptureDevice> CaptureDevice::defaultDeviceWithMediaType(const std::string& mediaType)
{
    if (mediaType != kMediaTypeVideo)
        return nullptr;
    std::lock_guard lock(defaultMutex());
    // Asks whether the optional holds anything, not whether the pointer is set: an installed null
    // is returned as null, and the built-in camera is not made.
    if (installedDevice())
        return *installedDevice();
    if (!builtInCamera())
        builtInCamera() = create(Position::Back, std::make_shared<SimulatedWatchFrameSource>());
    return builtInCamera();
}

void CaptureDevice::setDefaultVideoDevice(std::shared_ptr<CaptureDevice> device)
{
    std::lock_guard lock(defaultMutex());
    // Assigning a null pointer still fills the optional, which is what tells "no camera" from
    // "nothing installed".
    installedDevice() = std::move(device);
}

void CaptureDevice::resetDefaultVideoDevice()
{
    std::lock_guard lock(defaultMutex());
    installedDevice().reset();
    // The next request builds a new camera with its controls at their defaults. Callers that still
    // hold the old one keep it alive.
    builtInCamera().reset();
}

CameraFrameSourcePtr CaptureDevice::frameSource() const
{
    std::lock_guard lock(m_mutex);
    return m_source;
}

void CaptureDevice::setFrameSource(CameraFrameSourcePtr source)
{
    std::lock_guard lock(m_mutex);
    m_source = std::move(source);
}

Status CaptureDevice::lockForConfiguration()
{
    std::lock_guard lock(m_mutex);
    if (m_lockFails)
        return Error::withDescription(kPlatformErrorDomain, kErrorNotAllowed, "the camera is in use");
    // A flag, not a count: locking again succeeds, and a single unlock ends it.
    m_locked = true;
    return Status::success();
}

void CaptureDevice::unlockForConfiguration()
{
    std::lock_guard lock(m_mutex);
    m_locked = false;
}

bool CaptureDevice::isLockedForConfiguration() const
{
    std::lock_guard lock(m_mutex);
    return m_locked;
}

// Reads m_locked without taking m_mutex: the setters that call it already hold that mutex, and one
// thread cannot lock a std::mutex twice.
bool CaptureDevice::canChange() const
{
    return m_locked;
}

CaptureDevice::FocusMode CaptureDevice::focusMode() const
{
    std::lock_guard lock(m_mutex);
    return m_focusMode;
}

void CaptureDevice::setFocusMode(FocusMode mode)
{
    std::lock_guard lock(m_mutex);
    // A refused change is silent; a caller sees it only by reading the mode back or through
    // configurationChangeCount. The other control setters follow the same pattern.
    if (!canChange() || !m_capabilities.focusModes.contains(mode))
        return;
    m_focusMode = mode;
    // Counts accepted calls, even when the new value equals the old one.
    ++m_changes;
}

Point CaptureDevice::focusPointOfInterest() const
{
    std::lock_guard lock(m_mutex);
    return m_focusPoint;
}

void CaptureDevice::setFocusPointOfInterest(Point point)
{
    std::lock_guard lock(m_mutex);
    if (!canChange() || !m_capabilities.focusPointOfInterest)
        return;
    m_focusPoint = point;
    ++m_changes;
}

CaptureDevice::AutoFocusRangeRestriction CaptureDevice::autoFocusRangeRestriction() const
{
    std::lock_guard lock(m_mutex);
    return m_rangeRestriction;
}

void CaptureDevice::setAutoFocusRangeRestriction(AutoFocusRangeRestriction restriction)
{
    std::lock_guard lock(m_mutex);
    if (!canChange() || !m_capabilities.autoFocusRangeRestriction)
        return;
    m_rangeRestriction = restriction;
    ++m_changes;
}

CaptureDevice::ExposureMode CaptureDevice::exposureMode() const
{
    std::lock_guard lock(m_mutex);
    return m_exposureMode;
}

void CaptureDevice::setExposureMode(ExposureMode mode)
{
    std::lock_guard lock(m_mutex);
    if (!canChange() || !m_capabilities.exposureModes.contains(mode))
        return;
    m_exposureMode = mode;
    ++m_changes;
}

Point CaptureDevice::exposurePointOfInterest() const
{
    std::lock_guard lock(m_mutex);
    return m_exposurePoint;
}

void CaptureDevice::setExposurePointOfInterest(Point point)
{
    std::lock_guard lock(m_mutex);
    if (!canChange() || !m_capabilities.exposurePointOfInterest)
        return;
    m_exposurePoint = point;
    ++m_changes;
}

CaptureDevice::WhiteBalanceMode CaptureDevice::whiteBalanceMode() const
{
    std::lock_guard lock(m_mutex);
    return m_whiteBalanceMode;
}

void CaptureDevice::setWhiteBalanceMode(WhiteBalanceMode mode)
{
    std::lock_guard lock(m_mutex);
    if (!canChange() || !m_capabilities.whiteBalanceModes.contains(mode))
        return;
    m_whiteBalanceMode = mode;
    ++m_changes;
}

CaptureDeviceFormat CaptureDevice::activeFormat() const
{
    std::lock_guard lock(m_mutex);
    // The source is asked while m_mutex is held, so its frameSizeForRequestedSize must not call
    // back into a method of this device that locks. Without a source the requested size is the
    // answer.
    auto [width, height]
        = m_source ? m_source->frameSizeForRequestedSize(m_width, m_height) : std::pair<int, int> { m_width, m_height };
    return CaptureDeviceFormat { PixelBuffer::kFormat420f, width, height, m_capabilities.frameRate };
}

// Works without lockForConfiguration and is not counted as a change; the session calls it when it
// applies its preset.
void CaptureDevice::setActiveFrameSize(int width, int height)
{
    std::lock_guard lock(m_mutex);
    m_width = width;
    m_height = height;
}

void CaptureDevice::setLockFailsForTesting(bool fails)
{
    std::lock_guard lock(m_mutex);
    // Read at the next lockForConfiguration; a configuration lock already held stays in force.
    m_lockFails = fails;
}

void CaptureDevice::setInputFailsForTesting(bool fails)
{
    std::lock_guard lock(m_mutex);
    m_inputFails = fails;
}

bool CaptureDevice::inputFailsForTesting() const
{
    std::lock_guard lock(m_mutex);
    return m_inputFails;
}

int CaptureDevice::configurationChangeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_changes;
}

}
