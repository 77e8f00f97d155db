/*
 * Plays a file of 4:2:0 frames as if it were the camera. open validates the size and rate and
 * records the byte offset of every whole frame without keeping any picture in memory. frameAt
 * turns a clock time into a looping index, and frame reads that picture from its offset and
 * interleaves its chroma into a new buffer. The mutex guards the file position, the scratch memory
 * and the start time, which calls to these two share.
 */
#include "platform/media/FrameFileSource.h"

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

namespace vyra {

namespace {

constexpr const char* kY4MSignature = "YUV4MPEG2";
constexpr const char* kY4MFrame = "FRAME";
// Frames larger than this are not a camera's.
constexpr int kMaximumSide = 8192;

Error fileError(const std::filesystem::path& path, std::string what)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorParse, path.string() + ": " + what);
}

// No camera films faster; a rate that is no number, or none in range, is refused before it reaches a frame index.
constexpr double kMaximumRate = 1000;

bool validRate(double framesPerSecond)
{
    // NaN fails both comparisons and is refused, as is infinity by the upper bound.
    return framesPerSecond > 0 && framesPerSecond <= kMaximumRate;
}

bool validSize(int width, int height)
{
    return width >= 2 && height >= 2 && width <= kMaximumSide && height <= kMaximumSide && width % 2 == 0
        && height % 2 == 0;
}

}

Result<std::shared_ptr<FrameFileSource>> FrameFileSource::open(
    const std::filesystem::path& path, std::optional<std::pair<int, int>> rawSize, double rawFramesPerSecond)
{
    auto source = std::make_shared<FrameFileSource>();
    source->m_file.open(path, std::ios::binary);
    if (!source->m_file)
        return Error::withDescription(kPlatformErrorDomain, kErrorIO, path.string() + ": cannot be opened");
    std::error_code error;
    auto fileSize = static_cast<std::streamoff>(std::filesystem::file_size(path, error));
    if (error)
        return Error::withDescription(kPlatformErrorDomain, kErrorIO, path.string() + ": " + error.message());

    if (rawSize) {
        auto [width, height] = *rawSize;
        if (!validSize(width, height))
            return fileError(path, "raw frames need an even width and height");
        if (!validRate(rawFramesPerSecond))
            return fileError(path, "raw frames need a rate above 0 and at most 1000 frames a second");
        source->m_width = width;
        source->m_height = height;
        source->m_rate = rawFramesPerSecond;
        auto frameBytes = static_cast<std::streamoff>(width) * height * 3 / 2;
        // Only whole frames are listed: 4 x 2 frames take 12 bytes, so a file of 30 bytes yields
        // offsets 0 and 12, and the last 6 bytes are ignored.
        for (std::streamoff at = 0; at + frameBytes <= fileSize; at += frameBytes)
            source->m_offsets.push_back(at);
    } else {
        std::string header;
        if (!std::getline(source->m_file, header) || header.rfind(kY4MSignature, 0) != 0)
            return fileError(path, "not a Y4M file (and no raw frame size given)");
        std::istringstream tokens(header.substr(std::strlen(kY4MSignature)));
        // Header tokens are a one-letter tag and its value, in whatever order they come. Tags not
        // handled here are skipped, and without an F tag the rate stays at its default of 30.
        for (std::string token; tokens >> token;) {
            char tag = token[0];
            std::string value = token.substr(1);
            // atoi gives 0 for text that is no number, which the size check after the loop turns
            // into an error.
            if (tag == 'W')
                source->m_width = std::atoi(value.c_str());
            else if (tag == 'H')
                source->m_height = std::atoi(value.c_str());
            else if (tag == 'F') {
                // F30000:1001 gives about 29.97; without a colon the denominator is 1, so F25
                // means 25.
                auto colon = value.find(':');
                double numerator = std::atof(value.substr(0, colon).c_str());
                double denominator = colon == std::string::npos ? 1 : std::atof(value.substr(colon + 1).c_str());
                double rate = numerator / denominator;
                if (!(numerator > 0 && denominator > 0) || !validRate(rate))
                    return fileError(path, "the Y4M frame rate (F" + value + ") is not above 0 and at most 1000");
                source->m_rate = rate;
            } else if (tag == 'C' && value.rfind("420", 0) != 0)
                return fileError(path, "only 4:2:0 frames can be played into the camera (C" + value + ")");
        }
        if (!validSize(source->m_width, source->m_height))
            return fileError(path, "the Y4M header has no usable even frame size");
        auto frameBytes = static_cast<std::streamoff>(source->m_width) * source->m_height * 3 / 2;
        std::string line;
        // Each pass reads one FRAME line, whose end may carry parameters, notes where the picture
        // bytes begin and seeks past them to the next FRAME line. A picture cut short by the end
        // of the file ends the scan, and the whole frames before it remain playable.
        while (std::getline(source->m_file, line)) {
            if (line.rfind(kY4MFrame, 0) != 0)
                return fileError(path, "a frame does not start with FRAME");
            std::streamoff at = source->m_file.tellg();
            if (at < 0 || at + frameBytes > fileSize)
                break;
            source->m_offsets.push_back(at);
            source->m_file.seekg(at + frameBytes);
        }
        // The scan normally ends by running into the end of the file, which leaves error bits set
        // that would make later reads fail.
        source->m_file.clear();
    }
    // Refusing an empty list here also means that frameAt has a nonzero frame count to divide by.
    if (source->m_offsets.empty())
        return fileError(path, "holds no whole frame");
    return source;
}

PixelBufferPtr FrameFileSource::frame(size_t index)
{
    std::lock_guard lock(m_mutex);
    if (index >= m_offsets.size())
        return nullptr;
    const size_t lumaBytes = static_cast<size_t>(m_width) * m_height;
    const size_t chromaBytes = lumaBytes / 4;
    m_scratch.resize(lumaBytes + 2 * chromaBytes);
    // A short read in an earlier call leaves the stream failed; without clearing it, every later
    // frame would fail too.
    m_file.clear();
    m_file.seekg(m_offsets[index]);
    if (!m_file.read(reinterpret_cast<char*>(m_scratch.data()), static_cast<std::streamsize>(m_scratch.size())))
        return nullptr;
    auto buffer = PixelBuffer::create(m_width, m_height, PixelBuffer::kFormat420f);
    if (!buffer)
        return nullptr;
    buffer->lockBaseAddress(0);
    for (int y = 0; y < m_height; ++y)
        std::memcpy(buffer->planeBaseAddress(0) + static_cast<size_t>(y) * buffer->planeBytesPerRow(0),
            m_scratch.data() + static_cast<size_t>(y) * m_width, static_cast<size_t>(m_width));
    // The file keeps the planes one after another: for 4 x 2, luma is bytes 0 to 7, Cb 8 and 9, Cr
    // 10 and 11.
    const uint8_t* cb = m_scratch.data() + lumaBytes;
    const uint8_t* cr = cb + chromaBytes;
    const int chromaWidth = m_width / 2;
    for (int y = 0; y < m_height / 2; ++y) {
        uint8_t* row = buffer->planeBaseAddress(1) + static_cast<size_t>(y) * buffer->planeBytesPerRow(1);
        for (int x = 0; x < chromaWidth; ++x) {
            row[2 * x] = cb[static_cast<size_t>(y) * chromaWidth + x];
            row[2 * x + 1] = cr[static_cast<size_t>(y) * chromaWidth + x];
        }
    }
    buffer->unlockBaseAddress(0);
    return buffer;
}

PixelBufferPtr FrameFileSource::frameAt(double seconds, int, int)
{
    size_t index;
    {
        // The lock is given up before frame is called, because frame takes the same mutex and
        // std::mutex cannot be locked twice by one thread.
        std::lock_guard lock(m_mutex);
        if (!m_start)
            m_start = seconds;
        // The first call sets the start and so shows frame 0; an earlier time asked for later also
        // counts as 0. The small 1e-9 stops a product just under a whole number from showing the
        // previous frame.
        double elapsed = std::max(0.0, seconds - *m_start);
        // The frame count since the start, taken round the loop as a real: however long the clock has run, no
        // integer overflows.
        double shown = std::floor(elapsed * m_rate + 1e-9);
        // 2.5 seconds at 30 frames a second is frame 75; in a file of 60 frames that loops round
        // to index 15.
        index = static_cast<size_t>(std::fmod(shown, static_cast<double>(m_offsets.size())));
    }
    return frame(index);
}

}
