#pragma once

#include "platform/foundation/Result.h"
#include "platform/media/CameraFrameSource.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vyra {

// A recording played into the camera: a Y4M file (its own size and rate; 4:2:0 only) or raw planar 4:2:0 frames
// (Y, then Cb, then Cr, each frame width x height x 3 / 2 bytes) of a size and rate given. Frames follow the
// platform clock from the first one asked for and loop at the end.
class FrameFileSource final : public CameraFrameSource {
public:
    // A Y4M file ("YUV4MPEG2" header), or raw frames when `rawWidth` and `rawHeight` are given.
    static Result<std::shared_ptr<FrameFileSource>> open(const std::filesystem::path& path,
        std::optional<std::pair<int, int>> rawSize = std::nullopt, double rawFramesPerSecond = 30);

    int width() const { return m_width; }
    int height() const { return m_height; }
    double framesPerSecond() const { return m_rate; }
    size_t frameCount() const { return m_offsets.size(); }

    std::pair<int, int> frameSizeForRequestedSize(int, int) const override { return { m_width, m_height }; }
    // The frame on show at `seconds` (in the file's size, whatever size is asked for).
    PixelBufferPtr frameAt(double seconds, int width, int height) override;
    // Frame `index` of the file, converted to the camera's bi-planar form.
    PixelBufferPtr frame(size_t index);

    FrameFileSource() = default;

private:
    std::mutex m_mutex;
    std::ifstream m_file;
    int m_width { 0 };
    int m_height { 0 };
    double m_rate { 30 };
    std::vector<std::streamoff> m_offsets;
    std::optional<double> m_start;
    std::vector<uint8_t> m_scratch;
};

}
