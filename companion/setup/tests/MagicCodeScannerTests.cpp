/*
 * Checks how a watch's code is read from camera frames and handed to a delegate as text. Frames go
 * from a capture device to the scanner on its capture queue; the scanner scales each into a
 * pyramid of smaller pictures and feeds the chroma of the frame and the levels to a reader until a
 * payload is ready. The fixture runs on simulated time: startScanner sets up and starts the
 * session, and advancing the clock brings frames. Rules held in static functions are checked by
 * tables, and some tests feed buffers or a recording instead of the simulated watch.
 */
#include "companion/reader/JWImagePerspectiveReader.h"
#include "companion/setup/pairing/scanner/BRVMagicCodeScanner.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/FrameFileSource.h"
#include "platform/media/PixelTransferSession.h"
#include "platform/media/SimulatedWatchFrameSource.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Screen.h"
#include "platform/watch/SimulatedWatchCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <tuple>

using namespace vyra;

namespace {

class RecordingScannerDelegate : public BRVMagicCodeScannerDelegate {
public:
    void receivedData(const std::optional<std::string>& text) override
    {
        // The callback comes on the capture queue while the test polls count, so both take the
        // lock. The two vectors grow together, so one index means the same delivery in both.
        std::lock_guard lock(mutex);
        texts.push_back(text);
        // There may be no current queue at all, so that is tested before its label is read.
        onCaptureQueue.push_back(
            TaskQueues::current() && TaskQueues::current()->label() == BRVMagicCodeScanner::kCaptureQueueLabel);
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return texts.size();
    }
    std::mutex mutex;
    std::vector<std::optional<std::string>> texts;
    std::vector<bool> onCaptureQueue;
};

class MagicCodeScannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimulatedWatchCenter::shared().reset();
        env.runUntilIdle();
    }
    void TearDown() override
    {
        // The scanner is stopped and released and its remaining work run first; only then are the
        // default camera and the watches, which feed it frames, reset. A test that fails early may
        // have no scanner.
        if (scanner)
            scanner->stopRunning();
        scanner.reset();
        env.runUntilIdle();
        CaptureDevice::resetDefaultVideoDevice();
        SimulatedWatchCenter::shared().reset();
        env.runUntilIdle();
    }

    SimulatedWatchPtr addWatch()
    {
        SimulatedWatchIdentity identity;
        identity.advertisedName = "Vesk 42";
        auto watch = SimulatedWatchCenter::shared().addWatch(identity);
        EXPECT_TRUE(watch.ok());
        return *watch;
    }

    void startScanner()
    {
        // A test that wants its own camera must set the default device before this call. The
        // delegate is set before the session runs, so the first payload has somewhere to go.
        scanner = BRVMagicCodeScanner::create(Screen::mainScreen().bounds());
        scanner->setDelegate(delegate);
        scanner->setupCameraSession();
        scanner->startRunning();
        env.runUntilIdle();
    }

    // Members are destroyed in reverse order, so the environment, declared first, outlives the
    // scanner and the delegate.
    vyra::testing::TaskEnvironment env;
    vyra::testing::ScopedRoot root;
    std::shared_ptr<RecordingScannerDelegate> delegate = std::make_shared<RecordingScannerDelegate>();
    std::shared_ptr<BRVMagicCodeScanner> scanner;
};

TEST_F(MagicCodeScannerTest, TheCameraFramesOfTheWatchReachThePayload)
{
    auto watch = addWatch();
    startScanner();
    int frames = 0;
    // The limit of 300 frames at 1/30 s is ten seconds, so a code that is never read fails the
    // assertion below instead of looping forever.
    while (delegate->count() == 0 && frames < 300) {
        env.advance(1.0 / 30);
        ++frames;
    }
    ASSERT_EQ(delegate->count(), 1u);
    EXPECT_EQ(delegate->texts[0], watch->magicCode());
    EXPECT_TRUE(delegate->onCaptureQueue[0]);
    // The first frame built the reader for the camera's chroma plane, the pyramid and the scaler.
    auto state = scanner->captureQueueState();
    EXPECT_EQ(state.readersBuilt, 1);
    // The chroma plane has half the 1920 x 1080 picture each way, and each sample is a pair of
    // bytes: 960 x 2 = 1920 bytes per row.
    EXPECT_EQ(state.readerUVWidth, 960u);
    EXPECT_EQ(state.readerUVHeight, 540u);
    EXPECT_EQ(state.readerUVBytesPerRow, 1920u);
    EXPECT_EQ(state.pyramid.size(), 4u);
    EXPECT_TRUE(state.hasScaler);
    // The payload reset the reader and switched scanning off: later frames are ignored.
    EXPECT_EQ(state.progress, 0.0f);
    EXPECT_FALSE(scanner->isScanningForCode());
    // One second is about thirty camera frames, enough for the processed count to move if scanning
    // were still on.
    env.advance(1);
    EXPECT_EQ(scanner->captureQueueState().framesProcessed, state.framesProcessed);
    EXPECT_EQ(delegate->count(), 1u);
    // Until someone switches scanning on again.
    scanner->setIsScanningForCode(true);
    env.advance(0.2);
    EXPECT_GT(scanner->captureQueueState().framesProcessed, state.framesProcessed);
}

TEST(MagicCodeScannerRules, PyramidLevelSizes)
{
    // The levels run from large to small, at most four of them. Both sides are multiples of 16, so
    // the shape is kept only roughly: 1920 / 1080 is 1.778, 1488 / 832 is 1.788. The small cases
    // end early: 100 x 100 stops after 64 x 64, and 16 x 16 has no level.
    struct Case {
        int width, height;
        std::vector<std::pair<int, int>> levels;
    };
    const Case cases[] = {
        { 1920, 1080, { { 1488, 832 }, { 1136, 640 }, { 880, 496 }, { 672, 384 } } },
        { 1280, 720, { { 992, 560 }, { 768, 432 }, { 592, 336 }, { 448, 256 } } },
        { 640, 480, { { 496, 384 }, { 384, 288 }, { 304, 224 }, { 224, 176 } } },
        { 100, 100, { { 80, 80 }, { 64, 64 } } },
        { 16, 16, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(BRVMagicCodeScanner::pyramidLevelSizes(c.width, c.height), c.levels);
    }
}

TEST(MagicCodeScannerRules, TheProgressWindowResetsOnlyProgressOlderThanFourSeconds)
{
    struct Case {
        const char* name;
        float progress;
        double age;
        bool resets;
    };
    for (auto c :
        { Case { "progress in a window 5 s old", 0.3f, 5, true }, Case { "no progress, 10 s old", 0, 10, false },
            Case { "progress, 3 s old", 0.3f, 3, false }, Case { "progress, exactly 4 s old", 0.3f, 4, false },
            Case { "progress, just over 4 s", 0.01f, 4.001, true } }) {
        SCOPED_TRACE(c.name);
        // The arguments are the progress, the time now and the start of the window. An age of
        // exactly 4 (1004 against 1000) does not reset, and without progress even 10 seconds do
        // not.
        EXPECT_EQ(BRVMagicCodeScanner::progressWindowExpired(c.progress, 1000 + c.age, 1000), c.resets);
    }
}

TEST(MagicCodeScannerRules, ThePayloadTextEndsAtTheFirstNulAndMustBeUtf8)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::optional<std::string> text;
    };
    // The payload is 110 bytes long. With no NUL in it, the length passed in is what ends the
    // text, so reading must not run on past the buffer.
    std::vector<uint8_t> full(110, 0x61);
    std::vector<uint8_t> padded(110, 0);
    padded[0] = 0x68;
    padded[1] = 0x69;
    std::vector<uint8_t> invalid(110, 0);
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte, so there is no text
    // at all. That differs from a leading NUL, which gives an empty text.
    invalid[0] = 0xC3;
    invalid[1] = 0x28;
    const Case cases[] = {
        { "NUL-padded", padded, std::string("hi") },
        { "no NUL: all 110 bytes", full, std::string(110, 0x61) },
        { "first byte NUL: the empty text", std::vector<uint8_t>(110, 0), std::string() },
        { "not UTF-8: no text", invalid, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BRVMagicCodeScanner::textOfPayload(c.bytes.data(), c.bytes.size()), c.text);
    }
}

TEST_F(MagicCodeScannerTest, EachPyramidLevelSitsInTheMiddleOfACameraSizedPlaneWithNeutralChroma)
{
    addWatch();
    startScanner();
    env.advance(1.0 / 30);
    auto state = scanner->captureQueueState();
    ASSERT_EQ(state.pyramid.size(), 4u);
    for (auto& level : state.pyramid) {
        SCOPED_TRACE(std::to_string(level->width()) + "x" + std::to_string(level->height()));
        // Each level is padded out to the size and stride of the camera's planes, so one reader,
        // built for a single width, height and stride, can take the frame and the levels alike.
        EXPECT_EQ(level->extendedPlaneWidth(0), 1920);
        EXPECT_EQ(level->extendedPlaneHeight(0), 1080);
        EXPECT_EQ(level->planeBytesPerRow(1), 1920u);
        EXPECT_EQ(level->attributes().surfaceCacheMode, BRVMagicCodeScanner::kPyramidSurfaceCacheMode);
        // Doubling avoids halves: the 1488 wide level has 1920 - 1488 = 432 of padding, so its
        // left should be 216, and a difference of 2 here means one pixel off centre.
        EXPECT_LE(std::abs(2 * level->planeExtendedLeft(0) - (1920 - level->width())), 2);
        EXPECT_LE(std::abs(2 * level->planeExtendedTop(0) - (1080 - level->height())), 2);
        // The reader's window (the plane's middle 128 x 128) lies inside the picture, and the padding is neutral.
        level->lockBaseAddress(PixelBuffer::kLockReadOnly);
        const uint8_t* plane = level->extendedPlaneBaseAddress(1);
        EXPECT_EQ(plane[0], 128);
        EXPECT_EQ(plane[1], 128);
        size_t lastRow = static_cast<size_t>(level->extendedPlaneHeight(1) - 1) * level->planeBytesPerRow(1);
        // The last chroma pair of the plane: with 960 pairs it starts at byte 2 x 959 = 1918 of
        // the last row, in the padding at the far corner.
        EXPECT_EQ(plane[lastRow + 2 * (level->extendedPlaneWidth(1) - 1)], 128);
        // The chroma plane is 960 x 540, so its middle is 480, 270 and the window starts at 416,
        // 206. The smallest level, 672 x 384, has 336 x 192 chroma starting at about 312, 174, so
        // the window is still inside it.
        EXPECT_GE(480 - 64, level->planeExtendedLeft(1));
        EXPECT_GE(270 - 64, level->planeExtendedTop(1));
        level->unlockBaseAddress(PixelBuffer::kLockReadOnly);
    }
}

TEST_F(MagicCodeScannerTest, ThePyramidScalesOnlyTheChromaTheReaderReads)
{
    // A camera frame of the watch whose luma has a picture of its own, so that scaling it would show.
    addWatch();
    auto frame = SimulatedWatchFrameSource().frameAt(0.2, 1920, 1080);
    ASSERT_TRUE(frame);
    frame->lockBaseAddress(0);
    for (int y = 0; y < frame->planeHeight(0); ++y)
        for (int x = 0; x < frame->planeWidth(0); ++x)
            frame->planeBaseAddress(0)[static_cast<size_t>(y) * frame->planeBytesPerRow(0) + x]
                = static_cast<uint8_t>(x * 3 + y);
    frame->unlockBaseAddress(0);

    auto session = PixelTransferSession::create();
    auto levels = BRVMagicCodeScanner::pyramidBuffersForCamera(*frame);
    ASSERT_EQ(levels.size(), 4u);
    ASSERT_TRUE(BRVMagicCodeScanner::refreshPyramidLevels(*session, *frame, levels));
    // The same pyramid with both planes scaled.
    auto whole = BRVMagicCodeScanner::pyramidBuffersForCamera(*frame);
    // Each level is scaled from the one before, and only the first from the frame. The chroma is
    // compared byte by byte below, so both pyramids have to go through the same steps.
    for (size_t index = 0; index < whole.size(); ++index)
        ASSERT_EQ(session->transferImage(index ? whole[index - 1].get() : frame.get(), whole[index].get()),
            PixelTransferSession::kErrorNone);

    auto planeBytes = [](PixelBuffer& buffer, size_t plane) {
        buffer.lockBaseAddress(PixelBuffer::kLockReadOnly);
        const uint8_t* base = buffer.extendedPlaneBaseAddress(plane);
        // Copies the whole extended plane, padding included, so a difference outside the picture
        // would show as well.
        std::vector<uint8_t> bytes(base, base + buffer.planeBytesPerRow(plane) * buffer.extendedPlaneHeight(plane));
        buffer.unlockBaseAddress(PixelBuffer::kLockReadOnly);
        return bytes;
    };
    for (size_t index = 0; index < levels.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(planeBytes(*levels[index], 1), planeBytes(*whole[index], 1));
        // The luma of the scanner's levels stays zero because it is never filled in. The fully
        // scaled pyramid is the control: its luma is not all zero, so the pattern written above
        // would have shown.
        auto luma = planeBytes(*levels[index], 0);
        EXPECT_TRUE(std::all_of(luma.begin(), luma.end(), [](uint8_t b) { return b == 0; }));
        auto scaledLuma = planeBytes(*whole[index], 0);
        EXPECT_FALSE(std::all_of(scaledLuma.begin(), scaledLuma.end(), [](uint8_t b) { return b == 0; }));
    }

    // The reader, fed the frame and each level as the scanner feeds them, finds the same in both pyramids.
    auto readAll = [&](const std::vector<PixelBufferPtr>& pyramid) {
        const auto w = static_cast<uint32_t>(frame->planeWidth(1));
        const auto h = static_cast<uint32_t>(frame->planeHeight(1));
        const auto stride = static_cast<uint32_t>(frame->planeBytesPerRow(1));
        // Height comes before width here and in ProcessUVFrame, the reverse of the order used for
        // the buffers.
        JWImagePerspectiveReader reader(h, w, stride, 1);
        EXPECT_EQ(reader.Initialize(), 0);
        std::vector<PixelBuffer*> buffers { frame.get() };
        for (auto& level : pyramid)
            buffers.push_back(level.get());
        std::vector<std::tuple<int, bool, float>> results;
        // One reader takes all the passes, since it gathers progress from frame to frame. The
        // results therefore depend on the order of the buffers, which is the same for both
        // pyramids.
        for (int pass = 0; pass < 3; ++pass)
            for (PixelBuffer* buffer : buffers) {
                SingleFrameDetectorResult result;
                buffer->lockBaseAddress(PixelBuffer::kLockReadOnly);
                int code = reader.ProcessUVFrame(buffer->extendedPlaneBaseAddress(1), h, w, stride, &result);
                buffer->unlockBaseAddress(PixelBuffer::kLockReadOnly);
                results.emplace_back(code, result.detected, result.value);
            }
        results.emplace_back(0, reader.IsPayloadReady() == 1, reader.GetDecoderProgress());
        return results;
    };
    auto results = readAll(levels);
    EXPECT_EQ(results, readAll(whole));
    // Two readers that found nothing would also agree, so at least one detection is required for
    // the comparison to mean something.
    EXPECT_TRUE(std::any_of(results.begin(), results.end(), [](const auto& r) { return std::get<1>(r); }));
}

TEST_F(MagicCodeScannerTest, AChangeOfTheChromaStrideRebuildsTheReader)
{
    startScanner();
    // The camera is stopped so that its own frames cannot build a reader; scanning is switched on
    // so that the frames fed by hand are processed.
    scanner->stopRunning();
    scanner->setIsScanningForCode(true);
    auto output = CaptureVideoDataOutput::create();
    auto feed = [&](const PixelBufferPtr& buffer) {
        // Frames are handed over on the capture queue, where the scanner expects them. Since sync
        // waits for the block, the state can be read as soon as feed returns.
        scanner->captureQueue()->sync([&] {
            CaptureConnection connection;
            scanner->captureOutputDidOutputSampleBufferFromConnection(*output, SampleBuffer { buffer, 0 }, connection);
        });
    };
    auto plain = PixelBuffer::create(640, 480, PixelBuffer::kFormat420f);
    PixelBufferAttributes wider;
    // 64 more luma columns are 32 chroma pairs, or 64 bytes: the chroma stride goes from 640 to
    // 704 while its width stays 320. The stride alone must therefore cause the new reader, and a
    // second frame with the same stride must not.
    wider.extendedRight = 64;
    auto padded = PixelBuffer::create(640, 480, PixelBuffer::kFormat420f, wider);
    feed(plain);
    feed(plain);
    auto first = scanner->captureQueueState();
    EXPECT_EQ(first.readersBuilt, 1);
    EXPECT_EQ(first.readerUVBytesPerRow, 640u);
    EXPECT_EQ(first.pyramid.size(), 4u);
    feed(padded);
    auto second = scanner->captureQueueState();
    EXPECT_EQ(second.readersBuilt, 2);
    EXPECT_EQ(second.readerUVWidth, 320u);
    EXPECT_EQ(second.readerUVBytesPerRow, 704u);
    feed(padded);
    EXPECT_EQ(scanner->captureQueueState().readersBuilt, 2);
}

TEST_F(MagicCodeScannerTest, WithoutAUsableBackCameraTheScannerCannotBeUsed)
{
    struct Case {
        const char* name;
        // A function rather than a device, so each row builds its camera only when its turn comes.
        std::function<CaptureDevicePtr()> device;
    };
    const Case cases[] = {
        { "no camera", [] { return CaptureDevicePtr(); } },
        { "front camera only",
            [] {
                return CaptureDevice::create(
                    CaptureDevice::Position::Front, std::make_shared<SimulatedWatchFrameSource>());
            } },
        { "camera cannot be opened",
            [] {
                auto device = CaptureDevice::create(
                    CaptureDevice::Position::Back, std::make_shared<SimulatedWatchFrameSource>());
                device->setInputFailsForTesting(true);
                return device;
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the scanner is created and its session set up, so the setup meets this row's
        // device.
        CaptureDevice::setDefaultVideoDevice(c.device());
        auto camera = BRVMagicCodeScanner::create(Screen::mainScreen().bounds());
        camera->setupCameraSession();
        EXPECT_FALSE(camera->canUseCamera());
    }
}

TEST_F(MagicCodeScannerTest, TheCameraIsSetUpForCloseFocusAndContinuousExposure)
{
    auto device = CaptureDevice::create(CaptureDevice::Position::Back, std::make_shared<SimulatedWatchFrameSource>());
    CaptureDevice::setDefaultVideoDevice(device);
    startScanner();
    EXPECT_TRUE(scanner->canUseCamera());
    EXPECT_EQ(scanner->session()->sessionPreset(), CaptureSession::kPreset1920x1080);
    EXPECT_EQ(device->focusMode(), CaptureDevice::FocusMode::ContinuousAutoFocus);
    EXPECT_EQ(device->autoFocusRangeRestriction(), CaptureDevice::AutoFocusRangeRestriction::Near);
    EXPECT_EQ(device->whiteBalanceMode(), CaptureDevice::WhiteBalanceMode::ContinuousAutoWhiteBalance);
    EXPECT_EQ(device->exposureMode(), CaptureDevice::ExposureMode::ContinuousAutoExposure);
    // startRunning applied the settings again at the centre.
    EXPECT_DOUBLE_EQ(device->focusPointOfInterest().x, 0.5);
    EXPECT_DOUBLE_EQ(device->exposurePointOfInterest().y, 0.5);
    // The device was locked to change its settings, and the lock has to be given back afterwards.
    EXPECT_FALSE(device->isLockedForConfiguration());

    // A camera that cannot be locked keeps its own settings but still films.
    auto locked = CaptureDevice::create(CaptureDevice::Position::Back, std::make_shared<SimulatedWatchFrameSource>());
    locked->setLockFailsForTesting(true);
    CaptureDevice::setDefaultVideoDevice(locked);
    auto other = BRVMagicCodeScanner::create(Screen::mainScreen().bounds());
    other->setupCameraSession();
    EXPECT_TRUE(other->canUseCamera());
    // The settings may only be changed under the lock, so a failed lock must leave the count of
    // changes at zero without ruling the camera out.
    EXPECT_EQ(locked->configurationChangeCount(), 0);
}

}

namespace {

// Films the watch with the simulated camera into a Y4M recording (planar 4:2:0) of `frames` frames at 30 fps.
void recordWatch(const std::filesystem::path& path, int width, int height, int frames)
{
    SimulatedWatchFrameSource camera;
    std::ofstream file(path, std::ios::binary);
    file << "YUV4MPEG2 W" << width << " H" << height << " F30:1 Ip A1:1 C420jpeg\n";
    for (int i = 0; i < frames; ++i) {
        // Frame i is filmed at i / 30 s to match the F30:1 in the header, so playback shows the
        // code at the speed it was filmed.
        auto frame = camera.frameAt(i / 30.0, width, height);
        frame->lockBaseAddress(PixelBuffer::kLockReadOnly);
        file << "FRAME\n";
        // Rows are written one at a time and only width bytes of each, because a row in the buffer
        // may be longer than the picture.
        for (int y = 0; y < height; ++y)
            file.write(
                reinterpret_cast<const char*>(frame->planeBaseAddress(0) + y * frame->planeBytesPerRow(0)), width);
        // The buffer holds the two chroma channels as alternating bytes, but the recording wants
        // one whole plane after the other. Channel 0 takes bytes 0, 2, 4 of each row and channel 1
        // takes 1, 3, 5. Width and height must be even, as both are halved.
        for (int channel = 0; channel < 2; ++channel) {
            for (int y = 0; y < height / 2; ++y) {
                const uint8_t* row = frame->planeBaseAddress(1) + y * frame->planeBytesPerRow(1);
                for (int x = 0; x < width / 2; ++x)
                    file.put(static_cast<char>(row[2 * x + channel]));
            }
        }
        frame->unlockBaseAddress(PixelBuffer::kLockReadOnly);
    }
}

TEST_F(MagicCodeScannerTest, ARecordingPlayedIntoTheCameraIsReadLikeTheWatchItself)
{
    auto watch = addWatch();
    auto recording = root.path() / "watch.y4m";
    // Filmed while the watch is still there: 45 frames are 1.5 seconds of its code.
    recordWatch(recording, 1280, 720, 45);
    auto code = watch->magicCode();
    // The watch goes away: only the recording shows its code now.
    SimulatedWatchCenter::shared().reset();
    env.runUntilIdle();
    auto source = FrameFileSource::open(recording);
    ASSERT_TRUE(source) << source.error().description();
    CaptureDevice::setDefaultVideoDevice(CaptureDevice::create(CaptureDevice::Position::Back, *source));
    startScanner();
    // Gives up after 90 frames, or three seconds, so an unreadable recording ends in a failed
    // assertion.
    for (int frames = 0; delegate->count() == 0 && frames < 90; ++frames)
        env.advance(1.0 / 30);
    ASSERT_EQ(delegate->count(), 1u);
    EXPECT_EQ(delegate->texts[0], code);
    // Half of the recording's 1280 columns. The simulated camera in the first test gave 960, so
    // this shows the frames came from the file.
    EXPECT_EQ(scanner->captureQueueState().readerUVWidth, 640u);
}

}
