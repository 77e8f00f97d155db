// JPEG images (picked photos, previewed attachments): any bytes give an image or an error; an image has the
// pixels its header promised, within the decoder's limit, and reads back without a crash.
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/ui/Image.h"

using namespace vyra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Data bytes(data, data + size);
    auto image = Image::fromJPEGData(bytes);
    if (!image) {
        VYRA_FUZZ_CHECK(!image.error().description().empty());
        return 0;
    }
    VYRA_FUZZ_CHECK((*image)->pixelWidth() > 0 && (*image)->pixelHeight() > 0);
    VYRA_FUZZ_CHECK(int64_t((*image)->pixelWidth()) * (*image)->pixelHeight() <= Image::kMaximumJPEGPixels);
    VYRA_FUZZ_CHECK((*image)->pixelAt((*image)->pixelWidth() - 1, (*image)->pixelHeight() - 1).alpha == 1);
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    std::vector<std::string> result;
    for (auto [color, size] :
        { std::pair { Color::redColor(), Size { 16, 8 } }, std::pair { Color::gray(), Size { 3, 5 } } }) {
        if (auto jpeg = Image::solid(color, size)->jpegData(80))
            result.push_back(fuzz::bytesText(*jpeg));
    }
    return result;
}
