/*
 * Reads and writes movies as a text header followed by length-prefixed PNG frames, and finds the
 * frame for a given time. The reader checks each part as it goes and gives up at the first bad
 * one. Both directions spell out the layout, so a change to one needs the same change in the
 * other.
 */
#include "platform/media/MovieFile.h"

#include "platform/foundation/FileUtilities.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace vyra {

namespace {

Error malformed(const std::filesystem::path& path, const std::string& what)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, path.string() + ": " + what);
}

}

ImagePtr MovieFile::frameAtTime(double seconds) const
{
    if (frames.empty())
        return nullptr;
    // At 30 frames per second, 0.5 s gives frame 15. Negative times show the first frame, times
    // past the end the last.
    double index = std::floor(std::max(0.0, seconds) * framesPerSecond);
    return frames[std::min(frames.size() - 1, static_cast<size_t>(index))];
}

Result<MovieFile> MovieFile::read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Error::withDescription(kPlatformErrorDomain, kErrorNotFound, "no movie at " + path.string());
    std::string magic;
    int version = 0;
    MovieFile movie;
    size_t count = 0;
    in >> magic >> version >> movie.framesPerSecond >> count;
    // Written as a negation so that a rate that is not a number is refused along with zero and
    // below. A count of 0 passes; MediaPlayerItem::didLoad turns that into a failure.
    if (!in || magic != "VYRAMOVIE" || version != 1 || !(movie.framesPerSecond > 0) || count > 100000)
        return malformed(path, "not a movie");
    for (size_t i = 0; i < count; ++i) {
        size_t length = 0;
        in >> length;
        // The newline must be consumed here, or it would be taken for the first PNG byte. The
        // length is limited before the buffer is allocated.
        if (!in || in.get() != '\n' || length > (64u << 20))
            return malformed(path, "frame " + std::to_string(i) + " has no length");
        Data bytes(length);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
        if (static_cast<size_t>(in.gcount()) != length)
            return malformed(path, "frame " + std::to_string(i) + " is cut short");
        auto image = Image::fromPNGData(bytes, 2);
        if (!image)
            return malformed(path, "frame " + std::to_string(i) + " is no picture");
        movie.frames.push_back(*image);
    }
    return movie;
}

Status MovieFile::write(const std::filesystem::path& path) const
{
    std::ostringstream out;
    out << "VYRAMOVIE 1 " << framesPerSecond << ' ' << frames.size() << '\n';
    for (auto& frame : frames) {
        auto png = frame->pngData();
        if (!png)
            return png.error();
        out << png->size() << '\n';
        out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
    // The whole file is built in memory first, so a frame that fails to encode leaves the target
    // path untouched.
    std::string bytes = out.str();
    return FileUtilities::writeFileAtomically(path, std::string_view(bytes));
}

}
