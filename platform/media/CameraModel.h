#pragma once

#include "platform/watch/PairingCodeRenderer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace vyra {

// A phone camera looking at the watch's screen: renders the interleaved Cb/Cr plane of a 4:2:0 frame (full range)
// under a pose, with blur, noise, white balance and exposure, and tells which pose the reader should find.
struct CameraSettings {
    int width { 320 }; // Cb/Cr pairs per row
    int height { 240 };
    int bytesPerRow { 0 }; // 0: 2 * width
    double chipScale { 1.0 }; // chroma pixels per chip at the code's centre, before tilt
    double rotationDegrees { 0 }; // of the code in the image, y pointing down
    double tiltDegrees { 0 }; // of the watch's screen away from the camera
    double tiltAxisDegrees { 0 }; // direction in the image of the axis the screen turns about
    double focal { 0 }; // chroma pixels; 0: width / 1296 * 1800
    double translateX { 0 }; // of the code's centre from the plane's centre, chroma pixels
    double translateY { 0 };
    double blurSigma { 0 }; // of the lens (Gaussian, before the sensor samples), chroma pixels
    double noiseSigma { 0 }; // per sample, chroma levels
    double whiteBalanceCb { 0 }; // added to every sample
    double whiteBalanceCr { 0 };
    double exposure { 1.0 }; // gain of the code's chroma swing
    double amplitude { 40 }; // chroma levels per unit of chip value at exposure 1
    int supersampling { 3 }; // samples per chroma pixel side, each integrating the screen over its footprint
    double framesPerSecond { 30 };
    double exposureTime { 1.0 / 60 };
    uint64_t seed { 1 };
};

// The 64-bit Mersenne twister (the standard library's std::mt19937_64: the same seeding, the same numbers), with its
// draws inline: the sensor noise takes over a million of them a frame, and the library's are calls.
class NoiseEngine {
public:
    explicit NoiseEngine(uint64_t seed);

    uint64_t operator()()
    {
        if (m_index >= kWords)
            twist();
        return temper(m_state[m_index++]);
    }
    // The next `count` draws, as as many calls give them, a whole state at a time.
    void generate(uint64_t* out, size_t count);

    // The twister's constants, for its vector form too.
    static constexpr size_t kWords = 312;
    static constexpr size_t kMiddle = 156;
    static constexpr uint64_t kUpper = ~0ull << 31;
    static constexpr uint64_t kMatrix = 0xb5026f5aa96619e9ull;
    static constexpr uint64_t kTemperB = 0x71d67fffeda60000ull;
    static constexpr uint64_t kTemperC = 0xfff7eee000000000ull;
    static constexpr uint64_t kTemperD = 0x5555555555555555ull;

private:
    void twist();
    static uint64_t temper(uint64_t z)
    {
        z ^= (z >> 29) & kTemperD;
        z ^= (z << 17) & kTemperB;
        z ^= (z << 37) & kTemperC;
        return z ^ (z >> 43);
    }

    std::array<uint64_t, kWords> m_state;
    size_t m_index { kWords };
};

class CameraModel {
public:
    explicit CameraModel(const CameraSettings&);

    const CameraSettings& settings() const { return m_settings; }
    int bytesPerRow() const;

    // Frame `index` of the camera's own clock, seeing the code frames shown during its exposure.
    std::vector<uint8_t> captureFrame(PairingCodeRenderer&, int index);
    // One exposure starting at `seconds`.
    std::vector<uint8_t> capture(PairingCodeRenderer&, double seconds);
    // The same into `plane` (bytesPerRow() x height bytes), whose padding past each row is left as it is.
    void captureInto(PairingCodeRenderer&, double seconds, uint8_t* plane);

    // Row-major 3x3 maps between the code plane (chips from the code's centre) and the chroma plane (pixels, a
    // pixel's centre at +0.5).
    std::array<double, 9> codeToImage() const;
    std::array<double, 9> imageToCode() const;
    // The map `inner` followed by `outer`.
    static std::array<double, 9> compose(const std::array<double, 9>& outer, const std::array<double, 9>& inner);

    struct Pose {
        double chipScale; // window pixels per chip (what the reader reports as its scale, here unquantised)
        int32_t scaleQ13;
        double angleRadians; // rotation of the code in the window, folded into [-pi/2, pi/2)
        int32_t angle; // the same, 32768 per turn
        double anisotropy; // ratio of the local axes (1 for a similarity)
    };
    // The pose the detector should find in a window whose pixel (x, y) shows the image point windowToImage (x, y, 1),
    // measured at window point (atX, atY).
    Pose oracle(const std::array<double, 9>& windowToImage, double atX = 64, double atY = 64) const;

    // What the camera's geometry fixes about how it samples the screen (built on the first frame).
    struct SampleFootprints;
    // Each pixel's signal from one screen: 0 outside a rectangle of pixels that the code can reach.
    struct PixelSignal;

private:
    using Noise = std::vector<double>; // Cb, Cr of each pixel
    // A frame's noise, the engine after drawing it, and the kept points of the polar method it came from.
    struct DrawnNoise {
        Noise noise;
        NoiseEngine engine;
        std::vector<double> x;
        std::vector<double> y;
        std::vector<double> r2;
    };
    // `count` pairs drawn with `drawn.engine` into `drawn`, reusing its storage.
    static void drawNoise(DrawnNoise& drawn, size_t count, double sigma);

    // A code frame's tile and its chip values over the code's square, which the screen integral weighs by the time
    // the frame was shown: a camera films each code frame many times. Each grid has an id of its own, never reused.
    struct ChipGrid {
        uint64_t id;
        uint64_t fingerprint;
        std::array<float, PairingCodeTile::kChips> tile;
        std::vector<float> values;
    };
    const ChipGrid& chipGridOf(const std::array<float, PairingCodeTile::kChips>& tile);
    std::vector<std::unique_ptr<ChipGrid>> m_chipGrids;
    uint64_t m_nextChipGridId { 0 };

    // A screen: the chip grids shown, in order, each with the bits of its weight. Equal keys sum equal screens.
    using ScreenKey = std::vector<std::pair<uint64_t, uint64_t>>;
    // A screen seen before and its signal.
    struct SeenScreen {
        ScreenKey key;
        std::shared_ptr<const PixelSignal> signal;
    };
    // The signal of the screen `key`, worked out by `work` unless seen before; kept for later frames when `keep`.
    std::shared_ptr<const PixelSignal> signalOf(
        const ScreenKey& key, bool keep, const std::function<PixelSignal()>& work);

    CameraSettings m_settings;
    NoiseEngine m_noise;
    // The signals of the screens of one code frame this camera has seen: a fixed camera sees each code frame over
    // several of its frames, and the code's whole cycle again and again, and only the noise differs (an exposure
    // across two code frames sees each for a share of its time that never comes back). Kept up to a budget of
    // bytes, the first seen first (a cycle longer than the budget still finds its first screens).
    std::vector<SeenScreen> m_seenScreens;
    size_t m_seenBytes { 0 };
    // The last frame's screen, kept whatever the budget.
    SeenScreen m_lastScreen {};
    std::shared_ptr<const SampleFootprints> m_footprints;
    // The signal's passes, kept for the next screen of the same footprints.
    std::vector<double> m_sampleRows;
    std::vector<double> m_acrossRows;
    // From the second frame on, the next frame's noise is drawn on a thread of its own while the frame before is at
    // work: the draws depend only on their order, never on the picture. The drawing takes the engine with it, and
    // the frame that takes the noise takes the engine back.
    int m_framesCaptured { 0 };
    std::future<DrawnNoise> m_nextNoise;
    DrawnNoise m_drawn;
};

}
