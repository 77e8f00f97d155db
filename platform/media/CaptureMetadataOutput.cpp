/*
 * Finds barcodes in camera frames and reports them to a delegate. It owns a video data output and
 * registers itself as that output's delegate, so frames arrive on the queue given for the codes.
 * For each frame it copies the delegate and the types under the mutex, decodes the luma plane
 * without it, and calls the delegate only if a code was found. One table links type names to ZXing
 * formats for filtering, decoding and naming the results.
 */
#include "platform/media/CaptureMetadataOutput.h"

// Has to stand before the ZXing header: it makes text() return a UTF-8 std::string, which
// stringValue can take.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <algorithm>

namespace vyra {

namespace {

struct TypeFormat {
    const char* type;
    ZXing::BarcodeFormat format;
};

// The filter, the decoder's formats and the results' type names all come from these rows, so a new
// code type needs a row here.
constexpr TypeFormat kTypeFormats[] = {
    { CaptureMetadataOutput::kMetadataObjectTypeAztecCode, ZXing::BarcodeFormat::Aztec },
    { CaptureMetadataOutput::kMetadataObjectTypeQRCode, ZXing::BarcodeFormat::QRCode },
};

}

std::shared_ptr<CaptureMetadataOutput> CaptureMetadataOutput::create()
{
    return std::make_shared<CaptureMetadataOutput>();
}

CaptureMetadataOutput::CaptureMetadataOutput()
    : m_frames(CaptureVideoDataOutput::create())
{
    // Decoding can outlast the time between two frames; late frames are to be dropped rather than
    // pile up.
    m_frames->setAlwaysDiscardsLateVideoFrames(true);
}

std::vector<std::string> CaptureMetadataOutput::availableMetadataObjectTypes()
{
    std::vector<std::string> types;
    for (const auto& entry : kTypeFormats)
        types.emplace_back(entry.type);
    return types;
}

void CaptureMetadataOutput::setMetadataObjectTypes(const std::vector<std::string>& types)
{
    auto available = availableMetadataObjectTypes();
    std::vector<std::string> kept;
    // Keeps the caller's order and any duplicates, which do no harm since the formats are later
    // combined as flags. If no type is known the list ends up empty and frames are no longer read.
    for (const auto& type : types) {
        if (std::find(available.begin(), available.end(), type) != available.end())
            kept.push_back(type);
    }
    std::lock_guard lock(m_mutex);
    m_types = std::move(kept);
}

std::vector<std::string> CaptureMetadataOutput::metadataObjectTypes() const
{
    std::lock_guard lock(m_mutex);
    return m_types;
}

void CaptureMetadataOutput::setMetadataObjectsDelegateQueue(
    std::weak_ptr<CaptureMetadataOutputObjectsDelegate> delegate, TaskQueuePtr queue)
{
    {
        std::lock_guard lock(m_mutex);
        m_delegate = std::move(delegate);
        // Copied, not moved, because the queue is handed on to m_frames below, after the mutex is
        // released.
        m_queue = queue;
    }
    // The frames are read on the delegate's queue, so the codes reach it in frame order.
    m_frames->setSampleBufferDelegateQueue(
        std::static_pointer_cast<CaptureMetadataOutput>(shared_from_this()), std::move(queue));
}

TaskQueuePtr CaptureMetadataOutput::metadataObjectsCallbackQueue() const
{
    std::lock_guard lock(m_mutex);
    return m_queue;
}

std::vector<MetadataMachineReadableCodeObject> CaptureMetadataOutput::codesInFrame(
    const PixelBuffer& frame, const std::vector<std::string>& types, double time)
{
    ZXing::BarcodeFormats formats;
    for (const auto& entry : kTypeFormats) {
        if (std::find(types.begin(), types.end(), entry.type) != types.end())
            formats |= entry.format;
    }
    std::vector<MetadataMachineReadableCodeObject> objects;
    // ZXing takes an empty format set to mean every format, so asking for nothing has to end here.
    if (formats.empty())
        return objects;
    // Locking needs a non-const buffer, but the lock is read-only and the pixels are not changed.
    auto& buffer = const_cast<PixelBuffer&>(frame);
    if (buffer.lockBaseAddress(PixelBuffer::kLockReadOnly) != 0)
        return objects;
    // The view points into the buffer and copies nothing, so the base address must stay locked
    // until ReadBarcodes has returned.
    ZXing::ImageView luma(buffer.planeBaseAddress(0), buffer.planeWidth(0), buffer.planeHeight(0),
        ZXing::ImageFormat::Lum, static_cast<int>(buffer.planeBytesPerRow(0)));
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setTryHarder(true);
    auto results = ZXing::ReadBarcodes(luma, hints);
    buffer.unlockBaseAddress(PixelBuffer::kLockReadOnly);
    for (const auto& result : results) {
        if (!result.isValid())
            continue;
        MetadataMachineReadableCodeObject object;
        for (const auto& entry : kTypeFormats) {
            if (entry.format == result.format())
                object.type = entry.type;
        }
        object.stringValue = result.text();
        for (const auto& corner : result.position())
            object.corners.emplace_back(corner.x, corner.y);
        object.time = time;
        objects.push_back(std::move(object));
    }
    return objects;
}

void CaptureMetadataOutput::captureOutputDidOutputSampleBufferFromConnection(
    CaptureVideoDataOutput&, const SampleBuffer& sampleBuffer, CaptureConnection& connection)
{
    std::shared_ptr<CaptureMetadataOutputObjectsDelegate> delegate;
    std::vector<std::string> types;
    {
        std::lock_guard lock(m_mutex);
        // The strong reference keeps the delegate alive through the decoding and the call. Both
        // happen after m_mutex is released, so the delegate may change the types from inside its
        // callback.
        delegate = m_delegate.lock();
        types = m_types;
    }
    if (!delegate || types.empty() || !sampleBuffer.imageBuffer)
        return;
    auto objects = codesInFrame(*sampleBuffer.imageBuffer, types, sampleBuffer.presentationTime);
    if (!objects.empty())
        delegate->captureOutputDidOutputMetadataObjectsFromConnection(*this, objects, connection);
}

}
