/*
 * Checks the pixel transfer session against a plain reference scaler written out here. Synthetic
 * pictures are written into a source buffer plane by plane, the session scales them into a
 * destination, and the result is read back without padding and compared with the area-weighted
 * mean. Further tests surround the pictures with extended pixels to catch stray reads and writes,
 * provoke refusals, and ask for single planes. The tests touch plane memory only between locking
 * and unlocking a buffer, and release their own locks before calling the session.
 */
#include "platform/media/PixelTransferSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace vyra;

namespace {

// A plane's bytes as rows of `width * channels` samples, without padding.
struct Plane {
    int width;
    int height;
    int channels;
    std::vector<uint8_t> samples;

    // Rows follow each other without gaps and channels are interleaved: with width 4 and 2
    // channels, (x 1, y 2, c 1) is at (2 * 4 + 1) * 2 + 1 = 19. Nothing is range-checked, so
    // callers must stay inside the plane.
    uint8_t at(int x, int y, int c) const { return samples[(static_cast<size_t>(y) * width + x) * channels + c]; }
};

enum class Picture { Smooth, Detailed };

// Smooth: no detail finer than several pixels, as a camera's lens leaves it. Detailed: every sample independent.
Plane picture(Picture kind, int width, int height, int channels, uint32_t seed)
{
    Plane plane { width, height, channels, std::vector<uint8_t>(static_cast<size_t>(width) * height * channels) };
    // A fixed seed gives the same samples on every run, so a failure can be repeated. The smooth
    // picture uses the seed as a phase instead, which makes the two planes of a buffer differ
    // there as well.
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // The waves keep the smooth value between 38 and 218, so the conversion to a byte
                // cannot overflow, and 255 stays free as a marker for pixels outside the picture.
                double value = kind == Picture::Smooth
                    ? 128 + 90 * std::sin(x * 0.04 / channels + y * 0.03 + c) * std::cos(y * 0.02 - seed)
                    : static_cast<double>(random() % 256);
                plane.samples[(static_cast<size_t>(y) * width + x) * channels + c] = static_cast<uint8_t>(value);
            }
    return plane;
}

// Each destination sample the mean of the source samples under it, weighted by the area each covers.
Plane areaAverage(const Plane& source, int width, int height)
{
    Plane result { width, height, source.channels,
        std::vector<uint8_t>(static_cast<size_t>(width) * height * source.channels) };
    // Source samples per destination sample, above 1 when reducing and below 1 when enlarging.
    // From 30 to 22 columns it is about 1.364.
    const double rx = static_cast<double>(source.width) / width;
    const double ry = static_cast<double>(source.height) / height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < source.channels; ++c) {
                double sum = 0;
                double area = 0;
                // Rounding can push (y + 1) * ry slightly past the last row, so the bound is
                // capped at the source height to keep at() inside the plane. The columns are
                // capped in the same way.
                for (int j = static_cast<int>(y * ry); j < std::min<double>(source.height, (y + 1) * ry); ++j) {
                    double dy = std::min((y + 1) * ry, j + 1.0) - std::max(y * ry, static_cast<double>(j));
                    for (int i = static_cast<int>(x * rx); i < std::min<double>(source.width, (x + 1) * rx); ++i) {
                        // The weight is the overlap of source column i with the destination
                        // sample's span. At a ratio of 1.364, destination column 1 spans 1.364 to
                        // 2.727, taking 0.636 of source column 1 and 0.727 of column 2. When
                        // enlarging, the span can lie within a single source column.
                        double dx = std::min((x + 1) * rx, i + 1.0) - std::max(x * rx, static_cast<double>(i));
                        sum += dx * dy * source.at(i, j, c);
                        area += dx * dy;
                    }
                }
                // Dividing by the area actually summed, not by rx * ry, keeps the weights adding
                // up to one despite rounding. The mean of bytes stays within 0 to 255, so the cast
                // loses nothing.
                result.samples[(static_cast<size_t>(y) * width + x) * source.channels + c]
                    = static_cast<uint8_t>(std::lround(sum / area));
            }
    return result;
}

// The caller must hold the buffer's lock. Rows are copied one at a time because the buffer's
// stride may be larger than the picture's row, and the bytes between rows are left alone.
void writePicture(PixelBuffer& buffer, size_t index, const Plane& plane)
{
    uint8_t* base = buffer.planeBaseAddress(index);
    const size_t rowBytes = static_cast<size_t>(plane.width) * plane.channels;
    for (int y = 0; y < plane.height; ++y)
        std::copy_n(plane.samples.data() + y * rowBytes, rowBytes, base + y * buffer.planeBytesPerRow(index));
}

Plane readPicture(PixelBuffer& buffer, size_t index)
{
    // The samples start empty and grow row by row, leaving out the padding, so the result has the
    // same layout as a plane from areaAverage(). The caller must hold the lock here too.
    Plane plane { buffer.planeWidth(index), buffer.planeHeight(index), PixelBuffer::planeBytesPerPixel(index), {} };
    const size_t rowBytes = static_cast<size_t>(plane.width) * plane.channels;
    const uint8_t* base = buffer.planeBaseAddress(index);
    for (int y = 0; y < plane.height; ++y)
        plane.samples.insert(plane.samples.end(), base + y * buffer.planeBytesPerRow(index),
            base + y * buffer.planeBytesPerRow(index) + rowBytes);
    return plane;
}

// The planes must have the same size, as only the first one's length is used. Bytes are promoted
// to int before subtracting, so a negative difference is handled properly by abs().
int largestDifference(const Plane& a, const Plane& b)
{
    int largest = 0;
    for (size_t i = 0; i < a.samples.size(); ++i)
        largest = std::max(largest, std::abs(a.samples[i] - b.samples[i]));
    return largest;
}

// Every byte of a plane with its extended pixels.
std::vector<uint8_t> extendedBytes(PixelBuffer& buffer, size_t index)
{
    // Starts at the extended base and copies whole strides, so margins and row padding are
    // included and an index into the result splits into row and column by the stride.
    const uint8_t* base = buffer.extendedPlaneBaseAddress(index);
    return { base, base + buffer.planeBytesPerRow(index) * static_cast<size_t>(buffer.extendedPlaneHeight(index)) };
}

// A buffer whose picture sits in the middle of extended pixels, as a pyramid level sits in a camera-sized buffer.
PixelBufferPtr centredBuffer(int width, int height, int outerWidth, int outerHeight)
{
    PixelBufferAttributes attributes;
    // Left and top are rounded down to even numbers, because a chroma sample covers two luma
    // pixels each way; right and bottom take what remains. For 74 by 50 inside 132 by 84, the left
    // is 29 rounded down to 28 and the right 30, the top 17 rounded down to 16 and the bottom 18.
    // The outer size must not be smaller than the picture.
    attributes.extendedLeft = ((outerWidth - width) / 2) & ~1;
    attributes.extendedRight = outerWidth - width - attributes.extendedLeft;
    attributes.extendedTop = ((outerHeight - height) / 2) & ~1;
    attributes.extendedBottom = outerHeight - height - attributes.extendedTop;
    return PixelBuffer::create(width, height, PixelBuffer::kFormat420f, attributes);
}

// The picture of each plane of `source` scaled into `destination`, against the area average of what was written:
// within rounding (1), whichever way the session scales.
void expectAreaAverages(PixelTransferSession& session, PixelBuffer& source, PixelBuffer& destination, Picture kind)
{
    const int tolerance = 1;
    std::vector<Plane> written;
    source.lockBaseAddress(0);
    for (size_t plane = 0; plane < 2; ++plane) {
        // Each plane gets its own seed, so mixing up luma and chroma would show. The plane is kept
        // as written, because the reference is computed from it and not from the buffer.
        written.push_back(picture(kind, source.planeWidth(plane), source.planeHeight(plane),
            PixelBuffer::planeBytesPerPixel(plane), static_cast<uint32_t>(plane + 1)));
        writePicture(source, plane, written.back());
    }
    source.unlockBaseAddress(0);
    // A fatal failure leaves only this helper, not the calling test, which goes on with its next
    // step.
    ASSERT_EQ(session.transferImage(&source, &destination), PixelTransferSession::kErrorNone);
    destination.lockBaseAddress(PixelBuffer::kLockReadOnly);
    for (size_t plane = 0; plane < 2; ++plane) {
        SCOPED_TRACE(plane == 0 ? "luma" : "chroma");
        Plane expected = areaAverage(written[plane], destination.planeWidth(plane), destination.planeHeight(plane));
        EXPECT_LE(largestDifference(readPicture(destination, plane), expected), tolerance);
    }
    destination.unlockBaseAddress(PixelBuffer::kLockReadOnly);
}

TEST(PixelTransferSession, EachSizeWithinRoundingOfTheAreaAverage)
{
    struct Case {
        const char* name;
        int fromWidth, fromHeight, toWidth, toHeight;
        PixelTransferSession::Method method;
    };
    using enum PixelTransferSession::Method;
    // Luma sizes; chroma is half of each.
    const Case cases[] = {
        { "1080p camera to the scanner's first level", 1920, 1080, 1488, 832, Reduction },
        { "1080p first level to the second", 1488, 832, 1136, 640, Reduction },
        { "1080p second level to the third", 1136, 640, 880, 496, Reduction },
        { "1080p third level to the fourth", 880, 496, 672, 384, Reduction },
        { "720p camera to the scanner's first level", 1280, 720, 992, 560, Reduction },
        { "720p fourth level from the third", 592, 336, 448, 256, Reduction },
        { "exact half", 64, 48, 32, 24, Reduction },
        { "odd chroma planes", 30, 22, 22, 18, Reduction },
        { "the same size", 40, 30, 40, 30, Copy },
        { "one axis kept, the other reduced", 40, 30, 40, 24, Reduction },
        { "a chroma plane one pair wide", 4, 4, 2, 2, Reduction },
        { "reduced by nearly two", 2000, 40, 1002, 22, Reduction },
        { "reduced by three", 96, 48, 32, 16, AreaAverage },
        { "reduced by more than two, odd chroma planes", 62, 46, 20, 14, AreaAverage },
        { "one axis reduced by more than two", 64, 64, 48, 20, AreaAverage },
        { "enlarged", 20, 10, 36, 22, AreaAverage },
    };
    // One session serves every case, so sizes and methods change under it, and nothing it may keep
    // from one transfer can be allowed to affect the next.
    auto session = PixelTransferSession::create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the table, equal sizes are copied, and sizes where no axis grows or shrinks by more
        // than two are reduced. The rest are area-averaged, and one axis is enough for that: 64 by
        // 64 to 48 by 20 is only 1.33 across but 3.2 down. An exact half still counts as a
        // reduction.
        EXPECT_EQ(PixelTransferSession::methodFor(c.fromWidth, c.fromHeight, c.toWidth, c.toHeight), c.method);
        auto source = PixelBuffer::create(c.fromWidth, c.fromHeight, PixelBuffer::kFormat420f);
        auto destination = PixelBuffer::create(c.toWidth, c.toHeight, PixelBuffer::kFormat420f);
        ASSERT_TRUE(source && destination);
        // Both pictures go through the same pair of buffers. The detailed one is the harder check,
        // as neighbouring samples are unrelated and a slightly wrong weight is not hidden by
        // similar values.
        for (Picture kind : { Picture::Smooth, Picture::Detailed }) {
            SCOPED_TRACE(kind == Picture::Smooth ? "smooth picture" : "detailed picture");
            expectAreaAverages(*session, *source, *destination, kind);
        }
    }
}

TEST(PixelTransferSession, ExtendedPixelsAreNeitherReadNorWritten)
{
    struct Case {
        const char* name;
        int fromWidth, fromHeight, toWidth, toHeight;
    };
    for (auto c : { Case { "a pyramid level", 96, 64, 74, 50 }, Case { "an area-averaged reduction", 96, 64, 30, 20 },
             Case { "an enlargement", 40, 32, 56, 44 } }) {
        SCOPED_TRACE(c.name);
        auto source = centredBuffer(c.fromWidth, c.fromHeight, c.fromWidth + 36, c.fromHeight + 20);
        // Uses the outer size derived from the source, which must have room for the destination's
        // picture too: the enlargement puts 56 by 44 into 76 by 52.
        auto destination = centredBuffer(c.toWidth, c.toHeight, c.fromWidth + 36, c.fromHeight + 20);
        ASSERT_TRUE(source && destination);
        // What lies around the source's picture must not bleed into the result; what lies around the destination's
        // must stay.
        source->lockBaseAddress(0);
        destination->lockBaseAddress(0);
        std::vector<std::vector<uint8_t>> around;
        for (size_t plane = 0; plane < 2; ++plane) {
            uint8_t* base = source->extendedPlaneBaseAddress(plane);
            // The smooth picture never reaches 255, so any margin pixel drawn into an average
            // raises it near the edges. The picture area is filled as well, but gets overwritten
            // before the transfer.
            std::fill_n(base, source->planeBytesPerRow(plane) * source->extendedPlaneHeight(plane), 255);
            uint8_t* outer = destination->extendedPlaneBaseAddress(plane);
            // Seven is odd, so the pattern runs through all 256 byte values before repeating, and
            // a stray write is unlikely to match what was there. The check below recomputes the
            // same expression from the index.
            for (size_t i = 0; i < destination->planeBytesPerRow(plane) * destination->extendedPlaneHeight(plane); ++i)
                outer[i] = static_cast<uint8_t>(i * 7);
        }
        source->unlockBaseAddress(0);
        destination->unlockBaseAddress(0);
        auto session = PixelTransferSession::create();
        // Writes the source's pictures (not its extended pixels) and checks the destination's pictures.
        expectAreaAverages(*session, *source, *destination, Picture::Smooth);
        destination->lockBaseAddress(0);
        for (size_t plane = 0; plane < 2; ++plane) {
            auto bytes = extendedBytes(*destination, plane);
            const size_t stride = destination->planeBytesPerRow(plane);
            // Columns are counted in bytes and rows in lines. In the luma plane of the pyramid
            // level the picture spans bytes 28 to 102 of rows 16 to 66, with the ends excluded.
            const size_t left
                = static_cast<size_t>(destination->planeExtendedLeft(plane)) * PixelBuffer::planeBytesPerPixel(plane);
            const size_t right
                = left + static_cast<size_t>(destination->planeWidth(plane)) * PixelBuffer::planeBytesPerPixel(plane);
            const size_t top = static_cast<size_t>(destination->planeExtendedTop(plane));
            const size_t bottom = top + static_cast<size_t>(destination->planeHeight(plane));
            size_t changed = 0;
            for (size_t i = 0; i < bytes.size(); ++i) {
                size_t row = i / stride;
                size_t column = i % stride;
                bool inPicture = row >= top && row < bottom && column >= left && column < right;
                // Counts the damaged bytes, so a failure gives one number per plane instead of a
                // message per byte. Row padding counts as outside the picture too.
                changed += !inPicture && bytes[i] != static_cast<uint8_t>(i * 7);
            }
            EXPECT_EQ(changed, 0u) << "plane " << plane;
        }
        destination->unlockBaseAddress(0);
    }
}

TEST(PixelTransferSession, RefusalsWriteNothing)
{
    auto source = PixelBuffer::create(64, 48, PixelBuffer::kFormat420f);
    auto destination = PixelBuffer::create(48, 36, PixelBuffer::kFormat420f);
    // A buffer of another format cannot be made by create(); the scaler must still refuse one made directly.
    auto otherFormat = std::make_shared<PixelBuffer>(48, 36, 0x42475241u, PixelBufferAttributes {});
    destination->lockBaseAddress(0);
    // Taken once before any case runs. The cases share this destination, and every refusal has to
    // leave its chroma plane, margins included, exactly like this.
    const auto before = extendedBytes(*destination, 1);
    destination->unlockBaseAddress(0);

    struct Case {
        const char* name;
        // Plain pointers, so that a case can pass null; the shared pointers above own the buffers
        // throughout the loop.
        PixelBuffer* source;
        PixelBuffer* destination;
        bool sourceLockFails;
        bool destinationLockFails;
        int error;
        // Last and with a default, so only the cases about planes name it. They try no bits at all
        // and the bit just above chroma.
        unsigned planes = PixelTransferSession::kPlanesAll;
    };
    auto session = PixelTransferSession::create();
    for (auto c :
        {
            Case { "no source", nullptr, destination.get(), false, false, PixelTransferSession::kErrorInvalidArgument },
            Case { "no destination", source.get(), nullptr, false, false, PixelTransferSession::kErrorInvalidArgument },
            Case { "a source of another format", otherFormat.get(), destination.get(), false, false,
                PixelTransferSession::kErrorFormat },
            Case { "a destination of another format", source.get(), otherFormat.get(), false, false,
                PixelTransferSession::kErrorFormat },
            Case { "the source does not lock", source.get(), destination.get(), true, false,
                PixelTransferSession::kErrorLock },
            Case { "the destination does not lock", source.get(), destination.get(), false, true,
                PixelTransferSession::kErrorLock },
            Case { "no plane asked for", source.get(), destination.get(), false, false,
                PixelTransferSession::kErrorInvalidArgument, 0 },
            Case { "a plane the format has not", source.get(), destination.get(), false, false,
                PixelTransferSession::kErrorInvalidArgument, PixelTransferSession::kPlaneChroma << 1 },
        }) {
        SCOPED_TRACE(c.name);
        // The flags are set on the shared buffers even when a case passes something else, so each
        // round sets both.
        source->setLockFailsForTesting(c.sourceLockFails);
        destination->setLockFailsForTesting(c.destinationLockFails);
        EXPECT_EQ(session->transferImage(c.source, c.destination, c.planes), c.error);
        // Cleared before the checks, since the destination has to be locked again to read its
        // bytes.
        source->setLockFailsForTesting(false);
        destination->setLockFailsForTesting(false);
        // A refusal must give back any lock already taken, for example the source's when it is the
        // destination that does not lock.
        EXPECT_FALSE(source->isLocked());
        EXPECT_FALSE(destination->isLocked());
        destination->lockBaseAddress(0);
        EXPECT_EQ(extendedBytes(*destination, 1), before);
        destination->unlockBaseAddress(0);
    }
}

}

TEST(PixelTransferSession, OnlyThePlanesAskedForAreScaled)
{
    // A plane asked for comes out as a whole transfer gives it; a plane not asked for keeps every byte it had.
    struct Case {
        const char* name;
        unsigned planes;
    };
    auto source = centredBuffer(96, 64, 132, 84);
    source->lockBaseAddress(0);
    for (size_t plane = 0; plane < 2; ++plane)
        writePicture(*source, plane,
            picture(Picture::Smooth, source->planeWidth(plane), source->planeHeight(plane),
                PixelBuffer::planeBytesPerPixel(plane), static_cast<uint32_t>(plane + 1)));
    source->unlockBaseAddress(0);
    // Every call returns a destination with identical bytes, so results from separate buffers can
    // be compared directly. The plane index is added to the pattern to make the two planes differ.
    auto fresh = [] {
        auto buffer = centredBuffer(74, 50, 132, 84);
        buffer->lockBaseAddress(0);
        for (size_t plane = 0; plane < 2; ++plane) {
            uint8_t* outer = buffer->extendedPlaneBaseAddress(plane);
            for (size_t i = 0; i < buffer->planeBytesPerRow(plane) * buffer->extendedPlaneHeight(plane); ++i)
                outer[i] = static_cast<uint8_t>(i * 7 + plane);
        }
        buffer->unlockBaseAddress(0);
        return buffer;
    };
    // Copies both planes with their margins, so the comparisons below cover the extended pixels as
    // well as the picture.
    auto bytesOf = [](PixelBuffer& buffer) {
        buffer.lockBaseAddress(PixelBuffer::kLockReadOnly);
        std::vector<std::vector<uint8_t>> planes { extendedBytes(buffer, 0), extendedBytes(buffer, 1) };
        buffer.unlockBaseAddress(PixelBuffer::kLockReadOnly);
        return planes;
    };
    auto session = PixelTransferSession::create();
    const auto untouched = bytesOf(*fresh());
    auto whole = fresh();
    // The whole transfer is the reference here, so a single-plane transfer has to match it byte
    // for byte, with no rounding tolerance.
    ASSERT_EQ(session->transferImage(source.get(), whole.get()), PixelTransferSession::kErrorNone);
    const auto scaled = bytesOf(*whole);
    for (auto c : { Case { "luma", PixelTransferSession::kPlaneLuma },
             Case { "chroma (what the pairing-code reader reads)", PixelTransferSession::kPlaneChroma },
             Case { "both", PixelTransferSession::kPlanesAll } }) {
        SCOPED_TRACE(c.name);
        auto destination = fresh();
        ASSERT_EQ(session->transferImage(source.get(), destination.get(), c.planes), PixelTransferSession::kErrorNone);
        const auto bytes = bytesOf(*destination);
        // A plane that was asked for must equal the whole transfer's, and the other must still
        // hold the fill pattern, even inside the picture. In the chroma case, luma is compared
        // with the untouched bytes.
        EXPECT_EQ(bytes[0], c.planes & PixelTransferSession::kPlaneLuma ? scaled[0] : untouched[0]);
        EXPECT_EQ(bytes[1], c.planes & PixelTransferSession::kPlaneChroma ? scaled[1] : untouched[1]);
        EXPECT_FALSE(destination->isLocked());
    }
}
