/*
 * Tests the barcode view against a fake camera that keeps showing one still picture. Each test
 * installs a default video device, sets the view up and starts it, then moves time on with the
 * task environment so that frames and animations run. The results are read from a recording
 * delegate, the console log, the event center or the device's settings. The default device and the
 * log are shared by the whole process, so the camera must be installed before set-up and restored
 * afterwards.
 */
#include "companion/setup/pairing/barcode/BRVBarcodeScannerView.h"
#include "companion/setup/pairing/scanner/BRVMagicCodeScanner.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/tests/BarcodeFrames.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Layer.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace vyra;
using vyra::testing::frameShowingBarcode;

namespace {

// Records what the view reports. The codes arrive on the metadata queue while the test reads them
// from its own thread, hence the mutex; the queue's label is checked inside the callback because
// only there is that queue the current one.
class RecordingBarcodeDelegate : public BRVBarcodeScannerViewDelegate {
public:
    void captureOutputDidOutputMetadataObjectsFromConnection(CaptureMetadataOutput&,
        const std::vector<MetadataMachineReadableCodeObject>& objects, CaptureConnection&) override
    {
        std::lock_guard lock(mutex);
        for (const auto& object : objects) {
            codes.push_back(object.type + " " + object.stringValue);
            onMetadataQueue.push_back(
                TaskQueues::current() && TaskQueues::current()->label() == BRVBarcodeScannerView::kMetadataQueueLabel);
        }
    }
    void captureSessionIsRunning(BRVBarcodeScannerView&, bool running) override { runningStates.push_back(running); }

    std::mutex mutex;
    std::vector<std::string> codes;
    std::vector<bool> onMetadataQueue;
    std::vector<bool> runningStates;
};

class BarcodeScannerViewTest : public ::testing::Test {
protected:
    // The view is stopped and released before the queues are drained, so that work it left behind
    // finishes inside this test. The default camera is restored last, because it would otherwise
    // carry over into the next test.
    void TearDown() override
    {
        if (view)
            view->stopRunning();
        view.reset();
        env.runUntilIdle();
        CaptureDevice::resetDefaultVideoDevice();
    }

    void useCamera(PixelBufferPtr picture, CaptureDevice::Position position = CaptureDevice::Position::Back)
    {
        CaptureDevice::setDefaultVideoDevice(
            CaptureDevice::create(position, std::make_shared<vyra::testing::StillFrameSource>(std::move(picture))));
    }
    // Matches a part of any recent line. The log keeps lines from earlier work, so a test that
    // relies on this clears it first.
    static bool logged(const std::string& text)
    {
        for (const auto& line : SystemConsoleLog::recentLines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Declared first so that it exists before the view is created and outlives it on destruction.
    vyra::testing::TaskEnvironment env;
    std::shared_ptr<RecordingBarcodeDelegate> delegate = std::make_shared<RecordingBarcodeDelegate>();
    std::shared_ptr<BRVBarcodeScannerView> view = BRVBarcodeScannerView::create(delegate);
};

}

TEST_F(BarcodeScannerViewTest, QRAndAztecCodesInTheCameraFramesReachTheDelegateOnTheMetadataQueue)
{
    struct Case {
        const char* name;
        ZXing::BarcodeFormat format;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        { "QR", ZXing::BarcodeFormat::QRCode, "VESK-PAIR-012345", "org.iso.QRCode VESK-PAIR-012345" },
        { "Aztec", ZXing::BarcodeFormat::Aztec, "boarding 17C", "org.iso.Aztec boarding 17C" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new delegate and view for each case, so the codes and running states checked below
        // come from this symbol alone.
        delegate = std::make_shared<RecordingBarcodeDelegate>();
        view = BRVBarcodeScannerView::create(delegate);
        view->setFrame({ 0, 0, 375, 667 });
        useCamera(frameShowingBarcode(c.format, c.text));
        view->setupCameraSession();
        ASSERT_TRUE(view->canUseCamera());
        EXPECT_EQ(view->metadataOutput()->metadataObjectTypes(),
            (std::vector<std::string> { "org.iso.Aztec", "org.iso.QRCode" }));
        // Sublayers are ordered from back to front, so the first one is the layer beneath all the
        // others.
        EXPECT_EQ(view->layer()->sublayers().front(), view->previewLayer());
        view->startRunning();
        EXPECT_TRUE(view->isRunning());
        env.advance(0.2);
        view->stopRunning();
        env.runUntilIdle();
        std::lock_guard lock(delegate->mutex);
        // The loop below would pass on an empty list, so at least one code is required first. The
        // still picture can be read more than once, which is why each entry is checked and not
        // their number.
        ASSERT_FALSE(delegate->codes.empty());
        for (size_t i = 0; i < delegate->codes.size(); ++i) {
            EXPECT_EQ(delegate->codes[i], c.expected);
            EXPECT_TRUE(delegate->onMetadataQueue[i]);
        }
        // One report for the start and one for the stop, in that order.
        EXPECT_EQ(delegate->runningStates, (std::vector<bool> { true, false }));
    }
}

TEST_F(BarcodeScannerViewTest, WithoutAUsableBackCameraSetUpOnlyLogs)
{
    struct Case {
        const char* name;
        std::function<void()> camera;
        const char* line;
    };
    const Case cases[] = {
        { "no camera", [] { CaptureDevice::setDefaultVideoDevice(nullptr); }, "failed to get camera" },
        { "only a front camera",
            [this] {
                useCamera(frameShowingBarcode(ZXing::BarcodeFormat::QRCode, "x"), CaptureDevice::Position::Front);
            },
            "could only get front camera" },
        { "a camera too small for the high-quality preset",
            [] {
                // At 640 x 480 the camera opens but set-up still fails on the preset. The
                // pairing-code scanner differs here: it falls back to the medium preset.
                CaptureDevice::Capabilities small;
                small.maxWidth = 640;
                small.maxHeight = 480;
                CaptureDevice::setDefaultVideoDevice(CaptureDevice::create(CaptureDevice::Position::Back,
                    std::make_shared<vyra::testing::StillFrameSource>(
                        frameShowingBarcode(ZXing::BarcodeFormat::QRCode, "x")),
                    small));
            },
            "failed to set session preset" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's lines, so that only this set-up can produce the expected one.
        SystemConsoleLog::clearRecentLines();
        view = BRVBarcodeScannerView::create(delegate);
        c.camera();
        view->setupCameraSession();
        EXPECT_TRUE(logged(c.line));
        EXPECT_FALSE(view->canUseCamera());
        // Start and stop leave the camera alone; start only listens for runtime errors.
        view->startRunning();
        EXPECT_FALSE(view->isRunning());
        view->stopRunning();
        CaptureDevice::resetDefaultVideoDevice();
    }
    // The delegate is shared by all three cases, so this one check covers each of their starts and
    // stops.
    EXPECT_TRUE(delegate->runningStates.empty());
}

TEST_F(BarcodeScannerViewTest, ARuntimeErrorFadesTheViewOutDropsTheCameraAndPostsOnce)
{
    useCamera(frameShowingBarcode(ZXing::BarcodeFormat::QRCode, "x"));
    view->setFrame({ 0, 0, 375, 667 });
    view->setupCameraSession();
    view->startRunning();
    env.advance(0.1);
    // Counting the events, instead of setting a flag, also catches a teardown that posts twice.
    int posted = 0;
    auto token = EventCenter::defaultCenter().observe(
        kBRVCameraHitRuntimeErrorNotification, [&](const Notification&) { ++posted; });
    // Kept here so that its superlayer can be checked after the view has let the camera go.
    auto preview = view->previewLayer();
    view->captureSession()->failWithRuntimeError(
        Error::withDescription(kPlatformErrorDomain, kErrorIO, "the camera went away"));
    // Twice the 0.25 s fade, so the teardown that follows the animation has run as well.
    env.advance(0.5);
    token->remove();
    EXPECT_EQ(posted, 1);
    EXPECT_DOUBLE_EQ(view->alpha(), 0);
    EXPECT_FALSE(view->captureSession());
    EXPECT_FALSE(view->canUseCamera());
    EXPECT_FALSE(preview->superlayer());
    // Taken down for good: starting again does nothing.
    view->startRunning();
    EXPECT_FALSE(view->isRunning());
}

TEST_F(BarcodeScannerViewTest, StartingSetsTheCameraUpForCloseCodesAndATapFocusesWhereItFell)
{
    useCamera(frameShowingBarcode(ZXing::BarcodeFormat::QRCode, "x"));
    view->setFrame({ 0, 0, 375, 667 });
    view->setupCameraSession();
    view->startRunning();
    auto device = view->device();
    EXPECT_EQ(device->focusMode(), CaptureDevice::FocusMode::ContinuousAutoFocus);
    EXPECT_EQ(device->focusPointOfInterest(), (Point { 0.5, 0.5 }));
    EXPECT_EQ(device->autoFocusRangeRestriction(), CaptureDevice::AutoFocusRangeRestriction::Near);
    EXPECT_EQ(device->whiteBalanceMode(), CaptureDevice::WhiteBalanceMode::ContinuousAutoWhiteBalance);
    EXPECT_EQ(device->exposureMode(), CaptureDevice::ExposureMode::ContinuousAutoExposure);
    env.advance(0.1);

    // The middle of the view is the middle of the frame; its top edge is the frame's left edge.
    view->autoFocusAtPoint({ 187.5, 333.5 });
    // A tap replaces continuous autofocus, set at start, with the single-shot mode.
    EXPECT_EQ(device->focusMode(), CaptureDevice::FocusMode::AutoFocus);
    EXPECT_NEAR(device->focusPointOfInterest().x, 0.5, 1e-9);
    EXPECT_NEAR(device->focusPointOfInterest().y, 0.5, 1e-9);
    view->autoExposeAtPoint({ 187.5, 0 });
    EXPECT_NEAR(device->exposurePointOfInterest().x, 0, 1e-9);
    EXPECT_NEAR(device->exposurePointOfInterest().y, 0.5, 1e-9);
}
