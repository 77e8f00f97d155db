#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/media/CaptureDeviceInput.h"
#include "platform/media/CaptureVideoDataOutput.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/TaskQueues.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vyra {

// Joins a camera to outputs. While running, the camera films one frame per 1/frame-rate seconds of the platform
// clock on the session's own queue and hands it to every video data output. Configuration between
// beginConfiguration and commitConfiguration takes effect at the commit. A failure while running stops the session
// and posts the runtime-error event (EventCenter, on the session's queue; the session is the object, the error
// under kErrorKey).
class CaptureSession : public Object {
public:
    static constexpr const char* kPreset1920x1080 = "CaptureSessionPreset1920x1080";
    static constexpr const char* kPreset1280x720 = "CaptureSessionPreset1280x720";
    static constexpr const char* kPresetMedium = "CaptureSessionPresetMedium";
    static constexpr const char* kRuntimeErrorNotification = "CaptureSessionRuntimeErrorNotification";
    static constexpr const char* kErrorKey = "CaptureSessionErrorKey";

    static std::shared_ptr<CaptureSession> create();
    CaptureSession();
    ~CaptureSession() override;
    std::string className() const override { return "CaptureSession"; }

    void beginConfiguration();
    void commitConfiguration();

    bool canAddInput(const CaptureDeviceInputPtr& input) const;
    void addInput(const CaptureDeviceInputPtr& input);
    bool canAddOutput(const CaptureVideoDataOutputPtr& output) const;
    void addOutput(const CaptureVideoDataOutputPtr& output);
    std::vector<CaptureDeviceInputPtr> inputs() const;
    std::vector<CaptureVideoDataOutputPtr> outputs() const;

    // A preset is accepted when the camera can film its size (without a camera, every known preset is).
    bool canSetSessionPreset(const std::string& preset) const;
    void setSessionPreset(const std::string& preset);
    std::string sessionPreset() const;
    static std::pair<int, int> sizeForPreset(const std::string& preset);

    void startRunning();
    void stopRunning();
    bool isRunning() const;

    // The last frame filmed (for the preview), none before the first.
    PixelBufferPtr latestFrame() const;
    int filmedFrameCount() const;
    // Frames every session of the process has filmed (the launcher's closing figures).
    static uint64_t totalFilmedFrameCount();

    // Stops the session with a runtime error, as a camera failure would (tests and the launcher).
    void failWithRuntimeError(Error error);

private:
    void applyConfigurationLocked();
    void filmFrame(uint64_t generation);

    mutable std::mutex m_mutex;
    TaskQueuePtr m_queue;
    std::vector<CaptureDeviceInputPtr> m_inputs;
    std::vector<CaptureVideoDataOutputPtr> m_outputs;
    std::string m_preset { kPresetMedium };
    int m_configurationDepth { 0 };
    bool m_running { false };
    uint64_t m_generation { 0 };
    std::shared_ptr<Timer> m_timer;
    PixelBufferPtr m_latest;
    int m_filmed { 0 };
};

using CaptureSessionPtr = std::shared_ptr<CaptureSession>;

}
