/*
 * Makes frames with an even luma plane and, while an advertising watch shows a code, films that
 * code into the chroma plane. Each frame looks for the watch anew, takes the renderer kept for its
 * code and lets a camera model, sized to the chroma plane, draw into the buffer. One mutex guards
 * the settings, the camera, the renderers and the last code.
 */
#include "platform/media/SimulatedWatchFrameSource.h"

#include "platform/watch/PairingCodeRenderer.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/SimulatedWatchCenter.h"

#include <algorithm>
#include <cstring>

namespace vyra {

namespace {

// The watch whose screen shows its pairing code.
SimulatedWatchPtr watchShowingCode()
{
    // The first match wins, so with several such watches only one is filmed.
    for (auto& watch : SimulatedWatchCenter::shared().advertisingWatches()) {
        if (watch->displayedPasskey().empty())
            return watch;
    }
    return nullptr;
}

}

SimulatedWatchFrameSource::SimulatedWatchFrameSource(CameraSettings settings)
    : m_settings(settings)
{
}

CameraSettings SimulatedWatchFrameSource::defaultSettings()
{
    CameraSettings settings;
    settings.chipScale = 1.45;
    settings.rotationDegrees = 12;
    settings.tiltDegrees = 10;
    settings.tiltAxisDegrees = 30;
    settings.translateX = 6;
    settings.translateY = -4;
    settings.blurSigma = 0.5;
    settings.noiseSigma = 1.5;
    settings.supersampling = 2;
    settings.framesPerSecond = 30;
    // Half of the 1/30 second that a frame lasts at this frame rate.
    settings.exposureTime = 1.0 / 60;
    return settings;
}

CameraSettings SimulatedWatchFrameSource::settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

void SimulatedWatchFrameSource::setSettings(CameraSettings settings)
{
    std::lock_guard lock(m_mutex);
    m_settings = settings;
    // The camera was built from the old settings; the next frame with a code builds another from
    // the new ones.
    m_camera.reset();
}

std::string SimulatedWatchFrameSource::lastFilmedCode() const
{
    std::lock_guard lock(m_mutex);
    return m_lastCode;
}

// Call with m_mutex held. The map owns the renderer and drops no entry, so the pointer stays valid
// as long as this source lives.
PairingCodeRenderer* SimulatedWatchFrameSource::rendererForCode(const std::string& code)
{
    auto found = m_renderers.find(code);
    if (found != m_renderers.end())
        return found->second.get();
    // The payload has a fixed length: a shorter code is followed by zero bytes, a longer one is
    // cut.
    std::vector<uint8_t> payload(PairingSupportConstants::kMagicCodeMaximumLength, 0);
    std::copy_n(code.begin(), std::min(code.size(), payload.size()), payload.begin());
    auto renderer = PairingCodeRenderer::forPayload(payload);
    if (!renderer)
        return nullptr;
    auto stored = std::make_unique<PairingCodeRenderer>(std::move(*renderer));
    auto* pointer = stored.get();
    m_renderers.emplace(code, std::move(stored));
    return pointer;
}

PixelBufferPtr SimulatedWatchFrameSource::frameAt(double seconds, int width, int height)
{
    auto buffer = PixelBuffer::create(width, height, PixelBuffer::kFormat420f);
    if (!buffer)
        return nullptr;
    auto watch = watchShowingCode();
    std::string code = watch ? watch->magicCode() : std::string();

    std::lock_guard lock(m_mutex);
    // Recorded before a renderer is sought, so it names the code even if none can be made for it.
    m_lastCode = code;
    buffer->lockBaseAddress(0);
    uint8_t* luma = buffer->planeBaseAddress(0);
    // Filled row by row, since a row in memory may be longer than the visible width.
    for (int y = 0; y < height; ++y)
        std::memset(
            luma + static_cast<size_t>(y) * buffer->planeBytesPerRow(0), kSceneLuma, static_cast<size_t>(width));
    PairingCodeRenderer* renderer = code.empty() ? nullptr : rendererForCode(code);
    if (renderer) {
        int chromaWidth = buffer->planeWidth(1);
        int chromaHeight = buffer->planeHeight(1);
        int stride = static_cast<int>(buffer->planeBytesPerRow(1));
        // The camera is kept from frame to frame while the chroma plane keeps its size and stride;
        // a request for another frame size replaces it.
        if (!m_camera || m_camera->settings().width != chromaWidth || m_camera->settings().height != chromaHeight
            || m_camera->bytesPerRow() != stride) {
            CameraSettings settings = m_settings;
            settings.width = chromaWidth;
            settings.height = chromaHeight;
            settings.bytesPerRow = stride;
            m_camera = std::make_unique<CameraModel>(settings);
        }
        // Straight into the buffer, whose chroma starts neutral as the camera's own plane does.
        m_camera->captureInto(*renderer, seconds, buffer->planeBaseAddress(1));
    }
    buffer->unlockBaseAddress(0);
    return buffer;
}

}
