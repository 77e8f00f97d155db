#pragma once

#include "platform/media/CameraFrameSource.h"
#include "platform/media/CameraModel.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vyra {

class PairingCodeRenderer;

// The phone's camera pointed at the simulated watch: the camera model films the animated pairing code of the watch
// that shows one (nearby, unpaired, not showing a passkey). The pose, blur, noise and the rest come from the
// settings; their width, height and stride are taken from each frame asked for. With no code on show the camera sees
// an even, colourless scene.
class SimulatedWatchFrameSource final : public CameraFrameSource {
public:
    // Brightness of the scene (luma); the watch's code is drawn in chroma only.
    static constexpr uint8_t kSceneLuma = 96;

    explicit SimulatedWatchFrameSource(CameraSettings settings = defaultSettings());

    // A hand-held phone: the code a little tilted and turned, the lens slightly soft, some sensor noise; sized so the
    // code fills about the middle of a 1920 x 1080 frame.
    static CameraSettings defaultSettings();

    CameraSettings settings() const;
    void setSettings(CameraSettings);

    PixelBufferPtr frameAt(double seconds, int width, int height) override;

    // The magic code the camera saw in the last frame (empty when none).
    std::string lastFilmedCode() const;

private:
    PairingCodeRenderer* rendererForCode(const std::string& code);

    mutable std::mutex m_mutex;
    CameraSettings m_settings;
    std::unique_ptr<CameraModel> m_camera;
    std::map<std::string, std::unique_ptr<PairingCodeRenderer>> m_renderers;
    std::string m_lastCode;
};

}
