#pragma once

#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureMetadataOutput.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/CaptureVideoPreviewLayer.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

class BRVBarcodeScannerView;

// Hears the codes the view reads, on its metadata queue, and whether its camera runs, on the queue that started or
// stopped it (the main queue).
class BRVBarcodeScannerViewDelegate : public vyra::CaptureMetadataOutputObjectsDelegate {
public:
    virtual void captureSessionIsRunning(BRVBarcodeScannerView&, bool) { }
};

// A camera view that reads QR and Aztec codes through the camera's machine-readable code output and hands them to
// its delegate. A camera runtime error takes it down for good: it fades out, drops its camera and posts the same
// event as the pairing-code scanner (kBRVCameraHitRuntimeErrorNotification). Set-up and control on the main thread.
class BRVBarcodeScannerView : public vyra::View {
public:
    static constexpr const char* kMetadataQueueLabel = "com.quelm.Bexmoor.captureSession";

    // An empty frame; the delegate is not retained.
    static std::shared_ptr<BRVBarcodeScannerView> create(std::weak_ptr<BRVBarcodeScannerViewDelegate> delegate);
    explicit BRVBarcodeScannerView(std::weak_ptr<BRVBarcodeScannerViewDelegate> delegate);
    ~BRVBarcodeScannerView() override;
    std::string className() const override { return "BRVBarcodeScannerView"; }

    std::shared_ptr<BRVBarcodeScannerViewDelegate> delegate() const { return m_delegate.lock(); }
    bool canUseCamera() const { return m_canUseCamera; }
    bool isRunning() const { return m_session && m_session->isRunning(); }
    const std::shared_ptr<vyra::CaptureVideoPreviewLayer>& previewLayer() const { return m_previewLayer; }
    const vyra::CaptureSessionPtr& captureSession() const { return m_session; }
    const vyra::CaptureDevicePtr& device() const { return m_device; }
    const vyra::CaptureMetadataOutputPtr& metadataOutput() const { return m_output; }
    const vyra::TaskQueuePtr& metadataQueue() const { return m_metadataQueue; }

    void setupCameraSession();
    void startRunning();
    void stopRunning();
    void autoFocusAtPoint(vyra::Point point);
    void autoExposeAtPoint(vyra::Point point);
    void handleRuntimeError(const vyra::Notification& notification);
    void layoutSubviews() override;

private:
    std::weak_ptr<BRVBarcodeScannerView> weakSelf();
    void reportRunning();
    void finishRuntimeErrorTeardown();

    std::weak_ptr<BRVBarcodeScannerViewDelegate> m_delegate;
    vyra::CaptureSessionPtr m_session;
    vyra::CaptureDevicePtr m_device;
    vyra::CaptureMetadataOutputPtr m_output;
    vyra::TaskQueuePtr m_metadataQueue;
    std::shared_ptr<vyra::CaptureVideoPreviewLayer> m_previewLayer;
    bool m_canUseCamera { false };
    vyra::EventCenter::TokenPtr m_runtimeErrorToken;
};
