// The reader after a good Reset, fed camera planes made of the input (up to three frames): Reset succeeds only for
// planes it can read, every frame is processed or refused with a code, a blank plane never gives a block, and no
// planes of one input ever give a payload (that takes over a hundred distinct blocks).
#include "companion/reader/JWImagePerspectiveReader.h"
#include "companion/reader/ReaderResult.h"
#include "companion/reader/fuzz/ReaderFuzzPlane.h"
#include "platform/foundation/fuzz/FuzzTarget.h"

#include <algorithm>
#include <charconv>
#include <optional>

using namespace vyra::fuzz;

namespace {

struct Geometry {
    uint32_t width = kPlaneWidth;
    uint32_t height = kPlaneHeight;
    uint32_t bytesPerRow = kPlaneBytesPerRow;
    uint32_t scale = 1;
};

// An input may open with a line "plane WIDTH HEIGHT BYTESPERROW SCALE" choosing the reader's geometry (at most
// 1024 x 1024); the rest is the plane.
Geometry geometryOf(const uint8_t*& data, size_t& size)
{
    Geometry geometry;
    std::string_view text = textOf(data, size);
    if (!text.starts_with("plane "))
        return geometry;
    size_t end = text.find('\n');
    if (end == std::string_view::npos)
        return geometry;
    auto words = parts(text.substr(6, end - 6), " ");
    uint32_t values[4] = {};
    for (size_t i = 0; i < 4 && i < words.size(); ++i)
        std::from_chars(words[i].data(), words[i].data() + words[i].size(), values[i]);
    geometry = { std::min(values[0], 1024u), std::min(values[1], 1024u), std::min(values[2], 4096u), values[3] };
    data += end + 1;
    size -= end + 1;
    return geometry;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static JWImagePerspectiveReader standard(kPlaneHeight, kPlaneWidth, kPlaneBytesPerRow, 1);
    Geometry geometry = geometryOf(data, size);
    if (!size)
        return 0;
    std::optional<JWImagePerspectiveReader> own;
    bool isStandard = geometry.width == kPlaneWidth && geometry.height == kPlaneHeight
        && geometry.bytesPerRow == kPlaneBytesPerRow && geometry.scale == 1;
    if (!isStandard)
        own.emplace(geometry.height, geometry.width, geometry.bytesPerRow, geometry.scale);
    JWImagePerspectiveReader& reader = own ? *own : standard;
    int reset = reader.Reset();
    // Only a plane whose level holds the detection window can be read, and then Reset must succeed.
    uint32_t scale = uint32_t(reader.scale());
    bool fits
        = geometry.width / scale >= 128 && geometry.height / scale >= 128 && geometry.bytesPerRow >= 2 * geometry.width;
    if (reset != kReaderSuccess) {
        VYRA_FUZZ_CHECK(reset == kReaderSetupFailed);
        VYRA_FUZZ_CHECK(!reader.ready());
        return 0;
    }
    VYRA_FUZZ_CHECK(geometry.width / scale >= 128 && geometry.height / scale >= 128);
    if (!fits)
        return 0;
    size_t planeBytes = size_t(geometry.height) * geometry.bytesPerRow;
    size_t planes = std::clamp<size_t>(size / planeBytes, 1, 3);
    for (size_t index = 0; index < planes; ++index) {
        auto plane = planeOf(data, size, index, planeBytes);
        SingleFrameDetectorResult result;
        int code = reader.ProcessUVFrame(plane.data(), geometry.height, geometry.width, geometry.bytesPerRow, &result);
        VYRA_FUZZ_CHECK(code == kReaderSuccess || code == kReaderFrameFailed);
        bool blank = std::all_of(plane.begin(), plane.end(), [&](uint8_t b) { return b == plane[0]; });
        if (blank && index == 0)
            VYRA_FUZZ_CHECK(reader.internal()->fountain->rows() == 0);
    }
    VYRA_FUZZ_CHECK(!reader.IsPayloadReady());
    VYRA_FUZZ_CHECK(reader.GetPayloadBytePtr() == nullptr);
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    std::vector<uint8_t> payload(JWImagePerspectiveReader::kPayloadBytes);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i * 37 + 11);
    auto result = cameraSeeds(payload, 2);
    // A blank plane: one byte, repeated; the smallest plane the reader reads, and a plane of another stride.
    result.push_back(std::string(1, '\x80'));
    result.push_back("plane 128 128 256 1\n\x80\x7f");
    result.push_back("plane 320 256 704 2\n\x10\x90\x40");
    return result;
}
