#pragma once

// Camera frames that show a barcode, for the tests of what reads them: the code drawn in luma with the barcode
// library's own writer, black on a white card in the middle of an even grey scene.

#include "platform/media/CameraFrameSource.h"
#include "platform/media/PixelBuffer.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <cstring>
#include <string>

namespace vyra::testing {

inline PixelBufferPtr frameShowingBarcode(
    ZXing::BarcodeFormat format, const std::string& text, int width = 640, int height = 480, int side = 240)
{
    auto frame = PixelBuffer::create(width, height, PixelBuffer::kFormat420f);
    frame->lockBaseAddress(0);
    for (int y = 0; y < height; ++y)
        std::memset(frame->planeBaseAddress(0) + y * frame->planeBytesPerRow(0), 96, static_cast<size_t>(width));
    if (!text.empty()) {
        ZXing::MultiFormatWriter writer(format);
        writer.setMargin(4);
        auto matrix = writer.encode(text, side, side);
        const int left = (width - matrix.width()) / 2;
        const int top = (height - matrix.height()) / 2;
        for (int y = 0; y < matrix.height(); ++y) {
            uint8_t* row = frame->planeBaseAddress(0) + (top + y) * frame->planeBytesPerRow(0);
            for (int x = 0; x < matrix.width(); ++x)
                row[left + x] = matrix.get(x, y) ? 16 : 235;
        }
    }
    frame->unlockBaseAddress(0);
    return frame;
}

// A camera that always films the same picture.
class StillFrameSource final : public CameraFrameSource {
public:
    explicit StillFrameSource(PixelBufferPtr frame)
        : m_frame(std::move(frame))
    {
    }
    std::pair<int, int> frameSizeForRequestedSize(int, int) const override
    {
        return { m_frame->width(), m_frame->height() };
    }
    PixelBufferPtr frameAt(double, int, int) override { return m_frame; }

private:
    PixelBufferPtr m_frame;
};

}
