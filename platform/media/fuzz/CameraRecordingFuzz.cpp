// Recordings played into the camera: a Y4M file, or raw 4:2:0 frames when the input starts with 'R' (then a byte
// each of half the width, half the height and the rate in frames a second, then the frames). Any file opens with
// a sane size and rate or gives an error; every frame of an opened one reads in the file's size, at any time.
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/media/FrameFileRecorder.h"
#include "platform/media/FrameFileSource.h"
#include "platform/media/PixelBuffer.h"

#include <cstring>

using namespace vyra;

namespace {

void checkFrame(const PixelBufferPtr& frame, const FrameFileSource& source)
{
    VYRA_FUZZ_CHECK(frame);
    VYRA_FUZZ_CHECK(frame->width() == source.width() && frame->height() == source.height());
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vyra::testing::ScopedRoot root;
    auto input = fuzz::textOf(data, size);
    std::optional<std::pair<int, int>> rawSize;
    double rate = 30;
    if (input.size() >= 4 && input[0] == 'R') {
        rawSize = std::make_pair(2 * static_cast<uint8_t>(input[1]), 2 * static_cast<uint8_t>(input[2]));
        rate = static_cast<uint8_t>(input[3]) / 4.0;
        input.remove_prefix(4);
    }
    auto path = root.path() / "recording";
    if (!fuzz::writeFile(path, input))
        return 0;
    auto opened = FrameFileSource::open(path, rawSize, rate);
    if (!opened)
        return 0;
    auto& source = **opened;
    VYRA_FUZZ_CHECK(source.frameCount() > 0);
    VYRA_FUZZ_CHECK(source.framesPerSecond() > 0 && source.framesPerSecond() <= 1000);
    VYRA_FUZZ_CHECK(source.width() >= 2 && source.height() >= 2 && source.width() % 2 == 0);
    for (size_t i = 0; i < std::min<size_t>(source.frameCount(), 4); ++i)
        checkFrame(source.frame(i), source);
    VYRA_FUZZ_CHECK(!source.frame(source.frameCount()));
    // The first frame asked for starts the clock; then a frame at every distance from it, the farthest a
    // clock can run included.
    for (double seconds : { 5.0, 5.0, 4.0, 5.5, 65.25, 1e9, 1e15, 1e300 })
        checkFrame(source.frameAt(seconds, 0, 0), source);
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    vyra::testing::ScopedRoot root;
    std::vector<std::string> result;
    // What the camera recorder writes: frames of two sizes and rates, each frame a gradient of its own.
    struct Recording {
        int width, height;
        double rate;
        int frames;
    };
    int number = 0;
    for (auto recording : { Recording { 4, 2, 30, 2 }, Recording { 16, 8, 29.97, 3 }, Recording { 2, 2, 1, 1 } }) {
        auto path = root.path() / ("seed" + std::to_string(number++) + ".y4m");
        auto recorder = FrameFileRecorder::create(path, recording.width, recording.height, recording.rate);
        if (!recorder)
            continue;
        std::string raw;
        for (int f = 0; f < recording.frames; ++f) {
            auto frame = PixelBuffer::create(recording.width, recording.height, PixelBuffer::kFormat420f);
            frame->lockBaseAddress(0);
            for (int y = 0; y < recording.height; ++y) {
                for (int x = 0; x < recording.width; ++x)
                    frame->planeBaseAddress(0)[y * frame->planeBytesPerRow(0) + x]
                        = static_cast<uint8_t>(16 * f + x + y);
            }
            for (int y = 0; y < recording.height / 2; ++y)
                std::memset(frame->planeBaseAddress(1) + y * frame->planeBytesPerRow(1), 128 + f, recording.width);
            frame->unlockBaseAddress(0);
            (void)(*recorder)->append(*frame);
        }
        (void)(*recorder)->finish();
        recorder->reset();
        std::string file = fuzz::fileText(path);
        result.push_back(file);
        // The same frames raw: the file without its header and frame lines.
        std::string frames;
        size_t frameBytes = static_cast<size_t>(recording.width * recording.height * 3 / 2);
        for (size_t at = file.find("FRAME\n"); at != std::string::npos; at = file.find("FRAME\n", at + 6 + frameBytes))
            frames += file.substr(at + 6, frameBytes);
        result.push_back(std::string { 'R', static_cast<char>(recording.width / 2),
                             static_cast<char>(recording.height / 2), static_cast<char>(recording.rate * 4) }
            + frames);
    }
    return result;
}
