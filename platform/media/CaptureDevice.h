#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"
#include "platform/media/CameraFrameSource.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace vyra {

// The camera's active format: the frames it delivers.
struct CaptureDeviceFormat {
    uint32_t pixelFormat { 0 };
    int width { 0 };
    int height { 0 };
    double maxFrameRate { 30 };
    std::string description() const;
};

// A camera of the phone: where it faces, its focus, exposure and white-balance controls, and what it films (a frame
// source). Controls change only between lockForConfiguration and unlockForConfiguration; a change of an unsupported
// mode is ignored. The platform's default video device is the back camera filming the simulated watch; tests and
// the launcher may put another in its place (or none).
class CaptureDevice : public Object {
public:
    static constexpr const char* kMediaTypeVideo = "vide";

    enum class Position { Unspecified, Back, Front };
    enum class FocusMode { Locked, AutoFocus, ContinuousAutoFocus };
    enum class ExposureMode { Locked, AutoExpose, ContinuousAutoExposure };
    enum class WhiteBalanceMode { Locked, AutoWhiteBalance, ContinuousAutoWhiteBalance };
    enum class AutoFocusRangeRestriction { None, Near, Far };

    // What a camera can do.
    struct Capabilities {
        std::set<FocusMode> focusModes { FocusMode::Locked, FocusMode::AutoFocus, FocusMode::ContinuousAutoFocus };
        std::set<ExposureMode> exposureModes { ExposureMode::Locked, ExposureMode::AutoExpose,
            ExposureMode::ContinuousAutoExposure };
        std::set<WhiteBalanceMode> whiteBalanceModes { WhiteBalanceMode::Locked, WhiteBalanceMode::AutoWhiteBalance,
            WhiteBalanceMode::ContinuousAutoWhiteBalance };
        bool focusPointOfInterest { true };
        bool exposurePointOfInterest { true };
        bool autoFocusRangeRestriction { true };
        // The largest frame it films.
        int maxWidth { 1920 };
        int maxHeight { 1080 };
        double frameRate { 30 };
    };

    static std::shared_ptr<CaptureDevice> create(Position position, CameraFrameSourcePtr source);
    static std::shared_ptr<CaptureDevice> create(
        Position position, CameraFrameSourcePtr source, Capabilities capabilities);
    CaptureDevice(Position position, CameraFrameSourcePtr source, Capabilities capabilities);
    std::string className() const override { return "CaptureDevice"; }

    // The default device for a media type: video gives the installed camera (none when none is installed).
    static std::shared_ptr<CaptureDevice> defaultDeviceWithMediaType(const std::string& mediaType);
    // Installs the default video device (null: the phone has no camera).
    static void setDefaultVideoDevice(std::shared_ptr<CaptureDevice> device);
    // Back to the built-in camera filming the simulated watch.
    static void resetDefaultVideoDevice();

    Position position() const { return m_position; }
    const Capabilities& capabilities() const { return m_capabilities; }
    CameraFrameSourcePtr frameSource() const;
    void setFrameSource(CameraFrameSourcePtr source);

    // An error when the device is in use elsewhere (or was told to fail).
    Status lockForConfiguration();
    void unlockForConfiguration();
    bool isLockedForConfiguration() const;

    bool isFocusModeSupported(FocusMode mode) const { return m_capabilities.focusModes.contains(mode); }
    bool isFocusPointOfInterestSupported() const { return m_capabilities.focusPointOfInterest; }
    bool isAutoFocusRangeRestrictionSupported() const { return m_capabilities.autoFocusRangeRestriction; }
    bool isExposureModeSupported(ExposureMode mode) const { return m_capabilities.exposureModes.contains(mode); }
    bool isExposurePointOfInterestSupported() const { return m_capabilities.exposurePointOfInterest; }
    bool isWhiteBalanceModeSupported(WhiteBalanceMode mode) const
    {
        return m_capabilities.whiteBalanceModes.contains(mode);
    }

    FocusMode focusMode() const;
    void setFocusMode(FocusMode mode);
    Point focusPointOfInterest() const;
    void setFocusPointOfInterest(Point point);
    AutoFocusRangeRestriction autoFocusRangeRestriction() const;
    void setAutoFocusRangeRestriction(AutoFocusRangeRestriction restriction);
    ExposureMode exposureMode() const;
    void setExposureMode(ExposureMode mode);
    Point exposurePointOfInterest() const;
    void setExposurePointOfInterest(Point point);
    WhiteBalanceMode whiteBalanceMode() const;
    void setWhiteBalanceMode(WhiteBalanceMode mode);

    CaptureDeviceFormat activeFormat() const;
    // The session picks the format for its preset; the frame source may keep a size of its own.
    void setActiveFrameSize(int width, int height);

    // For tests: the next locks fail; the next device input cannot be made.
    void setLockFailsForTesting(bool fails);
    void setInputFailsForTesting(bool fails);
    bool inputFailsForTesting() const;
    // Number of configuration changes applied (for tests).
    int configurationChangeCount() const;

private:
    bool canChange() const;

    const Position m_position;
    const Capabilities m_capabilities;
    mutable std::mutex m_mutex;
    CameraFrameSourcePtr m_source;
    bool m_locked { false };
    bool m_lockFails { false };
    bool m_inputFails { false };
    FocusMode m_focusMode { FocusMode::AutoFocus };
    Point m_focusPoint { 0.5, 0.5 };
    AutoFocusRangeRestriction m_rangeRestriction { AutoFocusRangeRestriction::None };
    ExposureMode m_exposureMode { ExposureMode::AutoExpose };
    Point m_exposurePoint { 0.5, 0.5 };
    WhiteBalanceMode m_whiteBalanceMode { WhiteBalanceMode::AutoWhiteBalance };
    int m_width { 0 };
    int m_height { 0 };
    int m_changes { 0 };
};

using CaptureDevicePtr = std::shared_ptr<CaptureDevice>;

}
