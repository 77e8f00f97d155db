#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vyra {

// What a short sound file's header says of its audio: the container, rate, channels and length. Two containers
// are read: ".caf" files (big-endian chunks "desc", "pakt" and "data" after the "caff" magic; a packet table's
// valid frames, else whole packets of the data) and RIFF/WAVE files (little-endian chunks "fmt ", "fact" and
// "data"; the fact chunk's frames, else whole blocks of the data). Anything else, or a header that
// contradicts itself or its file, is an Error (kErrorParse, the reason named); nothing a file holds can crash
// the reader or give a duration that is not finite.
struct SoundFileInfo {
    enum class Container { Caf, Wave };
    Container container = Container::Wave;
    double sampleRate = 0;
    uint32_t channels = 0;
    uint64_t frames = 0;
    // Seconds: frames over the sample rate.
    double duration = 0;
};

class SoundFileHeader {
public:
    // Sound files of the system are short; longer ones are refused before they are read.
    static constexpr uint64_t kMaximumFileSize = 16 * 1024 * 1024;

    static Result<SoundFileInfo> parse(const Data& file);
    static Result<SoundFileInfo> readFile(const std::filesystem::path& path);

    // Files of 16-bit linear PCM frames (interleaved samples), as the system's own sounds are made.
    static Data cafFile(double sampleRate, uint32_t channels, const std::vector<int16_t>& samples);
    static Data waveFile(uint32_t sampleRate, uint32_t channels, const std::vector<int16_t>& samples);
};

}
