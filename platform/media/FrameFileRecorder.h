#pragma once

#include "platform/foundation/Result.h"
#include "platform/media/CameraFrameSource.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace vyra {

// Writes what a camera films into a Y4M file (4:2:0, full range) that FrameFileSource plays back: a recording made
// here can be played in place of the camera, and a real one tried the same way.
//
//     auto recorder = FrameFileRecorder::create("road.y4m", 640, 480, 30);
//     (*recorder)->record(*source, now, 60); // two seconds of the scene from `now` on
class FrameFileRecorder {
public:
    // A file of `width` x `height` frames (even, at least 2) at `framesPerSecond`, its header written; missing
    // folders on the way are made.
    static Result<std::unique_ptr<FrameFileRecorder>> create(
        const std::filesystem::path& path, int width, int height, double framesPerSecond);

    // One frame, taken from the camera's bi-planar form; a frame of another size is refused.
    Status append(const PixelBuffer& frame);
    // `count` exposures of `source` at the file's rate, the first starting at `seconds` on the platform clock.
    Status record(CameraFrameSource& source, double seconds, int count);
    // Flushes what was written; the file is whole after every appended frame.
    Status finish();

    int framesWritten() const { return m_frames; }

    FrameFileRecorder() = default;

private:
    Error writeFailed(const char* what) const;

    std::filesystem::path m_path;
    std::ofstream m_file;
    int m_width { 0 };
    int m_height { 0 };
    double m_rate { 30 };
    int m_frames { 0 };
};

}
