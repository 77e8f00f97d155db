/*
 * Supplies the vector-path tests with the paths to run, readable instance names and repeatable
 * input bytes. Random bytes come from a seeded generator, while the rendered ones come from a
 * simulated camera capture of a pairing code. One rendering function returns the whole captured
 * plane and the other every second byte of it.
 */
#include "companion/reader/tests/VectorTestSupport.h"

#include "platform/media/CameraModel.h"
#include "platform/watch/PairingCodeRenderer.h"

#include <random>

namespace vyra::testing {

std::vector<KernelPath> vectorPaths()
{
    std::vector<KernelPath> paths;
    // The list stays empty on a machine that supports neither path, and a suite fed from it then
    // has no instances.
    for (KernelPath path : { KernelPath::Sse2, KernelPath::Avx2 })
        if (KernelPathSupported(path))
            paths.push_back(path);
    return paths;
}

std::string pathName(const ::testing::TestParamInfo<KernelPath>& info)
{
    return KernelPathName(info.param);
}

std::vector<uint8_t> randomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

namespace {

// A camera frame (its interleaved Cb/Cr plane) of the code of a payload of one repeated byte.
std::vector<uint8_t> cameraPlane(char payloadByte, int width, int height, double rotation, double noise)
{
    std::vector<uint8_t> payload(110, uint8_t(payloadByte));
    auto code = *PairingCodeRenderer::forPayload(payload);
    CameraSettings settings;
    settings.width = width;
    settings.height = height;
    // Tied to the width, so the code keeps its share of the frame: 0.8 at width 320, 0.4 at 160.
    settings.chipScale = 0.8 * width / 320;
    settings.rotationDegrees = rotation;
    settings.blurSigma = 0.4;
    settings.noiseSigma = noise;
    return CameraModel(settings).capture(code, 0.01);
}

}

std::vector<uint8_t> renderedPlane(int width, int height, double rotation, double noise)
{
    return cameraPlane('x', width, height, rotation, noise);
}

std::vector<uint8_t> renderedSignal(int width, int height)
{
    auto plane = cameraPlane('w', width, height, 25, 2);
    std::vector<uint8_t> signal(size_t(width) * height);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = plane[2 * i];
    return signal;
}

}
