/*
 * Writes camera frames to an uncompressed Y4M file. create checks the size and rate, opens the
 * file and writes the header; append then adds one frame, splitting the interleaved chroma into
 * two planes; record calls append for a run of evenly spaced exposures. The size and rate fixed in
 * create hold for the whole file, since the header states them once. Stream errors stick, so each
 * step tests the stream once after its writes.
 */
#include "platform/media/FrameFileRecorder.h"

#include <cmath>
#include <string>
#include <vector>

namespace vyra {

namespace {

// Frame rates are written as a fraction with this denominator, so that 29.97 survives.
constexpr int kRateDenominator = 1000;
constexpr int kMaximumSide = 8192;

}

Result<std::unique_ptr<FrameFileRecorder>> FrameFileRecorder::create(
    const std::filesystem::path& path, int width, int height, double framesPerSecond)
{
    // Both sides must be even because 4:2:0 chroma has half the width and half the height, and an
    // odd side would leave no whole number of samples.
    if (width < 2 || height < 2 || width > kMaximumSide || height > kMaximumSide || width % 2 || height % 2)
        return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument,
            path.string() + ": a recording needs an even width and height");
    // Written as a negated comparison so that NaN, for which every ordering test is false, is
    // refused as well.
    if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond))
        return Error::withDescription(
            kPlatformErrorDomain, kErrorInvalidArgument, path.string() + ": a recording needs a positive frame rate");
    auto recorder = std::make_unique<FrameFileRecorder>();
    recorder->m_path = path;
    recorder->m_width = width;
    recorder->m_height = height;
    recorder->m_rate = framesPerSecond;
    // The folder error can be dropped because a folder that could not be made shows up as a
    // failure to open the file just below. An existing file at the path is emptied.
    std::error_code ignored;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ignored);
    recorder->m_file.open(path, std::ios::binary | std::ios::trunc);
    if (!recorder->m_file)
        return Error::withDescription(kPlatformErrorDomain, kErrorIO, path.string() + ": cannot be created");
    // 29.97 becomes 29970:1000. Rounding matters, as a product a hair under the whole number would
    // otherwise be cut to 29969.
    auto rate = static_cast<long long>(std::llround(framesPerSecond * kRateDenominator));
    recorder->m_file << "YUV4MPEG2 W" << width << " H" << height << " F" << rate << ":" << kRateDenominator
                     << " Ip A1:1 C420jpeg XCOLORRANGE=FULL\n";
    if (!recorder->m_file)
        return recorder->writeFailed("the header");
    return recorder;
}

Status FrameFileRecorder::append(const PixelBuffer& frame)
{
    if (frame.pixelFormat() != PixelBuffer::kFormat420f || frame.width() != m_width || frame.height() != m_height)
        return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument,
            m_path.string() + ": a frame of " + std::to_string(frame.width()) + "x" + std::to_string(frame.height())
                + " does not fit a recording of " + std::to_string(m_width) + "x" + std::to_string(m_height));
    auto& buffer = const_cast<PixelBuffer&>(frame);
    if (buffer.lockBaseAddress(PixelBuffer::kLockReadOnly) != 0)
        return Error::withDescription(kPlatformErrorDomain, kErrorIO, m_path.string() + ": the frame cannot be read");
    m_file << "FRAME\n";
    // Rows go out one by one because the buffer's bytes per row may exceed the width, and the file
    // must hold no padding.
    for (int y = 0; y < m_height; ++y)
        m_file.write(
            reinterpret_cast<const char*>(buffer.planeBaseAddress(0) + y * buffer.planeBytesPerRow(0)), m_width);
    // The camera interleaves Cb and Cr; the file holds the Cb plane, then the Cr plane.
    const int chromaWidth = m_width / 2;
    std::vector<char> row(static_cast<size_t>(chromaWidth));
    // Component 0 picks bytes 0, 2, 4 and so on of each row (Cb), component 1 picks bytes 1, 3, 5
    // (Cr).
    for (int component = 0; component < 2; ++component) {
        for (int y = 0; y < m_height / 2; ++y) {
            const uint8_t* pairs = buffer.planeBaseAddress(1) + y * buffer.planeBytesPerRow(1);
            for (int x = 0; x < chromaWidth; ++x)
                row[static_cast<size_t>(x)] = static_cast<char>(pairs[2 * x + component]);
            m_file.write(row.data(), chromaWidth);
        }
    }
    buffer.unlockBaseAddress(PixelBuffer::kLockReadOnly);
    // Flushing before the test brings out write errors that would otherwise stay hidden in the
    // stream's buffer, so m_frames counts only frames handed on without an error.
    m_file.flush();
    if (!m_file)
        return writeFailed("a frame");
    ++m_frames;
    return Status::success();
}

Status FrameFileRecorder::record(CameraFrameSource& source, double seconds, int count)
{
    for (int i = 0; i < count; ++i) {
        // Each time is worked out from the index instead of adding up intervals, so rounding
        // errors do not accumulate: at 30 frames a second, exposure 45 falls 1.5 seconds after the
        // first. If one fails, those already appended stay in the file, and a count of 0 succeeds
        // without writing.
        auto frame = source.frameAt(seconds + i / m_rate, m_width, m_height);
        if (!frame)
            return Error::withDescription(
                kPlatformErrorDomain, kErrorNotFound, m_path.string() + ": the camera delivered no frame");
        if (auto appended = append(*frame); !appended.ok())
            return appended;
    }
    return Status::success();
}

Status FrameFileRecorder::finish()
{
    m_file.flush();
    if (!m_file)
        return writeFailed("the end of the recording");
    m_file.close();
    return Status::success();
}

Error FrameFileRecorder::writeFailed(const char* what) const
{
    return Error::withDescription(kPlatformErrorDomain, kErrorIO, m_path.string() + ": " + what + " cannot be written");
}

}
