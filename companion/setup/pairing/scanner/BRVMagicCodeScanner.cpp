/*
 * Turns back-camera frames into the text of a pairing code. setupCameraSession connects the
 * capture output to a CaptureState, which receives the frames on the serial capture queue;
 * startRunning starts the session and then sets the flag that lets frames through. processFrame
 * searches the chroma plane at full size, then at smaller scales until one shows the code, and
 * gives a finished payload to the delegate. The view reaches the reader's state through blocks on
 * that queue, and progress comes back to the main queue through a weak pointer. A runtime error
 * fades the view out and drops the camera.
 */
#include "companion/setup/pairing/scanner/BRVMagicCodeScanner.h"

#include "companion/reader/JWImagePerspectiveReader.h"
#include "companion/setup/pairing/scanner/BRVScanningCamera.h"
#include "platform/foundation/CodecSupport.h"
#include "platform/media/CaptureDeviceInput.h"
#include "platform/media/PixelTransferSession.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Transaction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

using namespace vyra;

namespace {

constexpr const char* kEnableInternalUIKey = "BRVEnableInternalUI";

}

// The scanner's capture-queue half: the reader, the pyramid and its scaler, the geometry the reader was built for,
// the progress window and the scanning flag. Only the capture queue touches it; the scanner releases its last
// reference there, after any frame in progress.
class BRVMagicCodeScanner::CaptureState final : public CaptureVideoDataOutputSampleBufferDelegate {
public:
    // The owner is held weakly because the scanner owns this state: a strong pointer back would
    // keep both alive for good. Once the scanner is gone, a progress update finds no owner and
    // does nothing.
    explicit CaptureState(std::weak_ptr<BRVMagicCodeScanner> owner)
        : m_owner(std::move(owner))
    {
    }

    void captureOutputDidOutputSampleBufferFromConnection(
        CaptureVideoDataOutput&, const SampleBuffer& sampleBuffer, CaptureConnection&) override
    {
        processFrame(sampleBuffer);
    }

    void processFrame(const SampleBuffer& sampleBuffer);
    void rebuildPyramid(const PixelBufferPtr& camera);
    bool canRefreshPyramid(const PixelBufferPtr& camera) const;

    void setDelegate(std::weak_ptr<BRVMagicCodeScannerDelegate> delegate)
    {
        std::lock_guard lock(m_delegateMutex);
        m_delegate = std::move(delegate);
    }
    // Hands out a strong pointer, so the delegate cannot be destroyed in the middle of the call
    // processFrame makes on it; null when none was set or it is already gone.
    std::shared_ptr<BRVMagicCodeScannerDelegate> delegate() const
    {
        std::lock_guard lock(m_delegateMutex);
        return m_delegate.lock();
    }

    std::weak_ptr<BRVMagicCodeScanner> m_owner;
    bool m_isScanningForCode { false };
    std::unique_ptr<JWImagePerspectiveReader> m_reader;
    // The chroma geometry the reader was built for. The zeros match no real plane, so the first
    // frame takes the same rebuild path as a change of format.
    uint32_t m_readerUVWidth { 0 };
    uint32_t m_readerUVHeight { 0 };
    uint32_t m_readerUVBytesPerRow { 0 };
    // Start of the current progress window, on the RunLoopTimers::now() clock. It moves at camera
    // set-up, at an expiry reset and at a finished payload, not when progress first appears.
    double m_watermark { 0 };
    // Largest level first. In processFrame's decode list the camera frame comes first, so level i
    // is entry i + 1 there.
    std::vector<PixelBufferPtr> m_pixelBufferPyramidArray;
    std::unique_ptr<PixelTransferSession> m_pixelTransferSession;
    // These four counters only feed captureQueueState; no decision depends on them.
    int m_readersBuilt { 0 };
    int m_readerResets { 0 };
    int m_framesProcessed { 0 };
    int m_decodeCalls { 0 };

private:
    // Guards m_delegate alone, which is set from the caller's thread and read on the capture
    // queue. The other fields have no lock and rely on staying on that queue.
    mutable std::mutex m_delegateMutex;
    std::weak_ptr<BRVMagicCodeScannerDelegate> m_delegate;
};

std::shared_ptr<BRVMagicCodeScanner> BRVMagicCodeScanner::create(const Rect& frame)
{
    // The capture state needs a weak pointer to the scanner, which exists only once a shared
    // pointer owns it, so it is attached here and not in the constructor. A scanner built by the
    // constructor alone has no capture state.
    auto scanner = std::make_shared<BRVMagicCodeScanner>(frame);
    scanner->m_captureState = std::make_shared<CaptureState>(scanner);
    std::weak_ptr<BRVMagicCodeScanner> weak = scanner;
    if (PrefsDomainStore::standard()->boolForKey(kEnableInternalUIKey)) {
        // The scanner keeps the recognizer, so the handler captures it weakly to avoid an
        // ownership cycle.
        auto recognizer = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& recognizer) {
            if (auto self = weak.lock())
                self->toggleDebugUI(static_cast<TapGestureRecognizer&>(recognizer));
        });
        recognizer->setNumberOfTapsRequired(2);
        scanner->m_debugUIRecognizer = recognizer;
        scanner->addGestureRecognizer(recognizer);
    }
    return scanner;
}

BRVMagicCodeScanner::BRVMagicCodeScanner(const Rect& frame)
    : View(frame)
    , m_queue(TaskQueues::createSerial(kCaptureQueueLabel))
{
    // The bar sits along the bottom of the screen: on a 375 x 667 screen it starts at y = 642 and
    // is 25 high. Both layers start hidden and appear only through toggleDebugUI; the green one is
    // added last so that it draws over its background.
    Rect screen = Screen::mainScreen().bounds();
    m_progressBGLayer = Layer::create();
    m_progressBGLayer->setFrame({ 0, screen.height() - kProgressBarHeight, screen.width(), kProgressBarHeight });
    m_progressBGLayer->setBackgroundColor(Color::white(1, 0.25));
    m_progressBGLayer->setHidden(true);
    m_progressLayer = Layer::create();
    m_progressLayer->setFrame({ 0, screen.height() - kProgressBarHeight, 0, kProgressBarHeight });
    m_progressLayer->setBackgroundColor(Color::greenColor());
    m_progressLayer->setHidden(true);
    layer()->addSublayer(m_progressBGLayer);
    layer()->addSublayer(m_progressLayer);
}

BRVMagicCodeScanner::~BRVMagicCodeScanner()
{
    if (m_runtimeErrorToken)
        m_runtimeErrorToken->remove();
    if (m_session)
        m_session->stopRunning();
    // The reader, the pyramid and the scaler go on the capture queue, once no frame of this scanner is in progress.
    if (m_captureState && m_queue)
        m_queue->async([state = std::move(m_captureState)]() mutable { state.reset(); });
}

std::shared_ptr<BRVMagicCodeScannerDelegate> BRVMagicCodeScanner::delegate() const
{
    return m_captureState ? m_captureState->delegate() : nullptr;
}

void BRVMagicCodeScanner::setDelegate(std::weak_ptr<BRVMagicCodeScannerDelegate> delegate)
{
    if (m_captureState)
        m_captureState->setDelegate(std::move(delegate));
}

bool BRVMagicCodeScanner::isScanningForCode() const
{
    // Waits its turn on the serial queue, so the answer comes after any frame in progress.
    // Capturing by reference is fine because sync returns only once the block has run.
    bool scanning = false;
    auto state = m_captureState;
    m_queue->sync([&] { scanning = state && state->m_isScanningForCode; });
    return scanning;
}

void BRVMagicCodeScanner::setIsScanningForCode(bool scanning)
{
    // The block holds its own reference to the state, so it stays valid if the scanner goes first.
    // Frames queued ahead of it still see the old flag.
    auto state = m_captureState;
    m_queue->async([state, scanning] {
        if (state)
            state->m_isScanningForCode = scanning;
    });
}

// MARK: - Camera

void BRVMagicCodeScanner::setupCameraSession()
{
    // The session is built once; a later call only restarts the progress window and puts the
    // preview back in place. The members are assigned after the camera has opened, so a failure
    // leaves no session and startRunning stops at its check.
    if (!m_session) {
        auto output = CaptureVideoDataOutput::create();
        auto session = CaptureSession::create();
        session->beginConfiguration();
        // Decoding can take longer than a frame interval; dropping late frames keeps the reader on
        // recent pictures instead of a growing backlog.
        output->setAlwaysDiscardsLateVideoFrames(true);
        // A two-plane format: processFrame rejects non-planar buffers and reads plane 1, the
        // chroma.
        output->setVideoSettingsPixelFormat(PixelBuffer::kFormat420f);
        output->setSampleBufferDelegateQueue(m_captureState, m_queue);

        auto input = BRVOpenBackCamera(m_device);
        if (!input) {
            session->commitConfiguration();
            return;
        }
        if (session->canAddOutput(output))
            session->addOutput(output);
        if (session->canAddInput(input))
            session->addInput(input);
        // A camera without 1080p still scans, at the medium preset.
        if (session->canSetSessionPreset(CaptureSession::kPreset1920x1080))
            session->setSessionPreset(CaptureSession::kPreset1920x1080);
        else
            session->setSessionPreset(CaptureSession::kPresetMedium);
        session->commitConfiguration();
        m_session = session;
        m_output = output;
        m_previewLayer = CaptureVideoPreviewLayer::layerWithSession(session);
        BRVApplyScanningCameraSettings(*m_device, { 0.501, 0.501 }, { 0.501, 0.5 });
    }

    // Opens the progress window now. With the watermark left at 0, the first progress would count
    // as expired whenever the clock is past 4 seconds.
    double now = RunLoopTimers::now();
    auto state = m_captureState;
    m_queue->async([state, now] { state->m_watermark = now; });
    // Index 0 puts the preview beneath the progress layers, which it would otherwise cover.
    if (m_previewLayer->superlayer() != layer())
        layer()->insertSublayer(m_previewLayer, 0);
    m_previewLayer->setFrame({ 0, 0, layer()->bounds().width(), layer()->bounds().height() });
    PAIRING_LOG_WARNING("activeFormat: %s", m_device->activeFormat().description().c_str());
    m_canUseCamera = true;
}

void BRVMagicCodeScanner::startRunning()
{
    // shared_from_this needs a scanner already owned by a shared pointer, as create() returns it.
    std::weak_ptr<BRVMagicCodeScanner> weak = std::static_pointer_cast<BRVMagicCodeScanner>(shared_from_this());
    // Replacing the earlier observer keeps a second start from handling one error twice. This
    // happens before the camera check, so stopRunning drops the token even when no camera could be
    // used.
    if (m_runtimeErrorToken)
        m_runtimeErrorToken->remove();
    m_runtimeErrorToken = EventCenter::defaultCenter().observe(
        CaptureSession::kRuntimeErrorNotification,
        [weak](const Notification& notification) {
            if (auto self = weak.lock())
                self->handleRuntimeError(notification);
        },
        m_session.get());
    if (!m_canUseCamera || !m_session)
        return;
    Transaction::begin();
    Transaction::setDisableActions(true);
    BRVApplyScanningCameraSettings(*m_device, { 0.5, 0.5 }, { 0.5, 0.5 });
    Transaction::commit();
    m_session->startRunning();
    // The flag is set last; frames that reach the queue before this block are dropped by
    // processFrame.
    setIsScanningForCode(true);
}

void BRVMagicCodeScanner::stopRunning()
{
    PAIRING_LOG_WARNING("############ Stop Scanning");
    if (m_canUseCamera && m_session) {
        m_session->stopRunning();
        setIsScanningForCode(false);
    }
    if (m_runtimeErrorToken) {
        m_runtimeErrorToken->remove();
        m_runtimeErrorToken.reset();
    }
}

void BRVMagicCodeScanner::layoutSubviews()
{
    View::layoutSubviews();
    // The preview is a sublayer with an explicit frame, so it has to follow the view's bounds
    // here. There is none before the camera is set up.
    if (m_previewLayer)
        m_previewLayer->setFrame({ 0, 0, layer()->bounds().width(), layer()->bounds().height() });
}

void BRVMagicCodeScanner::toggleDebugUI(TapGestureRecognizer&)
{
    m_progressBGLayer->setHidden(!m_progressBGLayer->isHidden());
    m_progressLayer->setHidden(!m_progressLayer->isHidden());
}

void BRVMagicCodeScanner::handleRuntimeError(const Notification& notification)
{
    // The helper hands back the same view it was given, which is what makes the downcast valid.
    // The teardown runs on the main queue after the fade, not during this call.
    BRVHandleCameraRuntimeError(*this, notification, PairingLog::warning, __func__, __LINE__,
        [](View& view) { static_cast<BRVMagicCodeScanner&>(view).finishRuntimeErrorTeardown(); });
}

void BRVMagicCodeScanner::finishRuntimeErrorTeardown()
{
    // The camera is gone for this scanner: starting or stopping it again does nothing.
    m_canUseCamera = false;
    setIsScanningForCode(false);
    BRVDropCameraAfterRuntimeError(m_session, m_previewLayer.get());
}

void BRVMagicCodeScanner::captureOutputDidOutputSampleBufferFromConnection(
    CaptureVideoDataOutput& output, const SampleBuffer& sampleBuffer, CaptureConnection& connection)
{
    // setupCameraSession registers the capture state itself as the output's delegate, so this is a
    // second way in. It must be called on the capture queue, since processFrame uses the state
    // without a lock.
    m_captureState->captureOutputDidOutputSampleBufferFromConnection(output, sampleBuffer, connection);
}

void BRVMagicCodeScanner::updateProgressBar(double fraction)
{
    // Runs on the main queue. A fraction of 0.4 on a screen 375 wide gives a bar 150 wide.
    Rect screen = Screen::mainScreen().bounds();
    m_progressLayer->setFrame(
        { 0, screen.height() - kProgressBarHeight, screen.width() * fraction, kProgressBarHeight });
}

BRVMagicCodeScanner::CaptureQueueState BRVMagicCodeScanner::captureQueueState() const
{
    // One block copies everything, so the values belong together and no frame runs in between. The
    // pyramid entries are pointers: later frames can still write to the buffers they refer to.
    CaptureQueueState snapshot;
    auto state = m_captureState;
    m_queue->sync([&] {
        if (!state)
            return;
        snapshot.hasReader = state->m_reader != nullptr;
        snapshot.readerUVWidth = state->m_readerUVWidth;
        snapshot.readerUVHeight = state->m_readerUVHeight;
        snapshot.readerUVBytesPerRow = state->m_readerUVBytesPerRow;
        snapshot.readersBuilt = state->m_readersBuilt;
        snapshot.readerResets = state->m_readerResets;
        snapshot.watermark = state->m_watermark;
        snapshot.progress = state->m_reader ? state->m_reader->GetDecoderProgress() : 0;
        snapshot.hasScaler = state->m_pixelTransferSession != nullptr;
        snapshot.pyramid = state->m_pixelBufferPyramidArray;
        snapshot.framesProcessed = state->m_framesProcessed;
        snapshot.decodeCalls = state->m_decodeCalls;
    });
    return snapshot;
}

// MARK: - Rules

std::vector<std::pair<int, int>> BRVMagicCodeScanner::pyramidLevelSizes(int width, int height)
{
    // Rounds up to a multiple of 16: 1477 becomes 1488, while 1136 stays as it is.
    auto roundup16 = [](float x) { return static_cast<int>(static_cast<uint32_t>(x + 15) & ~15u); };
    std::vector<std::pair<int, int>> sizes;
    // Each size is computed from the camera size with a growing divisor (1.3, 1.69, 2.197,
    // 2.8561), so rounding does not add up from level to level. A 1920 x 1080 frame gives 1488 x
    // 832, 1136 x 640, 880 x 496 and 672 x 384.
    float scale = 1.3f;
    auto sizeAt = [&](float s) {
        float w = std::trunc(static_cast<float>(width) / s + 0.5f);
        float h = std::trunc(static_cast<float>(height) / s + 0.5f);
        return std::pair<int, int> { roundup16(w), roundup16(h) };
    };
    auto [w, h] = sizeAt(scale);
    // Rounding up can undo the reduction: 16 x 16 divided by 1.3 gives 12, which rounds back to
    // 16, so such a frame has no levels.
    if (w < 1 || h < 1 || w >= width || h >= height)
        return sizes;
    // Stops at four levels or when the shorter side falls below 64. A 160 x 120 frame gets 128 x
    // 96, 96 x 80 and 80 x 64; the next size, 64 x 48, is too small.
    while (std::min(w, h) >= kMinimumPyramidSide && static_cast<int>(sizes.size()) < kMaximumPyramidLevels) {
        sizes.push_back({ w, h });
        scale *= 1.3f;
        auto [nextW, nextH] = sizeAt(scale);
        if (nextW < 1 || nextH < 1 || nextW >= w || nextH >= h)
            break;
        w = nextW;
        h = nextH;
    }
    return sizes;
}

bool BRVMagicCodeScanner::progressWindowExpired(float progress, double now, double watermark)
{
    // Both comparisons are strict: with a watermark of 10, a frame at 14.0 keeps its progress and
    // one at 14.1 loses it. Without progress there is nothing to discard, so the window never
    // expires.
    return progress > 0 && now - watermark > kProgressWindowSeconds;
}

std::optional<std::string> BRVMagicCodeScanner::textOfPayload(const uint8_t* bytes, size_t count)
{
    if (!bytes)
        return std::nullopt;
    // The text ends at the first NUL, or at count when there is none: the four bytes A, B, NUL, C
    // give "AB".
    const auto* end = static_cast<const uint8_t*>(std::memchr(bytes, 0, count));
    std::string text(reinterpret_cast<const char*>(bytes), end ? static_cast<size_t>(end - bytes) : count);
    if (!CodecSupport::isValidUtf8(text))
        return std::nullopt;
    return text;
}

// MARK: - Frames

std::vector<PixelBufferPtr> BRVMagicCodeScanner::pyramidBuffersForCamera(const PixelBuffer& camera)
{
    std::vector<PixelBufferPtr> levels;
    const int width = camera.width();
    const int height = camera.height();
    for (auto [w, h] : pyramidLevelSizes(width, height)) {
        // The reader is always told the camera's full chroma geometry and looks at the middle of the plane, so each
        // level's picture sits in the middle of a camera-sized buffer whose extended pixels are black with neutral
        // chroma (no colour, so nothing for the reader to find there).
        PixelBufferAttributes attributes;
        // Offsets are rounded down to even numbers because a 4:2:0 chroma sample covers two luma
        // pixels each way; the far side takes the remainder, so the total stays the camera's size.
        // A 1488 x 832 level in a 1920 x 1080 frame gets 216 left and right, 124 above and below.
        attributes.extendedLeft = ((width - w) / 2) & ~1;
        attributes.extendedRight = width - w - attributes.extendedLeft;
        attributes.extendedTop = ((height - h) / 2) & ~1;
        attributes.extendedBottom = height - h - attributes.extendedTop;
        attributes.shareableSurface = true;
        attributes.surfaceCacheMode = kPyramidSurfaceCacheMode;
        attributes.bitmapContextCompatible = true;
        auto level = PixelBuffer::create(w, h, camera.pixelFormat(), attributes);
        // A failed allocation ends the pyramid early; processFrame works with however many levels
        // it gets.
        if (!level)
            break;
        levels.push_back(level);
    }
    return levels;
}

bool BRVMagicCodeScanner::refreshPyramidLevels(
    PixelTransferSession& session, PixelBuffer& camera, const std::vector<PixelBufferPtr>& levels)
{
    for (size_t index = 0; index < levels.size(); ++index) {
        if (!refreshPyramidLevel(session, camera, levels, index))
            return false;
    }
    return true;
}

bool BRVMagicCodeScanner::refreshPyramidLevel(
    PixelTransferSession& session, PixelBuffer& camera, const std::vector<PixelBufferPtr>& levels, size_t index)
{
    // Level 0 is scaled from the camera and level 2 from level 1, so levels must be refreshed in
    // ascending order or a level is made from an older frame. The index must be below
    // levels.size().
    PixelBuffer* source = index == 0 ? &camera : levels[index - 1].get();
    return session.transferImage(source, levels[index].get(), PixelTransferSession::kPlaneChroma)
        == PixelTransferSession::kErrorNone;
}

void BRVMagicCodeScanner::CaptureState::rebuildPyramid(const PixelBufferPtr& camera)
{
    // Cleared first, so that buffers of the old geometry are gone even when there is no camera
    // buffer to build from.
    m_pixelBufferPyramidArray.clear();
    if (!camera) {
        PAIRING_LOG_WARNING("Invalid parameter");
        return;
    }
    m_pixelBufferPyramidArray = pyramidBuffersForCamera(*camera);
}

bool BRVMagicCodeScanner::CaptureState::canRefreshPyramid(const PixelBufferPtr& camera) const
{
    if (!camera || !m_pixelTransferSession) {
        PAIRING_LOG_WARNING("Invalid parameter");
        return false;
    }
    return true;
}

void BRVMagicCodeScanner::CaptureState::processFrame(const SampleBuffer& sampleBuffer)
{
    // Tested per frame because frames can still arrive after a payload has switched scanning off,
    // until the session is stopped.
    if (!m_isScanningForCode)
        return;
    PixelBufferPtr camera = sampleBuffer.imageBuffer;
    if (!camera || !camera->isPlanar()) {
        PAIRING_LOG_WARNING("ImageBufer is not planar!");
        return;
    }
    ++m_framesProcessed;
    const auto w = static_cast<uint32_t>(camera->planeWidth(1));
    const auto h = static_cast<uint32_t>(camera->planeHeight(1));
    const auto b = static_cast<uint32_t>(camera->planeBytesPerRow(1));
    // The reader is tied to one width, height and row length, so a change in any of them discards
    // it with its partial progress and replaces the pyramid. The scaler is not tied to a size and
    // is kept.
    if (w != m_readerUVWidth || h != m_readerUVHeight || b != m_readerUVBytesPerRow) {
        m_reader.reset();
        m_readerUVWidth = w;
        m_readerUVHeight = h;
        m_readerUVBytesPerRow = b;
        m_reader = std::make_unique<JWImagePerspectiveReader>(h, w, b, 1);
        ++m_readersBuilt;
        if (int result = m_reader->Initialize(); result != 0)
            PAIRING_LOG_WARNING("Unable to initialize decoding library (tResult is %d).", result);
        rebuildPyramid(camera);
        if (!m_pixelTransferSession)
            m_pixelTransferSession = PixelTransferSession::create();
    }

    // Read before this frame is decoded, so both the posted event and the bar show the progress
    // made by earlier frames.
    float progress = m_reader->GetDecoderProgress();
    double now = RunLoopTimers::now();
    if (progressWindowExpired(progress, now, m_watermark)) {
        m_watermark = now;
        m_reader->Reset();
        ++m_readerResets;
        progress = 0;
    }

    // Each level is scaled from the one before when the decode loop reaches it, so a frame whose code is found
    // early scales no more than it reads; after a refused scale the later levels keep their content.
    bool scaling = canRefreshPyramid(camera);

    SingleFrameDetectorResult result;
    int code = 0;
    std::vector<PixelBuffer*> buffers { camera.get() };
    for (auto& level : m_pixelBufferPyramidArray)
        buffers.push_back(level.get());
    // A frame without the code costs up to five decode calls, the camera picture and four levels;
    // one whose code shows at full size costs a single call and no scaling.
    for (size_t index = 0; index < buffers.size(); ++index) {
        PixelBuffer* buffer = buffers[index];
        if (index > 0 && scaling)
            scaling = refreshPyramidLevel(*m_pixelTransferSession, *camera, m_pixelBufferPyramidArray, index - 1);
        // Cleared for each buffer, so that a result from the previous one cannot pass for a
        // detection in this one.
        result = SingleFrameDetectorResult {};
        if (buffer->lockBaseAddress(PixelBuffer::kLockReadOnly) == 0) {
            ++m_decodeCalls;
            // The extended base address starts at the border, not at the level's picture, so the
            // full camera width and height hold for each buffer; only the row length is the
            // buffer's own.
            code = m_reader->ProcessUVFrame(
                buffer->extendedPlaneBaseAddress(1), h, w, static_cast<uint32_t>(buffer->planeBytesPerRow(1)), &result);
            buffer->unlockBaseAddress(PixelBuffer::kLockReadOnly);
        } else {
            // A buffer that cannot be locked counts as showing nothing, and the search goes on
            // with the next level.
            code = 0;
        }
        if (result.detected || code != 0)
            break;
    }
    // A reader error ends the frame here: no event, no payload check and no change to the bar.
    if (code != 0) {
        PAIRING_LOG_WARNING("############ ProcessUVFrame failure (tResult is %d).", code);
        return;
    }
    if (result.detected)
        EventCenter::defaultCenter().post(kBRVMagicCodeDidDecodeNotification, box(Value(100.0 * progress)));

    double fraction = progress;
    if (m_reader->IsPayloadReady() == 1) {
        // The text is copied out before Reset, while the reader still holds the payload.
        auto text = textOfPayload(m_reader->GetPayloadBytePtr(), static_cast<size_t>(m_reader->GetNPayloadBytes()));
        m_watermark = now;
        m_reader->Reset();
        ++m_readerResets;
        // Called on the capture queue, with no text when the bytes are not valid UTF-8. Scanning
        // stops in that case too.
        if (auto delegate = this->delegate())
            delegate->receivedData(text);
        // Set after the delegate call. If the delegate calls setIsScanningForCode(true), that
        // block runs after this frame and scanning resumes.
        m_isScanningForCode = false;
        fraction = 1;
    }
    auto owner = m_owner;
    TaskQueues::main()->async([owner, fraction] {
        if (auto scanner = owner.lock())
            scanner->updateProgressBar(fraction);
    });
}
