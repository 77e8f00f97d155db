/*
 * Draws a session's newest frame as a portrait picture and maps points on that picture back to the
 * camera's landscape frame. drawInContext fetches the frame, has imageForFrame convert it when it
 * differs from the last one shown, and scales the result to cover the bounds.
 * captureDevicePointOfInterestForPoint undoes the same scaling and quarter turn, so the geometry
 * of the two must stay in step.
 */
#include "platform/media/CaptureVideoPreviewLayer.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace vyra {

namespace {

uint8_t clampByte(double value)
{
    // Clamping comes before the narrowing: luma 255 with Cr 255 gives 433, which would wrap to 177
    // as a byte but is held at 255.
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}

std::shared_ptr<CaptureVideoPreviewLayer> CaptureVideoPreviewLayer::layerWithSession(CaptureSessionPtr session)
{
    auto layer = std::shared_ptr<CaptureVideoPreviewLayer>(new CaptureVideoPreviewLayer);
    layer->m_session = std::move(session);
    layer->setMasksToBounds(true);
    layer->setBackgroundColor(Color::black());
    return layer;
}

ImagePtr CaptureVideoPreviewLayer::imageForFrame(const PixelBuffer& frame)
{
    auto& buffer = const_cast<PixelBuffer&>(frame);
    if (buffer.lockBaseAddress(PixelBuffer::kLockReadOnly) != 0)
        return nullptr;
    // Landscape frame of W x H becomes a portrait picture of H x W: picture (x, y) shows frame (y, H - 1 - x).
    const int width = frame.height();
    const int height = frame.width();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        buffer.unlockBaseAddress(PixelBuffer::kLockReadOnly);
        return nullptr;
    }
    // Cairo requires a flush before its pixels are written directly and a mark_dirty afterwards,
    // or it may draw from stale contents.
    cairo_surface_flush(surface);
    uint8_t* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const uint8_t* luma = buffer.planeBaseAddress(0);
    const uint8_t* chroma = buffer.planeBaseAddress(1);
    const size_t lumaStride = buffer.planeBytesPerRow(0);
    const size_t chromaStride = buffer.planeBytesPerRow(1);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * stride);
        const int frameX = y;
        for (int x = 0; x < width; ++x) {
            const int frameY = frame.height() - 1 - x;
            double l = luma[static_cast<size_t>(frameY) * lumaStride + frameX];
            // One Cb, Cr pair serves a 2 x 2 block of luma. For frameX 5, (5 / 2) * 2 = 4 is the
            // offset of Cb, and Cr follows at 5.
            const uint8_t* pair = chroma + static_cast<size_t>(frameY / 2) * chromaStride + (frameX / 2) * 2;
            double cb = pair[0] - 128.0;
            double cr = pair[1] - 128.0;
            uint32_t r = clampByte(l + 1.402 * cr);
            uint32_t g = clampByte(l - 0.344136 * cb - 0.714136 * cr);
            uint32_t b = clampByte(l + 1.772 * cb);
            row[x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    buffer.unlockBaseAddress(PixelBuffer::kLockReadOnly);
    return Image::adoptSurface(surface, 1);
}

void CaptureVideoPreviewLayer::drawInContext(GraphicsContext& context)
{
    auto frame = m_session ? m_session->latestFrame() : nullptr;
    if (!frame)
        return;
    // Frames are compared by pointer. Holding m_shownFrame keeps that buffer alive, so a new frame
    // cannot turn up at the same address and be taken for the old one. A failed conversion is
    // remembered too and not repeated for the same frame.
    if (frame != m_shownFrame) {
        m_shownImage = imageForFrame(*frame);
        m_shownFrame = frame;
    }
    if (!m_shownImage)
        return;
    Rect b = bounds();
    Size s = m_shownImage->size();
    if (s.width <= 0 || s.height <= 0)
        return;
    double k = std::max(b.width() / s.width, b.height() / s.height);
    context.drawImage(
        *m_shownImage, Rect(b.midX() - s.width * k / 2, b.midY() - s.height * k / 2, s.width * k, s.height * k));
}

Point CaptureVideoPreviewLayer::captureDevicePointOfInterestForPoint(Point point) const
{
    auto frame = m_session ? m_session->latestFrame() : nullptr;
    Rect b = bounds();
    if (!frame || b.width() <= 0 || b.height() <= 0)
        return { 0.5, 0.5 };
    // The frame turned a quarter clockwise is frame-height wide and frame-width high, then scaled to fill.
    double shownWidth = frame->height();
    double shownHeight = frame->width();
    // For a 1280 x 720 frame in a 360 x 480 layer at the origin, k is 0.5 and the picture is 360 x
    // 640, starting at y = -80. Point (90, 80) gives u = 0.25 and v = 0.25, hence (0.25, 0.75) in
    // the frame.
    double k = std::max(b.width() / shownWidth, b.height() / shownHeight);
    double u = (point.x - (b.midX() - shownWidth * k / 2)) / (shownWidth * k);
    double v = (point.y - (b.midY() - shownHeight * k / 2)) / (shownHeight * k);
    return { std::clamp(v, 0.0, 1.0), std::clamp(1 - u, 0.0, 1.0) };
}

LayerPtr CaptureVideoPreviewLayer::clone() const
{
    auto copy = std::shared_ptr<CaptureVideoPreviewLayer>(new CaptureVideoPreviewLayer(*this));
    copy->resetCloneState();
    return copy;
}

}
