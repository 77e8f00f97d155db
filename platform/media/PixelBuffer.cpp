/*
 * Allocates a two-plane 4:2:0 picture with optional extended pixels around it, and hands out
 * pointers into it while it is locked. The factory checks format and geometry before the
 * constructor sizes both planes, so the halving done for chroma is exact everywhere after. Callers
 * lock, take a base address, use it and unlock; the lock is a count under a mutex, and the address
 * getters return null while that count is zero.
 */
#include "platform/media/PixelBuffer.h"

#include <algorithm>

namespace vyra {

namespace {

// Rounds up by masking off the low bits, which works because the alignment is a power of two: 1000
// becomes 1015 & ~15 = 1008, and 1008 stays 1008.
size_t aligned(size_t bytes)
{
    return (bytes + PixelBuffer::kRowAlignment - 1) & ~(PixelBuffer::kRowAlignment - 1);
}

bool even(int value)
{
    return value % 2 == 0;
}

}

std::shared_ptr<PixelBuffer> PixelBuffer::create(
    int width, int height, uint32_t format, const PixelBufferAttributes& attributes)
{
    if (format != kFormat420f || width < 2 || height < 2 || !even(width) || !even(height))
        return nullptr;
    const PixelBufferAttributes& a = attributes;
    if (a.extendedLeft < 0 || a.extendedRight < 0 || a.extendedTop < 0 || a.extendedBottom < 0)
        return nullptr;
    // Each side must be even by itself, not just the sum: left 1 and right 1 would give an even
    // total, yet the chroma offset 1 / 2 would be 0 and shift colour against luma.
    if (!even(a.extendedLeft) || !even(a.extendedRight) || !even(a.extendedTop) || !even(a.extendedBottom))
        return nullptr;
    return std::make_shared<PixelBuffer>(width, height, format, attributes);
}

PixelBuffer::PixelBuffer(int width, int height, uint32_t format, const PixelBufferAttributes& attributes)
    : m_format(format)
    , m_width(width)
    , m_height(height)
    , m_attributes(attributes)
{
    for (size_t plane = 0; plane < 2; ++plane) {
        // Chroma has half the pixels at two bytes each, so both planes get the same stride: a
        // width of 1000 gives 1000 bytes in either, padded to 1008.
        m_bytesPerRow[plane] = aligned(static_cast<size_t>(extendedPlaneWidth(plane)) * planeBytesPerPixel(plane));
        // Luma starts black and chroma neutral, so pixels nobody writes carry no colour.
        m_planes[plane].assign(m_bytesPerRow[plane] * extendedPlaneHeight(plane), plane == 0 ? 0 : 128);
    }
}

int PixelBuffer::planeWidth(size_t plane) const
{
    return plane == 0 ? m_width : m_width / 2;
}

int PixelBuffer::planeHeight(size_t plane) const
{
    return plane == 0 ? m_height : m_height / 2;
}

size_t PixelBuffer::planeBytesPerRow(size_t plane) const
{
    return plane < 2 ? m_bytesPerRow[plane] : 0;
}

int PixelBuffer::planeExtendedLeft(size_t plane) const
{
    return plane == 0 ? m_attributes.extendedLeft : m_attributes.extendedLeft / 2;
}

int PixelBuffer::planeExtendedTop(size_t plane) const
{
    return plane == 0 ? m_attributes.extendedTop : m_attributes.extendedTop / 2;
}

int PixelBuffer::extendedPlaneWidth(size_t plane) const
{
    int width = m_width + m_attributes.extendedLeft + m_attributes.extendedRight;
    return plane == 0 ? width : width / 2;
}

int PixelBuffer::extendedPlaneHeight(size_t plane) const
{
    int height = m_height + m_attributes.extendedTop + m_attributes.extendedBottom;
    return plane == 0 ? height : height / 2;
}

int PixelBuffer::lockBaseAddress(uint32_t)
{
    std::lock_guard lock(m_mutex);
    if (m_lockFails)
        return -1;
    ++m_lockCount;
    return 0;
}

int PixelBuffer::unlockBaseAddress(uint32_t)
{
    std::lock_guard lock(m_mutex);
    // An unmatched unlock is refused, so the count can't go negative and cancel a later lock.
    if (m_lockCount == 0)
        return -1;
    --m_lockCount;
    return 0;
}

bool PixelBuffer::isLocked() const
{
    std::lock_guard lock(m_mutex);
    return m_lockCount > 0;
}

// Skips the extended rows above, then the extended pixels to the left. With width 100, left 4,
// right 0 and top 2 the stride is 112: luma starts at 2 * 112 + 4 = 228, chroma at 1 * 112 + 2 * 2
// = 116.
size_t PixelBuffer::planeOffset(size_t plane) const
{
    return static_cast<size_t>(planeExtendedTop(plane)) * m_bytesPerRow[plane]
        + static_cast<size_t>(planeExtendedLeft(plane)) * planeBytesPerPixel(plane);
}

uint8_t* PixelBuffer::extendedPlaneBaseAddress(size_t plane)
{
    if (plane >= 2 || !isLocked())
        return nullptr;
    return m_planes[plane].data();
}

const uint8_t* PixelBuffer::extendedPlaneBaseAddress(size_t plane) const
{
    return const_cast<PixelBuffer*>(this)->extendedPlaneBaseAddress(plane);
}

uint8_t* PixelBuffer::planeBaseAddress(size_t plane)
{
    uint8_t* base = extendedPlaneBaseAddress(plane);
    return base ? base + planeOffset(plane) : nullptr;
}

const uint8_t* PixelBuffer::planeBaseAddress(size_t plane) const
{
    return const_cast<PixelBuffer*>(this)->planeBaseAddress(plane);
}

}
