/*
 * Exercises the path of a filmed picture: pixel buffers and their scaling, a capture session that
 * carries frames from a simulated camera to a delegate, and files that store frames and play them
 * back. Buffers are read between a lock and an unlock, since their plane addresses are null
 * otherwise. Session tests drive time through the task environment, so frame counts follow from
 * the seconds advanced. Simulated watches live in a shared centre that outlasts a test, so tests
 * that add one reset it. The file tests build tiny frames by hand, and one records the camera and
 * compares the playback sample by sample.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/media/CameraCapture.h"
#include "platform/media/FrameFileRecorder.h"
#include "platform/media/FrameFileSource.h"
#include "platform/media/SimulatedWatchFrameSource.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/watch/SimulatedWatchCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>

using namespace vyra;

namespace {

// The buffer must be locked by the caller, as the plane address is null otherwise. Rows are
// stepped by bytes per row, not by width, because alignment and extended pixels make a row longer
// than its picture.
uint8_t lumaAt(PixelBuffer& buffer, int x, int y)
{
    return buffer.planeBaseAddress(0)[static_cast<size_t>(y) * buffer.planeBytesPerRow(0) + x];
}

// Takes chroma coordinates, which are half the luma ones: luma pixel (6, 4) has its colour at (3,
// 2). Cb and Cr are interleaved, hence two bytes per step in x.
std::pair<uint8_t, uint8_t> chromaAt(PixelBuffer& buffer, int x, int y)
{
    const uint8_t* pair = buffer.planeBaseAddress(1) + static_cast<size_t>(y) * buffer.planeBytesPerRow(1) + 2 * x;
    return { pair[0], pair[1] };
}

TEST(PixelBuffer, PlanesExtendedPixelsAndLocking)
{
    PixelBufferAttributes attributes;
    attributes.extendedLeft = 4;
    attributes.extendedRight = 8;
    attributes.extendedTop = 2;
    attributes.extendedBottom = 6;
    auto buffer = PixelBuffer::create(20, 10, PixelBuffer::kFormat420f, attributes);
    ASSERT_TRUE(buffer);
    // Chroma has half the resolution both ways, and so do its extended pixels. Luma is 4 + 20 + 8
    // = 32 wide; chroma is 1 + 5 + 3 = 9 rows high and 2 + 10 + 4 = 16 pairs wide, which makes the
    // 32 bytes a row expected below.
    EXPECT_EQ(buffer->planeWidth(0), 20);
    EXPECT_EQ(buffer->planeWidth(1), 10);
    EXPECT_EQ(buffer->planeHeight(1), 5);
    EXPECT_EQ(buffer->extendedPlaneWidth(0), 32);
    EXPECT_EQ(buffer->extendedPlaneHeight(1), 9);
    EXPECT_EQ(buffer->planeBytesPerRow(0) % PixelBuffer::kRowAlignment, 0u);
    EXPECT_EQ(buffer->planeBytesPerRow(1), 32u);
    // Nothing to read until locked.
    EXPECT_EQ(buffer->planeBaseAddress(0), nullptr);
    ASSERT_EQ(buffer->lockBaseAddress(PixelBuffer::kLockReadOnly), 0);
    // The picture starts inside the extended plane: past one chroma row for the two luma rows on
    // top, then past two pairs of two bytes for the four luma pixels on the left.
    EXPECT_EQ(buffer->planeBaseAddress(1) - buffer->extendedPlaneBaseAddress(1),
        static_cast<ptrdiff_t>(1 * buffer->planeBytesPerRow(1) + 2 * 2));
    // Luma black, chroma neutral, extended pixels included.
    EXPECT_EQ(buffer->extendedPlaneBaseAddress(0)[0], 0);
    EXPECT_EQ(buffer->extendedPlaneBaseAddress(1)[0], 128);
    EXPECT_EQ(buffer->unlockBaseAddress(PixelBuffer::kLockReadOnly), 0);
    // Each unlock needs a lock of its own, so this second one has nothing to release and must
    // report an error.
    EXPECT_NE(buffer->unlockBaseAddress(PixelBuffer::kLockReadOnly), 0);

    struct Case {
        const char* name;
        int width, height;
        uint32_t format;
    };
    // An odd width cannot be halved for chroma, an empty picture has no pixels, and only the 4:2:0
    // layout is expected here. Each must give no buffer rather than a rounded or empty one.
    for (auto c : { Case { "odd width", 21, 10, PixelBuffer::kFormat420f },
             Case { "empty", 0, 0, PixelBuffer::kFormat420f }, Case { "another format", 20, 10, 0x42475241 } }) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PixelBuffer::create(c.width, c.height, c.format));
    }
}

TEST(PixelTransferSession, ScalesThePictureOnlyAndAveragesWhatItReduces)
{
    auto source = PixelBuffer::create(8, 4, PixelBuffer::kFormat420f);
    source->lockBaseAddress(0);
    // Columns alternate between 100 and 200, so each pixel of the half-size picture covers one of
    // each. Picking the nearest sample would give 100 or 200 instead of the mean.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            source->planeBaseAddress(0)[static_cast<size_t>(y) * source->planeBytesPerRow(0) + x] = x % 2 ? 200 : 100;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* pair = source->planeBaseAddress(1) + static_cast<size_t>(y) * source->planeBytesPerRow(1) + 2 * x;
            pair[0] = 90;
            pair[1] = 170;
        }
    source->unlockBaseAddress(0);
    // The destination's picture is 4 x 2 inside rows of 8 luma pixels. Scaling to the extended
    // width instead would write picture content over the padding checked below.
    PixelBufferAttributes padding;
    padding.extendedLeft = 2;
    padding.extendedRight = 2;
    auto half = PixelBuffer::create(4, 2, PixelBuffer::kFormat420f, padding);
    auto session = PixelTransferSession::create();
    ASSERT_EQ(session->transferImage(source.get(), half.get()), PixelTransferSession::kErrorNone);
    half->lockBaseAddress(PixelBuffer::kLockReadOnly);
    // Pairs of 100 and 200 average to 150; flat chroma stays flat; the extended pixels keep their neutral content.
    EXPECT_EQ(lumaAt(*half, 0, 0), 150);
    EXPECT_EQ(lumaAt(*half, 3, 1), 150);
    EXPECT_EQ(chromaAt(*half, 1, 0), std::make_pair(uint8_t(90), uint8_t(170)));
    EXPECT_EQ(half->extendedPlaneBaseAddress(0)[0], 0);
    EXPECT_EQ(half->extendedPlaneBaseAddress(1)[0], 128);
    half->unlockBaseAddress(PixelBuffer::kLockReadOnly);

    EXPECT_EQ(session->transferImage(nullptr, half.get()), PixelTransferSession::kErrorInvalidArgument);
    // With the destination refusing its lock the transfer has to fail as a whole, and the source
    // must not stay locked behind it, or its lock count would never balance again.
    half->setLockFailsForTesting(true);
    EXPECT_EQ(session->transferImage(source.get(), half.get()), PixelTransferSession::kErrorLock);
    EXPECT_FALSE(source->isLocked());
}

// Notes what arrives with each sample, for the test to check afterwards. The callback runs on the
// delegate's queue while the test reads from its own thread, so both sides take the mutex.
class RecordingSampleDelegate : public CaptureVideoDataOutputSampleBufferDelegate {
public:
    void captureOutputDidOutputSampleBufferFromConnection(
        CaptureVideoDataOutput&, const SampleBuffer& sample, CaptureConnection&) override
    {
        std::lock_guard lock(mutex);
        times.push_back(sample.presentationTime);
        // A call made outside any task queue is stored as an empty label, which then fails the
        // comparison with the expected queue name instead of dereferencing null.
        queues.push_back(TaskQueues::current() ? TaskQueues::current()->label() : std::string());
        formats.push_back(sample.imageBuffer->pixelFormat());
        sizes.push_back({ sample.imageBuffer->width(), sample.imageBuffer->height() });
    }
    std::mutex mutex;
    std::vector<double> times;
    std::vector<std::string> queues;
    std::vector<uint32_t> formats;
    std::vector<std::pair<int, int>> sizes;
};

class CaptureSessionTest : public ::testing::Test {
protected:
    // The first run lets pending work finish while the watches still exist; the second clears
    // whatever the reset itself has posted. Without the reset, a watch added by one test would be
    // filmed by the next.
    void TearDown() override
    {
        env.runUntilIdle();
        SimulatedWatchCenter::shared().reset();
        env.runUntilIdle();
    }
    vyra::testing::TaskEnvironment env;
    vyra::testing::ScopedRoot root;
};

TEST_F(CaptureSessionTest, FramesOfThePresetReachTheDelegateOnItsQueueAtTheCameraRate)
{
    auto device = CaptureDevice::create(CaptureDevice::Position::Back, std::make_shared<SimulatedWatchFrameSource>());
    auto input = CaptureDeviceInput::deviceInputWithDevice(device);
    ASSERT_TRUE(input);
    auto delegate = std::make_shared<RecordingSampleDelegate>();
    auto output = CaptureVideoDataOutput::create();
    output->setSampleBufferDelegateQueue(delegate, TaskQueues::createSerial("test.capture"));
    // The refused format must leave the output as it was: the samples below are still expected in
    // 4:2:0.
    EXPECT_FALSE(output->setVideoSettingsPixelFormat(0x42475241));
    auto session = CaptureSession::create();
    // The input, output and preset are changed as one configuration, and the device's format is
    // checked once it has been committed.
    session->beginConfiguration();
    session->addInput(*input);
    session->addOutput(output);
    EXPECT_TRUE(session->canSetSessionPreset(CaptureSession::kPreset1280x720));
    session->setSessionPreset(CaptureSession::kPreset1280x720);
    session->commitConfiguration();
    EXPECT_EQ(device->activeFormat().width, 1280);
    // The input is already part of the session, so it cannot be added a second time.
    EXPECT_FALSE(session->canAddInput(*input));

    session->startRunning();
    // Half a second at 30 frames a second gives 15 samples. The second half second passes after
    // the stop and must add none; a session that kept filming would reach about 30.
    env.advance(0.5);
    session->stopRunning();
    env.advance(0.5);
    std::lock_guard lock(delegate->mutex);
    EXPECT_EQ(delegate->times.size(), 15u);
    for (size_t i = 0; i < delegate->times.size(); ++i) {
        EXPECT_EQ(delegate->queues[i], "test.capture");
        EXPECT_EQ(delegate->formats[i], PixelBuffer::kFormat420f);
        EXPECT_EQ(delegate->sizes[i], std::make_pair(1280, 720));
    }
    EXPECT_NEAR(delegate->times[1] - delegate->times[0], 1.0 / 30, 1e-9);
    EXPECT_TRUE(session->latestFrame());
}

// Presets are judged against what the device of the added input can film: 1920 x 1080 exceeds 640
// x 480, while the medium preset fits. An unknown preset name is refused rather than treated as a
// default.
TEST_F(CaptureSessionTest, ACameraThatFilmsLessRefusesTheLargerPreset)
{
    CaptureDevice::Capabilities small;
    small.maxWidth = 640;
    small.maxHeight = 480;
    auto device
        = CaptureDevice::create(CaptureDevice::Position::Back, std::make_shared<SimulatedWatchFrameSource>(), small);
    auto session = CaptureSession::create();
    session->addInput(*CaptureDeviceInput::deviceInputWithDevice(device));
    EXPECT_FALSE(session->canSetSessionPreset(CaptureSession::kPreset1920x1080));
    EXPECT_TRUE(session->canSetSessionPreset(CaptureSession::kPresetMedium));
    EXPECT_FALSE(session->canSetSessionPreset("no such preset"));
}

TEST_F(CaptureSessionTest, ARuntimeErrorStopsTheSessionAndIsPosted)
{
    auto device = CaptureDevice::create(CaptureDevice::Position::Back, std::make_shared<SimulatedWatchFrameSource>());
    auto session = CaptureSession::create();
    session->addInput(*CaptureDeviceInput::deviceInputWithDevice(device));
    // The observer is limited to this session's notifications and counts them through a reference.
    // The counter is atomic in case it is called on another thread, and the token is removed
    // before the counter goes out of scope.
    std::atomic<int> errors { 0 };
    auto token = EventCenter::defaultCenter().observe(
        CaptureSession::kRuntimeErrorNotification, [&](const Notification&) { ++errors; }, session.get());
    session->startRunning();
    session->failWithRuntimeError(Error::withDescription(kPlatformErrorDomain, kErrorIO, "sensor lost"));
    // Lets the stop and the posting take effect before they are checked. Exactly one notification
    // is expected for one failure.
    env.runUntilIdle();
    EXPECT_FALSE(session->isRunning());
    EXPECT_EQ(errors.load(), 1);
    token->remove();
}

TEST_F(CaptureSessionTest, TheWatchsCodeIsFilmedOnlyWhileItShowsIt)
{
    SimulatedWatchFrameSource source;
    // With no watch in the centre the scene is plain: neutral chroma of 128 and the fixed scene
    // luma, with no code reported as filmed.
    auto empty = source.frameAt(0, 64, 48);
    ASSERT_TRUE(empty);
    EXPECT_EQ(source.lastFilmedCode(), "");
    empty->lockBaseAddress(PixelBuffer::kLockReadOnly);
    EXPECT_EQ(chromaAt(*empty, 10, 10), std::make_pair(uint8_t(128), uint8_t(128)));
    EXPECT_EQ(lumaAt(*empty, 3, 3), SimulatedWatchFrameSource::kSceneLuma);
    empty->unlockBaseAddress(PixelBuffer::kLockReadOnly);

    auto watch = SimulatedWatchCenter::shared().addWatch(SimulatedWatchIdentity {});
    ASSERT_TRUE(watch);
    auto filmed = source.frameAt(0.01, 640, 480);
    EXPECT_EQ(source.lastFilmedCode(), (*watch)->magicCode());
    filmed->lockBaseAddress(PixelBuffer::kLockReadOnly);
    // At 640 x 480 the chroma plane is 320 x 240, so this walks the middle row across 120 samples
    // around the centre. A sample counts as coloured when Cb and Cr together stray more than 10
    // from neutral; more than 20 such samples show that the code is in the picture.
    int coloured = 0;
    for (int x = 100; x < 220; ++x) {
        auto [cb, cr] = chromaAt(*filmed, x, 120);
        coloured += std::abs(cb - 128) + std::abs(cr - 128) > 10;
    }
    filmed->unlockBaseAddress(PixelBuffer::kLockReadOnly);
    EXPECT_GT(coloured, 20);
}

class FrameFileTest : public ::testing::Test {
protected:
    // The stream is a temporary that closes at the end of its statement, so the bytes are in the
    // file before the path is handed to a reader.
    std::filesystem::path write(const std::string& name, const std::string& bytes)
    {
        auto path = root.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A planar 4:2:0 frame of 4 x 2: luma `y`, Cb `cb`, Cr `cr` everywhere.
    static std::string frame(char y, char cb, char cr)
    {
        // Eight luma bytes for 4 x 2 pixels, then two Cb and two Cr bytes for the 2 x 1 chroma
        // samples: 12 bytes a frame, with the chroma planes apart rather than interleaved.
        return std::string(8, y) + std::string(2, cb) + std::string(2, cr);
    }
    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
};

TEST_F(FrameFileTest, Y4MFramesArePlayedInTheCamerasFormAndLoop)
{
    auto path = write("two.y4m",
        "YUV4MPEG2 W4 H2 F10:1 Ip A1:1 C420jpeg\nFRAME\n" + frame(10, 20, 30) + "FRAME\n" + frame(40, 50, 60));
    auto source = FrameFileSource::open(path);
    ASSERT_TRUE(source) << source.error().description();
    EXPECT_EQ((*source)->frameCount(), 2u);
    EXPECT_DOUBLE_EQ((*source)->framesPerSecond(), 10);
    // The file's own size wins over the one asked for, as its frames are not scaled.
    EXPECT_EQ((*source)->frameSizeForRequestedSize(1920, 1080), std::make_pair(4, 2));
    struct Case {
        double seconds;
        uint8_t luma, cb, cr;
    };
    // At 10 frames a second each step of 0.1 s moves one frame on, so the third request runs past
    // the two frames and comes back to the first. The chroma check also shows that the separate Cb
    // and Cr planes were joined into pairs.
    for (auto c : { Case { 5.0, 10, 20, 30 }, Case { 5.1, 40, 50, 60 }, Case { 5.2, 10, 20, 30 } }) {
        SCOPED_TRACE(c.seconds);
        auto buffer = (*source)->frameAt(c.seconds, 0, 0);
        ASSERT_TRUE(buffer);
        buffer->lockBaseAddress(PixelBuffer::kLockReadOnly);
        EXPECT_EQ(lumaAt(*buffer, 3, 1), c.luma);
        EXPECT_EQ(chromaAt(*buffer, 1, 0), std::make_pair(c.cb, c.cr));
        buffer->unlockBaseAddress(PixelBuffer::kLockReadOnly);
    }
}

TEST_F(FrameFileTest, RawFramesNeedTheirSizeAndBadFilesAreRefused)
{
    // Three frames of 12 bytes and two stray bytes make 38, which holds three whole frames. For
    // raw files the remainder is ignored, unlike the short Y4M frame refused below.
    auto raw = write("three.yuv", frame(1, 2, 3) + frame(4, 5, 6) + frame(7, 8, 9) + "xx");
    auto source = FrameFileSource::open(raw, std::make_pair(4, 2), 30);
    ASSERT_TRUE(source);
    EXPECT_EQ((*source)->frameCount(), 3u);
    auto last = (*source)->frame(2);
    last->lockBaseAddress(PixelBuffer::kLockReadOnly);
    EXPECT_EQ(chromaAt(*last, 0, 0), std::make_pair(uint8_t(8), uint8_t(9)));
    last->unlockBaseAddress(PixelBuffer::kLockReadOnly);

    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::pair<int, int>> rawSize;
    };
    // Each case breaks one need: a raw file carries no size of its own, 4:2:0 needs even sides,
    // 4:4:4 has 24 bytes where 12 would be read, and a Y4M frame must be complete and be followed
    // by another frame marker or the end.
    const Case cases[] = {
        { "raw without a size", frame(1, 2, 3), std::nullopt },
        { "odd raw size", frame(1, 2, 3), std::make_pair(3, 2) },
        { "4:4:4 Y4M", "YUV4MPEG2 W4 H2 C444\nFRAME\n" + std::string(24, 0), std::nullopt },
        { "Y4M without a size", "YUV4MPEG2 F30:1\nFRAME\n" + frame(1, 2, 3), std::nullopt },
        { "Y4M with a short frame", "YUV4MPEG2 W4 H2\nFRAME\n" + std::string(5, 0), std::nullopt },
        { "garbage between frames", "YUV4MPEG2 W4 H2\nFRAME\n" + frame(1, 2, 3) + "JUNK\n", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(FrameFileSource::open(write("bad", c.bytes), c.rawSize));
    }
    EXPECT_FALSE(FrameFileSource::open(root.path() / "missing.y4m"));
}

TEST_F(FrameFileTest, ARateThatIsNoSaneNumberIsRefusedWithTheFilesName)
{
    // Found by fuzzing: F1e999:1 made a NaN frame index on the first frame, F1e300:1 one that overflowed.
    for (const char* rate :
        { "F1e999:1", "F1e300:1", "F1001:1", "F0:1", "F30:0", "F-30:1", "Fnan:1", "F30:-1", "F:" }) {
        SCOPED_TRACE(rate);
        auto path = write("rate.y4m", std::string("YUV4MPEG2 W4 H2 ") + rate + "\nFRAME\n" + frame(1, 2, 3));
        auto source = FrameFileSource::open(path);
        ASSERT_FALSE(source);
        EXPECT_NE(source.error().description().find(path.string()), std::string::npos) << source.error();
        EXPECT_NE(source.error().description().find(rate), std::string::npos) << source.error();
    }
    auto raw = write("raw.yuv", frame(1, 2, 3));
    // For raw files the rate comes from the caller instead of a header, and the same limits apply.
    // NaN needs a check of its own kind, since it compares false with both bounds.
    for (double rate :
        { 0.0, -1.0, 1001.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() }) {
        SCOPED_TRACE(rate);
        auto source = FrameFileSource::open(raw, std::make_pair(4, 2), rate);
        ASSERT_FALSE(source);
        EXPECT_NE(source.error().description().find(raw.string()), std::string::npos) << source.error();
    }
    // The film rates in use, fractional ones too, and the fastest allowed, which plays on for years of clock.
    for (const char* rate : { "F30000:1001", "F24:1", "F1000:1", "F1:10" }) {
        SCOPED_TRACE(rate);
        auto source = FrameFileSource::open(
            write("fine.y4m", std::string("YUV4MPEG2 W4 H2 ") + rate + "\nFRAME\n" + frame(1, 2, 3)));
        ASSERT_TRUE(source) << source.error();
        ASSERT_TRUE((*source)->frameAt(1, 0, 0));
        // At 1000 frames a second this is about 1e15 frames on, which still fits a 64-bit index
        // and is exact in a double. A 32-bit index would overflow.
        EXPECT_TRUE((*source)->frameAt(1 + 1e12, 0, 0));
    }
}

// What the camera model films, written and played back: every sample comes back where it was, at the file's rate.
TEST_F(FrameFileTest, ARecordingOfTheCameraPlaysBackFrameForFrame)
{
    // This fixture does not reset the shared centre after each test, so the test does it at both
    // ends. A leftover watch could otherwise change what is filmed.
    SimulatedWatchCenter::shared().reset();
    auto watch = SimulatedWatchCenter::shared().addWatch({});
    ASSERT_TRUE(watch);
    (*watch)->setNearby(true);
    environment.runUntilIdle();
    // Without sensor noise the same exposure films the same picture twice.
    auto settings = SimulatedWatchFrameSource::defaultSettings();
    settings.noiseSigma = 0;
    SimulatedWatchFrameSource camera(settings);
    auto path = root.path() / "filmed.y4m";
    auto recorder = FrameFileRecorder::create(path, 64, 48, 29.97);
    ASSERT_TRUE(recorder) << recorder.error().description();
    // The frames are taken at 10.0 + i / 29.97 seconds; the comparison below films again at those
    // same instants, or the watch's animated code could differ.
    ASSERT_TRUE((*recorder)->record(camera, 10.0, 3).ok());
    // The recording is finished before it is opened, so that the reader finds all three frames in
    // the file.
    ASSERT_TRUE((*recorder)->finish().ok());
    EXPECT_EQ((*recorder)->framesWritten(), 3);
    EXPECT_EQ(camera.lastFilmedCode(), (*watch)->magicCode());

    auto played = FrameFileSource::open(path);
    ASSERT_TRUE(played) << played.error().description();
    EXPECT_EQ((*played)->frameCount(), 3u);
    // The rate must survive the header's whole-number ratio. Writing the usual 30000:1001 for it
    // would give 29.97003, too far off for this tolerance.
    EXPECT_NEAR((*played)->framesPerSecond(), 29.97, 1e-9);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto original = camera.frameAt(10.0 + i / 29.97, 64, 48);
        auto copy = (*played)->frame(i);
        ASSERT_TRUE(original && copy);
        original->lockBaseAddress(PixelBuffer::kLockReadOnly);
        copy->lockBaseAddress(PixelBuffer::kLockReadOnly);
        // Luma is compared over 64 x 48 and chroma over 32 x 24. Counting the differences gives
        // one failure a frame instead of thousands.
        int differing = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x)
                differing += lumaAt(*original, x, y) != lumaAt(*copy, x, y);
        }
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 32; ++x)
                differing += chromaAt(*original, x, y) != chromaAt(*copy, x, y);
        }
        EXPECT_EQ(differing, 0);
        original->unlockBaseAddress(PixelBuffer::kLockReadOnly);
        copy->unlockBaseAddress(PixelBuffer::kLockReadOnly);
    }
    SimulatedWatchCenter::shared().reset();
    environment.runUntilIdle();
}

TEST_F(FrameFileTest, ARecordingRefusesSizesRatesAndFramesItCannotHold)
{
    struct Case {
        const char* name;
        int width, height;
        double rate;
    };
    const Case cases[] = {
        { "odd width", 5, 4, 30 },
        { "too small", 0, 2, 30 },
        { "no rate", 4, 2, 0 },
        { "endless rate", 4, 2, std::numeric_limits<double>::infinity() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(FrameFileRecorder::create(root.path() / "bad.y4m", c.width, c.height, c.rate));
    }
    // A regular file stands where a folder is needed, so the recording cannot be created; a folder
    // that is merely absent is made on the way.
    write("a-file", "");
    EXPECT_FALSE(FrameFileRecorder::create(root.path() / "a-file" / "a.y4m", 4, 2, 30));
    EXPECT_TRUE(FrameFileRecorder::create(root.path() / "new-folder" / "a.y4m", 4, 2, 30));

    auto recorder = FrameFileRecorder::create(root.path() / "small.y4m", 4, 2, 30);
    ASSERT_TRUE(recorder);
    // An 8 x 2 buffer does not fit a 4 x 2 recording. It is refused rather than cropped or scaled,
    // and the frame count stays at zero.
    auto larger = PixelBuffer::create(8, 2, PixelBuffer::kFormat420f);
    EXPECT_FALSE((*recorder)->append(*larger).ok());
    EXPECT_EQ((*recorder)->framesWritten(), 0);
}

}
