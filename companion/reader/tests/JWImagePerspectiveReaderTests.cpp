// The reader's public lifecycle: construction, entry checks, Reset and what it builds.
#include "companion/reader/JWImagePerspectiveReader.h"
#include "companion/reader/ReaderResult.h"
#include "companion/reader/tests/CodeStream.h"

#include <gtest/gtest.h>

#include <vector>

// Stays outside the unnamed namespace, since a struct declared in there would be a different type
// from any the reader can name as a friend.
struct JWImagePerspectiveReaderTestAccess {
    // Makes the next Reset fail part-way (a geometry centred at row 0 is refused).
    static void breakSizes(JWImagePerspectiveReader& reader) { reader.m_height = 0; }
};

namespace {

constexpr uint32_t kHeight = 160;
constexpr uint32_t kWidth = 176;

TEST(JWImagePerspectiveReader, EntryChecksComeInOrderAndLeaveTheResultAlone)
{
    struct Case {
        const char* name;
        bool initialise;
        uint32_t constructedBytesPerRow;
        bool plane;
        uint32_t height;
        uint32_t width;
        uint32_t bytesPerRow;
        int expected;
    };
    // The rows pin the order of the checks: readiness, null plane, rows shorter than two bytes per
    // pixel, then a difference from the constructed sizes. Rows with two faults show which one is
    // reported. A reader constructed with 351 bytes per row still initialises; it is the frame
    // that gets refused.
    const Case cases[] = {
        { "not ready before Initialize", false, 2 * kWidth, true, kHeight, kWidth, 2 * kWidth, kReaderNotReady },
        { "not ready wins over a null plane", false, 2 * kWidth, false, 1, 1, 0, kReaderNotReady },
        { "null plane", true, 2 * kWidth, false, kHeight, kWidth, 2 * kWidth, kReaderNullPointer },
        { "null plane wins over short rows", true, 2 * kWidth, false, kHeight, kWidth, 10, kReaderNullPointer },
        { "rows shorter than the width", true, 2 * kWidth, true, kHeight, kWidth, 2 * kWidth - 1, kReaderBadArgument },
        { "short rows even when they are the constructor's", true, 2 * kWidth - 1, true, kHeight, kWidth,
            2 * kWidth - 1, kReaderBadArgument },
        { "short rows win over a different height", true, 2 * kWidth, true, kHeight + 1, kWidth, 2 * kWidth - 1,
            kReaderBadArgument },
        { "different height", true, 2 * kWidth, true, kHeight - 1, kWidth, 2 * kWidth, kReaderNotInitialised },
        { "different width", true, 2 * kWidth + 8, true, kHeight, kWidth + 1, 2 * kWidth + 8, kReaderNotInitialised },
        { "different bytes per row", true, 2 * kWidth, true, kHeight, kWidth, 2 * kWidth + 16, kReaderNotInitialised },
    };
    // Large enough for the longest rows in the table, 160 rows of 368 bytes plus 64, so each case
    // could be read in full without leaving the buffer.
    std::vector<uint8_t> plane(kHeight * (2 * kWidth + 16) + 64, 128);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JWImagePerspectiveReader reader(kHeight, kWidth, c.constructedBytesPerRow, 1);
        if (c.initialise) {
            ASSERT_EQ(reader.Initialize(), kReaderSuccess);
        }
        // Starts from values that a cleared result does not have, so a refused call that touched
        // it would show.
        SingleFrameDetectorResult result { true, 3.5f };
        EXPECT_EQ(reader.ProcessUVFrame(c.plane ? plane.data() : nullptr, c.height, c.width, c.bytesPerRow, &result),
            c.expected);
        EXPECT_TRUE(result.detected);
        EXPECT_EQ(result.value, 3.5f);
    }
}

TEST(JWImagePerspectiveReader, AnAcceptedFrameClearsTheResult)
{
    JWImagePerspectiveReader reader(kHeight, kWidth, 2 * kWidth, 1);
    ASSERT_EQ(reader.Initialize(), kReaderSuccess);
    EXPECT_TRUE(reader.initialised());
    std::vector<uint8_t> plane(kHeight * 2 * kWidth, 128);
    SingleFrameDetectorResult result { true, 3.5f };
    // A flat plane holds no code, yet the frame is accepted: finding nothing is success with a
    // cleared result, not an error.
    EXPECT_EQ(reader.ProcessUVFrame(plane.data(), kHeight, kWidth, 2 * kWidth, &result), kReaderSuccess);
    EXPECT_FALSE(result.detected);
    EXPECT_EQ(result.value, 0.0f);
    // No result structure is fine too.
    EXPECT_EQ(reader.ProcessUVFrame(plane.data(), kHeight, kWidth, 2 * kWidth, nullptr), kReaderSuccess);
}

TEST(JWImagePerspectiveReader, ScaleOutsideOneToFourIsStoredAsOne)
{
    struct Case {
        uint32_t given;
        int32_t stored;
    };
    for (Case c : { Case { 0, 1 }, Case { 1, 1 }, Case { 2, 2 }, Case { 4, 4 }, Case { 5, 1 }, Case { 1000, 1 } }) {
        // 512 rows: the window still fits the level at scale 4.
        JWImagePerspectiveReader reader(512, 640, 1280, c.given);
        // The scale is settled in the constructor, while internal() stays null until a Reset
        // builds it.
        EXPECT_EQ(reader.scale(), c.stored) << c.given;
        EXPECT_EQ(reader.internal(), nullptr);
        ASSERT_EQ(reader.Reset(), kReaderSuccess) << c.given;
        const BlockGeometry* geometry = reader.internal()->config->GetGeometry(0);
        ASSERT_NE(geometry, nullptr);
        EXPECT_EQ(geometry->scale, c.stored);
        // Centres are in pixels of the reduced level: at scale 4 the plane becomes 160 by 128 and
        // the centre is (80, 64), with exactly the 64 rows a 128-row window needs on each side.
        EXPECT_EQ(geometry->centreX, 640 / (2 * c.stored));
        EXPECT_EQ(geometry->centreY, 512 / (2 * c.stored));
    }
}

TEST(JWImagePerspectiveReader, ResetBuildsOneKeyAndNineGeometriesEveryTime)
{
    JWImagePerspectiveReader reader(kHeight, kWidth, 2 * kWidth, 1);
    // Before the first Reset the getters answer with zero or null, but the payload size is already
    // its fixed 110.
    EXPECT_EQ(reader.GetDecoderProgress(), 0.0f);
    EXPECT_EQ(reader.IsPayloadReady(), 0);
    EXPECT_EQ(reader.GetPayloadBytePtr(), nullptr);
    EXPECT_EQ(reader.GetNPayloadBytes(), 110);
    // Three rounds show that Reset replaces what it built: if it appended, the counts of
    // geometries, hypotheses and keys would grow with each round.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(reader.Reset(), kReaderSuccess);
        const InternalDataStructPersp* internal = reader.internal();
        ASSERT_NE(internal, nullptr);
        EXPECT_TRUE(reader.ready());
        EXPECT_EQ(internal->config->GetGeometryCount(), 9u);
        EXPECT_EQ(internal->config->hypothesisCount(), 9u);
        EXPECT_EQ(internal->reader->keyChain().count(), 1u);
        EXPECT_EQ(internal->reader->keyChain().key(0)->length(), 136);
        // The block reader points at the configuration held beside it, so the two have to be kept
        // in step; a stale pointer would fail here.
        EXPECT_EQ(internal->reader->config(), internal->config.get());
        EXPECT_EQ(internal->reader->maxReads(), 1u);
        EXPECT_EQ(internal->reader->statsParamA(), 0);
        EXPECT_EQ(internal->fountain->k(), 114u);
        EXPECT_EQ(internal->fountain->rows(), 0u);
        EXPECT_EQ(internal->fountain->capacity(), 136u);
        EXPECT_EQ(reader.GetDecoderProgress(), 0.0f);
        EXPECT_EQ(reader.GetNPayloadBytes(), 110);
    }
    const auto& hypotheses = *reader.internal()->config;
    // One untilted hypothesis, then two rings of four directions at 18 and 24 degrees.
    const float expectedTilt[9] = { 0, 18, 18, 18, 18, 24, 24, 24, 24 };
    const float expectedRotation[9] = { 0, 0, 90, 180, 270, 0, 90, 180, 270 };
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(hypotheses.hypothesis(i).tiltDegrees, expectedTilt[i]);
        EXPECT_EQ(hypotheses.hypothesis(i).rotationDegrees, expectedRotation[i]);
        // The untilted one has a focal of 0; the others get 176 / 1296 * 1800, about 244.4. The
        // comparison is exact, so the division has to come before the multiplication, in the same
        // float type.
        EXPECT_EQ(hypotheses.hypothesis(i).focal, i ? float(kWidth) / 1296 * 1800 : 0.0f);
    }
}

TEST(JWImagePerspectiveReader, PlanesTheDetectionWindowCannotFitAreRefused)
{
    struct Case {
        const char* name;
        uint32_t height;
        uint32_t width;
        uint32_t scale;
        int expected;
    };
    // Both sides divided by the scale must reach 128: 127 fails at scale 1, and 255 at scale 2
    // leaves 127. The 4400-wide plane is large enough and fails for its coefficients instead.
    // Height comes before width in each entry, unlike in the first name.
    std::vector<Case> cases = {
        { "49 x 58", 58, 49, 1, kReaderSetupFailed },
        { "one short of the window across", 160, 127, 1, kReaderSetupFailed },
        { "one short of the window down", 127, 160, 1, kReaderSetupFailed },
        { "the window at scale 2 needs twice the plane", 255, 512, 2, kReaderSetupFailed },
        { "a coefficient past 32 bits", 160, 4400, 1, kReaderSetupFailed },
        { "just the window", 128, 128, 1, kReaderSuccess },
        { "just the window at scale 2", 256, 256, 2, kReaderSuccess },
    };
    // Planes whose tilted maps once lost their last term (and overflowed the conversion) while Reset succeeded.
    for (uint32_t width = 50; width <= 87; ++width) {
        // Of the 38 widths, 64 to 67 are left out of the list, so 34 cases are added.
        if (width < 64 || width >= 68)
            cases.push_back({ "160 rows, narrow", 160, width, 1, kReaderSetupFailed });
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        // The 49-wide case has padded rows, 116 bytes where 98 would do; the rest are packed
        // tightly.
        uint32_t bytesPerRow = c.width == 49 ? 116 : 2 * c.width;
        JWImagePerspectiveReader reader(c.height, c.width, bytesPerRow, c.scale);
        EXPECT_EQ(reader.Initialize(), c.expected);
        EXPECT_EQ(reader.ready(), c.expected == kReaderSuccess);
        EXPECT_EQ(reader.initialised(), c.expected == kReaderSuccess);
        // An accepted size must also get through a frame, which matters most for 128 by 128, where
        // the window reaches every edge of the plane.
        if (c.expected == kReaderSuccess) {
            std::vector<uint8_t> plane(size_t(c.height) * bytesPerRow, 128);
            EXPECT_EQ(reader.ProcessUVFrame(plane.data(), c.height, c.width, bytesPerRow, nullptr), kReaderSuccess);
        }
    }
}

TEST(JWImagePerspectiveReader, AReaderOfNoRowsCannotBeReset)
{
    JWImagePerspectiveReader reader(0, kWidth, 2 * kWidth, 1);
    EXPECT_EQ(reader.Initialize(), kReaderSetupFailed);
    EXPECT_FALSE(reader.ready());
    EXPECT_FALSE(reader.initialised());
    EXPECT_EQ(reader.GetDecoderProgress(), 0.0f);
    std::vector<uint8_t> plane(2 * kWidth, 128);
    // The given height matches the constructed one, so the refusal comes from the failed set-up
    // alone.
    EXPECT_EQ(reader.ProcessUVFrame(plane.data(), 0, kWidth, 2 * kWidth, nullptr), kReaderNotReady);
}

TEST(JWImagePerspectiveReader, AResetDropsThePayloadAndAFailedOneLeavesNothingBehind)
{
    auto payload = vyra::testing::textPayload("reset drops the payload");
    auto renderer = *vyra::PairingCodeRenderer::forPayload(payload);
    vyra::CameraSettings settings;
    settings.width = 288;
    settings.height = 256;
    settings.chipScale = 0.8;
    settings.supersampling = 2;
    settings.framesPerSecond = 10;
    vyra::testing::CodeStream stream(renderer, settings);
    ASSERT_TRUE(stream.runUntilPayload(16));
    EXPECT_EQ(stream.payload(), payload);

    // A successful Reset starts collecting again.
    ASSERT_EQ(stream.reader.Reset(), kReaderSuccess);
    EXPECT_EQ(stream.reader.IsPayloadReady(), 0);
    EXPECT_EQ(stream.reader.GetPayloadBytePtr(), nullptr);
    EXPECT_EQ(stream.reader.GetDecoderProgress(), 0.0f);
    // The second limit counts from the frames already in the stream, giving the restarted reader
    // 16 more.
    size_t taken = stream.frames.size();
    ASSERT_TRUE(stream.runUntilPayload(int(taken) + 16));
    EXPECT_EQ(stream.payload(), payload);

    // A failed one discards the fountain state, and with it the payload that pointed into it.
    JWImagePerspectiveReaderTestAccess::breakSizes(stream.reader);
    EXPECT_EQ(stream.reader.Reset(), kReaderSetupFailed);
    EXPECT_FALSE(stream.reader.ready());
    EXPECT_EQ(stream.reader.IsPayloadReady(), 0);
    EXPECT_EQ(stream.reader.GetPayloadBytePtr(), nullptr);
    EXPECT_EQ(stream.reader.GetDecoderProgress(), 0.0f);
    // The plane has the size the reader was built with. The reader's own height is now 0, but
    // readiness is checked before sizes, so kReaderNotReady is what comes back.
    std::vector<uint8_t> plane(size_t(settings.height) * 2 * settings.width, 128);
    EXPECT_EQ(stream.reader.ProcessUVFrame(plane.data(), uint32_t(settings.height), uint32_t(settings.width),
                  uint32_t(2 * settings.width), nullptr),
        kReaderNotReady);
}

}
