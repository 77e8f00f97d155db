#pragma once

#include "companion/setup/pairing/scanner/BRVMagicCodeScannerDelegate.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/CaptureVideoDataOutput.h"
#include "platform/media/CaptureVideoPreviewLayer.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vyra {
class Layer;
class PixelTransferSession;
class TapGestureRecognizer;
}

// Posted on the capture queue for every frame in which the code was detected; the object is a boxed number, 100 x
// the reader's progress at the start of that frame.
inline constexpr const char* kBRVMagicCodeDidDecodeNotification = "BRVMagicCodeDidDecodeNotification";
// Posted on the main queue once a capture runtime error has torn the camera down.
inline constexpr const char* kBRVCameraHitRuntimeErrorNotification = "BRVCameraHitRuntimeError";

// The full-screen camera view of the capture page. It films with the back camera on the serial capture queue
// "com.quelm.Jaxtel", hands the chroma plane of each frame, then of up to four smaller copies, to the pairing-code
// reader, resets the reader when its progress stalls, posts a decode event per detection and gives the decoded text
// to its delegate. Everything that touches the reader, the pyramid, the scaler, the watermark and the scanning flag
// runs on the capture queue; the view itself belongs to the main thread.
class BRVMagicCodeScanner : public vyra::View, public vyra::CaptureVideoDataOutputSampleBufferDelegate {
public:
    static constexpr const char* kCaptureQueueLabel = "com.quelm.Jaxtel";
    // Progress without a payload for longer than this resets the reader.
    static constexpr double kProgressWindowSeconds = 4.0;
    static constexpr int kMaximumPyramidLevels = 4;
    static constexpr int kMinimumPyramidSide = 64;
    static constexpr uint32_t kPyramidSurfaceCacheMode = 1280;
    static constexpr double kProgressBarHeight = 25;

    static std::shared_ptr<BRVMagicCodeScanner> create(const vyra::Rect& frame);
    explicit BRVMagicCodeScanner(const vyra::Rect& frame);
    ~BRVMagicCodeScanner() override;
    std::string className() const override { return "BRVMagicCodeScanner"; }

    std::shared_ptr<BRVMagicCodeScannerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<BRVMagicCodeScannerDelegate> delegate);
    bool canUseCamera() const { return m_canUseCamera; }
    // Owned by the capture queue: the setter hands the value to it, the getter asks it.
    bool isScanningForCode() const;
    void setIsScanningForCode(bool scanning);

    void setupCameraSession();
    void startRunning();
    void stopRunning();
    void layoutSubviews() override;
    void toggleDebugUI(vyra::TapGestureRecognizer&);
    void handleRuntimeError(const vyra::Notification& notification);

    // The camera output's frames, on the capture queue.
    void captureOutputDidOutputSampleBufferFromConnection(vyra::CaptureVideoDataOutput& output,
        const vyra::SampleBuffer& sampleBuffer, vyra::CaptureConnection& connection) override;

    std::shared_ptr<vyra::TapGestureRecognizer> debugUIRecognizer() const { return m_debugUIRecognizer; }
    std::shared_ptr<vyra::Layer> progressBGLayer() const { return m_progressBGLayer; }
    std::shared_ptr<vyra::Layer> progressLayer() const { return m_progressLayer; }
    std::shared_ptr<vyra::CaptureVideoPreviewLayer> previewLayer() const { return m_previewLayer; }
    const vyra::CaptureSessionPtr& session() const { return m_session; }
    const vyra::CaptureDevicePtr& device() const { return m_device; }
    // The camera to use instead of the platform's default (set before setupCameraSession).
    void setDevice(vyra::CaptureDevicePtr device) { m_device = std::move(device); }
    const vyra::TaskQueuePtr& captureQueue() const { return m_queue; }

    // Sizes of the pyramid levels below a camera frame of W x H luma pixels, largest first.
    static std::vector<std::pair<int, int>> pyramidLevelSizes(int width, int height);
    // The pyramid's buffers for frames like `camera`: each as large as the frame, its level's picture in the middle.
    static std::vector<vyra::PixelBufferPtr> pyramidBuffersForCamera(const vyra::PixelBuffer& camera);
    // Each level's chroma scaled from the one before (the first from the camera frame); false when the scaler refuses
    // one. The reader reads chroma only, so the levels' luma is never scaled and stays black.
    static bool refreshPyramidLevels(vyra::PixelTransferSession& session, vyra::PixelBuffer& camera,
        const std::vector<vyra::PixelBufferPtr>& levels);
    // Level `index` alone, from the one before it.
    static bool refreshPyramidLevel(vyra::PixelTransferSession& session, vyra::PixelBuffer& camera,
        const std::vector<vyra::PixelBufferPtr>& levels, size_t index);
    // Whether a frame with reader progress `progress` at time `now` resets the reader opened at `watermark`.
    static bool progressWindowExpired(float progress, double now, double watermark);
    // The text of a payload: its bytes before the first NUL, none when they are not valid UTF-8.
    static std::optional<std::string> textOfPayload(const uint8_t* bytes, size_t count);

    // What the capture queue holds, read there (for tests and diagnostics).
    struct CaptureQueueState {
        bool hasReader { false };
        uint32_t readerUVWidth { 0 };
        uint32_t readerUVHeight { 0 };
        uint32_t readerUVBytesPerRow { 0 };
        int readersBuilt { 0 };
        int readerResets { 0 };
        double watermark { 0 };
        float progress { 0 };
        bool hasScaler { false };
        std::vector<vyra::PixelBufferPtr> pyramid;
        int framesProcessed { 0 };
        int decodeCalls { 0 };
    };
    CaptureQueueState captureQueueState() const;

private:
    class CaptureState;
    void updateProgressBar(double fraction);
    void finishRuntimeErrorTeardown();

    vyra::CaptureSessionPtr m_session;
    vyra::CaptureDevicePtr m_device;
    vyra::CaptureVideoDataOutputPtr m_output;
    std::shared_ptr<vyra::CaptureVideoPreviewLayer> m_previewLayer;
    vyra::TaskQueuePtr m_queue;
    // The reader, the pyramid, the scaler, the geometry, the watermark and the scanning flag: capture queue only.
    std::shared_ptr<CaptureState> m_captureState;
    bool m_canUseCamera { false };
    std::shared_ptr<vyra::TapGestureRecognizer> m_debugUIRecognizer;
    std::shared_ptr<vyra::Layer> m_progressBGLayer;
    std::shared_ptr<vyra::Layer> m_progressLayer;
    vyra::EventCenter::TokenPtr m_runtimeErrorToken;
};
