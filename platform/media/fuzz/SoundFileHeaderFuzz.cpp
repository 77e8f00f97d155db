// Sound file headers (the files an app makes system sounds of): any file gives a header or an error; a header
// has a positive finite rate, channels and a finite duration that its frames and rate account for.
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/media/SoundFileHeader.h"

#include <cmath>

using namespace vyra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Data file(data, data + size);
    auto info = SoundFileHeader::parse(file);
    if (!info) {
        VYRA_FUZZ_CHECK(!info.error().description().empty());
        return 0;
    }
    VYRA_FUZZ_CHECK(std::isfinite(info->sampleRate) && info->sampleRate > 0);
    VYRA_FUZZ_CHECK(info->channels > 0);
    VYRA_FUZZ_CHECK(std::isfinite(info->duration) && info->duration >= 0);
    VYRA_FUZZ_CHECK(info->duration == static_cast<double>(info->frames) / info->sampleRate);
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    std::vector<int16_t> samples(64, 1000);
    return {
        fuzz::bytesText(SoundFileHeader::cafFile(44100, 1, samples)),
        fuzz::bytesText(SoundFileHeader::cafFile(48000, 2, samples)),
        fuzz::bytesText(SoundFileHeader::waveFile(22050, 1, samples)),
        fuzz::bytesText(SoundFileHeader::waveFile(8000, 2, {})),
    };
}
