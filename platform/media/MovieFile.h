#pragma once

#include "platform/foundation/Result.h"
#include "platform/ui/Image.h"

#include <filesystem>
#include <vector>

namespace vyra {

// The platform's movie format: pictures at a fixed rate. A text line "VYRAMOVIE 1 <frames per second> <frame
// count>", then per frame a line with its byte length and the frame's PNG bytes.
struct MovieFile {
    double framesPerSecond = 30;
    std::vector<ImagePtr> frames;

    double duration() const { return framesPerSecond > 0 ? static_cast<double>(frames.size()) / framesPerSecond : 0; }
    // The frame on show `seconds` in (the last one from the end on); none without frames.
    ImagePtr frameAtTime(double seconds) const;

    static Result<MovieFile> read(const std::filesystem::path& path);
    Status write(const std::filesystem::path& path) const;
};

}
