#pragma once

#include "platform/foundation/Object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vyra {

// How a pixel buffer is made: extra pixels around the picture (so that code reading a whole frame's geometry stays
// inside a smaller picture's buffer), and the surface it is backed by.
struct PixelBufferAttributes {
    int extendedLeft { 0 };
    int extendedRight { 0 };
    int extendedTop { 0 };
    int extendedBottom { 0 };
    // Backed by a surface other processes could map; the cache mode is passed through as given.
    bool shareableSurface { false };
    uint32_t surfaceCacheMode { 0 };
    bool bitmapContextCompatible { false };
};

// A camera picture in memory: bi-planar 8-bit 4:2:0 ("420f", full range), plane 0 luma, plane 1 interleaved Cb/Cr
// pairs at half the luma width and height. A plane's rows are bytesPerRow apart; its picture may sit inside extended
// pixels on every side. The base addresses are readable only while the buffer is locked.
//
//     auto buffer = PixelBuffer::create(1920, 1080, PixelBuffer::kFormat420f);
//     buffer->lockBaseAddress(PixelBuffer::kLockReadOnly);
//     const uint8_t* chroma = buffer->planeBaseAddress(1);
//     buffer->unlockBaseAddress(PixelBuffer::kLockReadOnly);
class PixelBuffer : public Object {
public:
    // Bi-planar 4:2:0 full range, the four-character code "420f".
    static constexpr uint32_t kFormat420f = 875704422;
    static constexpr uint32_t kLockReadOnly = 1;
    // Rows of every plane start on this alignment.
    static constexpr size_t kRowAlignment = 16;

    // A buffer of `width` x `height` picture pixels (both even and at least 2) in `format`, luma black and chroma
    // neutral, extended pixels included; none for another format, odd or empty sizes or odd extensions.
    static std::shared_ptr<PixelBuffer> create(
        int width, int height, uint32_t format, const PixelBufferAttributes& attributes = {});
    std::string className() const override { return "PixelBuffer"; }

    uint32_t pixelFormat() const { return m_format; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    const PixelBufferAttributes& attributes() const { return m_attributes; }
    bool isPlanar() const { return true; }
    size_t planeCount() const { return 2; }

    // Of the picture in a plane: width (pixels; chroma in Cb/Cr pairs), height and row stride in bytes.
    int planeWidth(size_t plane) const;
    int planeHeight(size_t plane) const;
    size_t planeBytesPerRow(size_t plane) const;
    // Bytes per pixel of a plane: 1 luma, 2 chroma.
    static int planeBytesPerPixel(size_t plane) { return plane == 0 ? 1 : 2; }
    // Extended pixels of a plane (chroma: half the luma ones).
    int planeExtendedLeft(size_t plane) const;
    int planeExtendedTop(size_t plane) const;
    // Width and height of a plane with its extended pixels.
    int extendedPlaneWidth(size_t plane) const;
    int extendedPlaneHeight(size_t plane) const;

    // 0 on success; the lock nests.
    int lockBaseAddress(uint32_t flags);
    int unlockBaseAddress(uint32_t flags);
    bool isLocked() const;
    // The picture's first pixel, and the first pixel of the plane with its extended pixels; null unless locked.
    uint8_t* planeBaseAddress(size_t plane);
    const uint8_t* planeBaseAddress(size_t plane) const;
    uint8_t* extendedPlaneBaseAddress(size_t plane);
    const uint8_t* extendedPlaneBaseAddress(size_t plane) const;

    // For tests: the next locks fail.
    void setLockFailsForTesting(bool fails) { m_lockFails = fails; }

    PixelBuffer(int width, int height, uint32_t format, const PixelBufferAttributes& attributes);

private:
    size_t planeOffset(size_t plane) const;

    uint32_t m_format;
    int m_width;
    int m_height;
    PixelBufferAttributes m_attributes;
    size_t m_bytesPerRow[2] {};
    std::vector<uint8_t> m_planes[2];
    mutable std::mutex m_mutex;
    int m_lockCount { 0 };
    bool m_lockFails { false };
};

using PixelBufferPtr = std::shared_ptr<PixelBuffer>;

}
