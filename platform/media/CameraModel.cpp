#include "platform/media/CameraModel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <future>
#include <numbers>
#include <string_view>
#include <thread>
#include <utility>

namespace vyra {

#if defined(__x86_64__) || defined(__i386__)
#define VYRA_CAMERA_AVX2 1
// CameraModelAvx2.cpp, each for a multiple of 4 words, tries or pixels: the noise engine's twist (up to the word it
// returns) and tempering, and keepPolarTries.
size_t noiseTwistAvx2(uint64_t* state);
void noiseTemperAvx2(const uint64_t* words, uint64_t* out, size_t count);
size_t keepPolarTriesAvx2(const uint64_t* draws, size_t tries, double* x, double* y, double* r2, size_t kept);
// And composeChroma.
void composeChromaAvx2(const double* signal, const double* noise, int count, double swing, const double* base,
    const double* axis, uint8_t* out);
#else
#define VYRA_CAMERA_AVX2 0
#endif

namespace {

bool cameraVectorFormSupported()
{
#if VYRA_CAMERA_AVX2
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
#else
    return false;
#endif
}

}

namespace {

using Matrix = std::array<double, 9>;

Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix r {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    return r;
}

Matrix invert(const Matrix& m)
{
    double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    double det = a * A + b * B + c * C;
    return { A / det, -(b * i - c * h) / det, (b * f - c * e) / det, B / det, (a * i - c * g) / det,
        -(a * f - c * d) / det, C / det, -(a * h - b * g) / det, (a * e - b * d) / det };
}

Matrix rotation(double radians)
{
    double c = std::cos(radians);
    double s = std::sin(radians);
    return { c, -s, 0, s, c, 0, 0, 0, 1 };
}

std::array<double, 2> apply(const Matrix& m, double x, double y)
{
    double w = m[6] * x + m[7] * y + m[8];
    return { (m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w };
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

// The screen as the exposure saw it (the code frames shown, weighted by their time on screen), integrated: the
// integral of the chip values over any axis-aligned rectangle of the code plane, exact for the piecewise-constant
// chips, from a summed-area table that is bilinear between its grid points.
class ScreenIntegral {
public:
    // The chip values of a code frame over the code's square, row by row from its top left chip.
    static std::vector<float> chipValues(const std::array<float, PairingCodeTile::kChips>& tile)
    {
        std::vector<float> values(static_cast<size_t>(kSide) * kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                values[static_cast<size_t>(y) * kSide + x]
                    = PairingCodeRenderer::valueIn(tile, x - kHalf + 0.5, y - kHalf + 0.5);
        return values;
    }

    // The chip values of each code frame shown, with its weight.
    explicit ScreenIntegral(const std::vector<std::pair<const float*, double>>& shown)
        : m_table(static_cast<size_t>(kSide + 1) * (kSide + 1), 0)
    {
        const size_t count = static_cast<size_t>(kSide) * kSide;
        std::vector<double> chips(count, 0);
        for (const auto& [values, weight] : shown) {
            for (size_t i = 0; i < count; ++i)
                chips[i] += weight * values[i];
        }
        for (int y = 0; y < kSide; ++y) {
            double row = 0;
            for (int x = 0; x < kSide; ++x) {
                row += chips[y * kSide + x];
                at(x + 1, y + 1) = at(x + 1, y) + row;
            }
        }
    }

    // Where a coordinate of the code plane falls in the table.
    struct Corner {
        int index;
        double fraction;
    };
    static Corner corner(double coordinate)
    {
        double a = std::clamp(coordinate + kHalf, 0.0, static_cast<double>(kSide));
        int index = std::min(static_cast<int>(a), kSide - 1);
        return { index, a - index };
    }

    // Integral over [left, right] x [top, bottom] (corners of chips from the code's centre); the screen is blank off
    // the code.
    double over(Corner left, Corner top, Corner right, Corner bottom) const
    {
        return cumulative(right, bottom) - cumulative(left, bottom) - cumulative(right, top) + cumulative(left, top);
    }

private:
    static constexpr int kSide = PairingCodeRenderer::kCodeChips;
    static constexpr int kHalf = kSide / 2;

    double& at(int x, int y) { return m_table[static_cast<size_t>(y) * (kSide + 1) + x]; }

    // Integral over [-half, u] x [-half, v].
    double cumulative(Corner u, Corner v) const
    {
        const double* upper = m_table.data() + static_cast<size_t>(v.index) * (kSide + 1) + u.index;
        const double* lower = upper + kSide + 1;
        double top = upper[0] + u.fraction * (upper[1] - upper[0]);
        double bottom = lower[0] + u.fraction * (lower[1] - lower[0]);
        return top + v.fraction * (bottom - top);
    }

    std::vector<double> m_table;
};

// The nearest chroma level (halves away from zero), clamped to a byte.
uint8_t toLevel(double value)
{
    // Without branches, which random noise would mispredict: 0 and 255 round to themselves.
    return static_cast<uint8_t>(std::min(std::max(value, 0.0), 255.0) + 0.5);
}

// `count` pixels' Cb/Cr pairs from their signal (none: 0) and their noise (none: none), the chroma levels of a frame.
void composeChroma(const double* signal, const double* noise, int count, double swing,
    const std::array<double, 2>& base, const std::array<double, 2>& axis, uint8_t* out)
{
    int done = 0;
#if VYRA_CAMERA_AVX2
    if (cameraVectorFormSupported()) {
        done = count & ~3;
        composeChromaAvx2(signal, noise, done, swing, base.data(), axis.data(), out);
    }
#endif
    for (int x = done; x < count; ++x) {
        const double v = (signal ? signal[x] : 0.0) * swing;
        double cb = base[0] + v * axis[0];
        double cr = base[1] + v * axis[1];
        if (noise) {
            cb += noise[2 * x];
            cr += noise[2 * x + 1];
        }
        out[2 * x] = toLevel(cb);
        out[2 * x + 1] = toLevel(cr);
    }
}

// The samples [firstColumn, endColumn) x [firstRow, endRow) of a frame whose footprint can reach the code.
struct SampleSpan {
    int firstColumn;
    int endColumn;
    int firstRow;
    int endRow;
};

// Sample (i, j) sits at image point ((i - radius + 0.5) step, (j - radius + 0.5) step); its footprint on the code
// plane is a square of half side halfAtUnit / w^1.5. All samples when the code's square reaches the horizon.
SampleSpan codeSamples(const Matrix& toImage, double halfAtUnit, double step, int radius, int columns, int rows)
{
    const SampleSpan all { 0, columns, 0, rows };
    constexpr double half = PairingCodeRenderer::kCodeChips / 2.0;
    const double corners[4][2] = { { -half, -half }, { half, -half }, { -half, half }, { half, half } };
    // w of the image-to-code map at a code point is the reciprocal of w of the code-to-image map there.
    double largestFootprint = 0;
    for (const auto& c : corners) {
        double w = toImage[6] * c[0] + toImage[7] * c[1] + toImage[8];
        if (w <= 0)
            return all;
        largestFootprint = std::max(largestFootprint, halfAtUnit * std::pow(w, 1.5));
    }
    // The square grown by two footprints, and a sample more on each side.
    const double grown = half + 2 * largestFootprint;
    double left = 1e300, right = -1e300, top = 1e300, bottom = -1e300;
    for (const auto& c : corners) {
        double u = c[0] < 0 ? -grown : grown;
        double v = c[1] < 0 ? -grown : grown;
        double w = toImage[6] * u + toImage[7] * v + toImage[8];
        if (w <= 0)
            return all;
        auto p = apply(toImage, u, v);
        left = std::min(left, p[0]);
        right = std::max(right, p[0]);
        top = std::min(top, p[1]);
        bottom = std::max(bottom, p[1]);
    }
    auto index = [&](double coordinate) { return coordinate / step + radius - 0.5; };
    auto clampTo = [](double value, int limit) { return static_cast<int>(std::clamp(value, 0.0, double(limit))); };
    return { clampTo(std::floor(index(left)) - 1, columns), clampTo(std::ceil(index(right)) + 2, columns),
        clampTo(std::floor(index(top)) - 1, rows), clampTo(std::ceil(index(bottom)) + 2, rows) };
}

// The taps, in samples, that turn `perPixel` x `perPixel` samples of the image in front of the lens into one chroma
// pixel: the lens's Gaussian blur (sigma in chroma pixels) followed by the pixel's area. Taps start `radius` samples
// before the pixel's first sample.
std::vector<double> pixelKernel(double sigma, int perPixel, int& radius)
{
    double sigmaSamples = sigma * perPixel;
    radius = sigmaSamples > 0 ? static_cast<int>(std::ceil(3 * sigmaSamples)) : 0;
    std::vector<double> lens(2 * radius + 1, 0);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += lens[i + radius] = sigmaSamples > 0 ? std::exp(-0.5 * i * i / (sigmaSamples * sigmaSamples)) : 1;
    std::vector<double> taps(perPixel + 2 * radius, 0);
    for (int k = 0; k < perPixel; ++k)
        for (int i = 0; i <= 2 * radius; ++i)
            taps[k + i] += lens[i] / (sum * perPixel);
    return taps;
}

// The polar method as libstdc++'s std::normal_distribution draws it for a pair of samples on two calls (the second
// call returns the value the first kept), but in batches: the library's calls cost more than the draws themselves, a
// million times a frame. Only the draws are in order; turning the tries into points runs four at a time where the
// processor can, and turning the points into their pairs over several threads.

// An unsigned 32-bit number as a double, exactly (as a conversion gives it), by its bits: 2^52 + value, less 2^52.
double exactDouble(uint32_t value)
{
    return std::bit_cast<double>(0x4330000000000000ull | value) - 4503599627370496.0;
}

// std::generate_canonical<double, 53> of a 64-bit engine: one draw over 2^64, kept below 1. The draw is rounded to a
// double as one sum of its exact 32-bit halves (a single rounding, the conversion's own); the division by a power of
// two is exact.
double canonical(uint64_t bits)
{
    constexpr double kBelowOne = 0x1.fffffffffffffp-1;
    const double draw
        = exactDouble(static_cast<uint32_t>(bits >> 32)) * 4294967296.0 + exactDouble(static_cast<uint32_t>(bits));
    const double value = draw * 0x1p-64;
    return value >= 1.0 ? kBelowOne : value;
}

// Tries of the polar method from `2 * tries` draws, two each: a point that is kept only when it falls inside the
// unit circle (but not on its centre). Every try is written where the next kept point goes and kept by moving on,
// so that which tries are kept (a random fifth are not) costs no branch. Returns the new count of kept points.
size_t keepPolarTries(const uint64_t* draws, size_t tries, double* x, double* y, double* r2, size_t kept)
{
    size_t done = 0;
#if VYRA_CAMERA_AVX2
    if (cameraVectorFormSupported()) {
        done = tries & ~size_t(3);
        kept = keepPolarTriesAvx2(draws, done, x, y, r2, kept);
    }
#endif
    for (size_t i = done; i < tries; ++i) {
        const double px = 2.0 * canonical(draws[2 * i]) - 1.0;
        const double py = 2.0 * canonical(draws[2 * i + 1]) - 1.0;
        const double pr2 = px * px + py * py;
        x[kept] = px;
        y[kept] = py;
        r2[kept] = pr2;
        kept += pr2 <= 1.0 && pr2 != 0.0;
    }
    return kept;
}

// Below these a thread costs more than it saves.
constexpr int kLeastRowsPerBand = 96;
constexpr int kLeastPointsPerBand = 65536;

// `work` over [begin, end) split into bands of at least `leastPerBand`, one per thread: for loops whose rows are each
// worked out alone, so the bands give the rows they would give in one pass.
void inBands(int begin, int end, int leastPerBand, const std::function<void(int, int)>& work)
{
    static const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    const int count = std::clamp((end - begin) / leastPerBand, 1, threads);
    if (count == 1) {
        work(begin, end);
        return;
    }
    std::vector<std::future<void>> others;
    for (int band = 1; band < count; ++band) {
        const int from = begin + (end - begin) * band / count;
        const int to = begin + (end - begin) * (band + 1) / count;
        others.push_back(std::async(std::launch::async, [&work, from, to] { work(from, to); }));
    }
    work(begin, begin + (end - begin) / count);
    for (auto& other : others)
        other.get();
}

}

// What the camera's geometry fixes about its samples, whatever the screen shows: the blur's taps, the samples near
// the code and, for each of those, the rectangle of the code plane it integrates and the reciprocal of its area.
struct CameraModel::SampleFootprints {
    std::vector<double> taps;
    int radius { 0 };
    int columns { 0 };
    int rows { 0 };
    SampleSpan span {};
    // Per sample of the span, row by row: its rectangle's corners (left, top, right, bottom) packed in 48 bytes, as
    // a frame's signal reads them all.
    struct Sample {
        std::array<double, 4> fractions;
        double perArea;
        std::array<uint16_t, 4> indices;

        ScreenIntegral::Corner corner(size_t k) const { return { indices[k], fractions[k] }; }
    };
    std::vector<Sample> samples;
};

struct CameraModel::PixelSignal {
    int firstX { 0 };
    int endX { 0 };
    int firstY { 0 };
    int endY { 0 };
    std::vector<double> values; // the rectangle's pixels, row by row

    int width() const { return std::max(0, endX - firstX); }
    size_t bytes() const { return values.size() * sizeof(double); }
    // Row `y`'s values from pixel firstX on, or none when the row is outside the rectangle.
    const double* row(int y) const
    {
        if (y < firstY || y >= endY || width() == 0)
            return nullptr;
        return values.data() + static_cast<size_t>(y - firstY) * width();
    }
};

namespace {

std::shared_ptr<const CameraModel::SampleFootprints> sampleFootprints(
    const CameraSettings& s, const Matrix& toCode, const Matrix& toImage)
{
    // The lens blurs the screen before the sensor sees it; each sensor pixel integrates light over its area, and a
    // chroma sample of the 4:2:0 frame is the mean of the 2 x 2 sensor pixels under it, so one chroma pixel
    // integrates the blurred screen over its own area. That is done on a grid of samples, each of which integrates
    // the screen over its own footprint, so that the chips' edges cannot alias at the sampling rate.
    auto footprints = std::make_shared<CameraModel::SampleFootprints>();
    const int n = s.supersampling;
    const double determinant = toCode[0] * (toCode[4] * toCode[8] - toCode[5] * toCode[7])
        - toCode[1] * (toCode[3] * toCode[8] - toCode[5] * toCode[6])
        + toCode[2] * (toCode[3] * toCode[7] - toCode[4] * toCode[6]);
    footprints->taps = pixelKernel(s.blurSigma, n, footprints->radius);
    const int radius = footprints->radius;
    // Samples reach `radius` beyond the frame on every side: the screen goes on past the sensor's edge.
    const int columns = footprints->columns = s.width * n + 2 * radius;
    footprints->rows = s.height * n + 2 * radius;
    // A sample's footprint on the code plane, taken as a square of its area: the local map scales areas by
    // det / w^3, which is constant for an untilted screen.
    const bool affine = toCode[6] == 0 && toCode[7] == 0;
    const double halfAtUnit = std::sqrt(std::abs(determinant)) / (2 * n);
    const double step = 1.0 / n;
    // Samples whose footprint misses the code's square integrate nothing: only those near the code are worked out.
    const SampleSpan span = footprints->span
        = codeSamples(toImage, halfAtUnit, step, radius, columns, footprints->rows);
    const size_t spanSamples = static_cast<size_t>(std::max(0, span.endColumn - span.firstColumn))
        * static_cast<size_t>(std::max(0, span.endRow - span.firstRow));
    footprints->samples.reserve(spanSamples);
    for (int j = span.firstRow; j < span.endRow; ++j) {
        double x = (0.5 - radius) * step;
        double y = (j - radius + 0.5) * step;
        double u = toCode[0] * x + toCode[1] * y + toCode[2];
        double v = toCode[3] * x + toCode[4] * y + toCode[5];
        double w = toCode[6] * x + toCode[7] * y + toCode[8];
        double inverseW = 1 / w;
        double half = halfAtUnit * std::sqrt(std::abs(inverseW * inverseW * inverseW));
        double perArea = half > 0 ? 1 / (4 * half * half) : 0;
        for (int i = 0; i < columns; ++i) {
            if (i < span.firstColumn || i >= span.endColumn) {
                u += toCode[0] * step;
                v += toCode[3] * step;
                w += toCode[6] * step;
                continue;
            }
            if (!affine) {
                inverseW = 1 / w;
                half = halfAtUnit * std::sqrt(std::abs(inverseW * inverseW * inverseW));
                perArea = half > 0 ? 1 / (4 * half * half) : 0;
            }
            double pu = u * inverseW;
            double pv = v * inverseW;
            CameraModel::SampleFootprints::Sample sample {};
            const ScreenIntegral::Corner corners[4]
                = { ScreenIntegral::corner(pu - half), ScreenIntegral::corner(pv - half),
                      ScreenIntegral::corner(pu + half), ScreenIntegral::corner(pv + half) };
            for (size_t k = 0; k < 4; ++k) {
                sample.fractions[k] = corners[k].fraction;
                sample.indices[k] = static_cast<uint16_t>(corners[k].index);
            }
            sample.perArea = perArea;
            footprints->samples.push_back(sample);
            u += toCode[0] * step;
            v += toCode[3] * step;
            w += toCode[6] * step;
        }
    }
    return footprints;
}

// Each pixel's signal (chip values) from the screen the exposure saw: the screen blurred by the lens and integrated
// over the pixel's area.
//
// `samples` and `across` are the passes' rows, kept from one screen to the next of a camera: what lies outside the
// footprints' span is never written, so it stays the 0 it was made with.
CameraModel::PixelSignal pixelSignal(const CameraSettings& s, const CameraModel::SampleFootprints& footprints,
    const ScreenIntegral& screen, std::vector<double>& samples, std::vector<double>& across)
{
    const int n = s.supersampling;
    const auto& taps = footprints.taps;
    const int columns = footprints.columns;
    const int rows = footprints.rows;
    const SampleSpan& span = footprints.span;
    samples.resize(static_cast<size_t>(columns) * rows, 0);
    const size_t spanWidth = static_cast<size_t>(std::max(0, span.endColumn - span.firstColumn));
    // Pixels whose taps see only samples outside the span stay 0.
    const int tapCount = static_cast<int>(taps.size());
    const int firstX = std::max(0, (span.firstColumn - tapCount + 1) / n);
    const int endX = std::min(s.width, (span.endColumn + n - 1) / n);
    const int firstY = std::max(0, (span.firstRow - tapCount + 1) / n);
    const int endY = std::min(s.height, (span.endRow + n - 1) / n);
    across.resize(static_cast<size_t>(s.width) * rows, 0);
    const double* tapAt = taps.data();
    // Each sample row, then its pixels across.
    inBands(span.firstRow, span.endRow, kLeastRowsPerBand, [&](int fromRow, int toRow) {
        const size_t skipped = static_cast<size_t>(fromRow - span.firstRow) * spanWidth;
        const CameraModel::SampleFootprints::Sample* sample = footprints.samples.data() + skipped;
        for (int j = fromRow; j < toRow; ++j) {
            double* out = samples.data() + static_cast<size_t>(j) * columns;
            for (int i = span.firstColumn; i < span.endColumn; ++i) {
                out[i] = sample->perArea
                    * screen.over(sample->corner(0), sample->corner(1), sample->corner(2), sample->corner(3));
                ++sample;
            }
            const double* row = out;
            double* acrossRow = across.data() + static_cast<size_t>(j) * s.width;
            for (int x = firstX; x < endX; ++x) {
                const double* at = row + x * n;
                double acc = 0;
                for (int t = 0; t < tapCount; ++t)
                    acc += tapAt[t] * at[t];
                acrossRow[x] = acc;
            }
        }
    });
    CameraModel::PixelSignal signal { firstX, endX, firstY, endY, {} };
    const auto width = static_cast<size_t>(signal.width());
    signal.values.assign(width * static_cast<size_t>(std::max(0, endY - firstY)), 0);
    inBands(firstY, endY, kLeastRowsPerBand, [&](int fromY, int toY) {
        for (int y = fromY; y < toY; ++y) {
            double* out = signal.values.data() + static_cast<size_t>(y - firstY) * width;
            for (int t = 0; t < tapCount; ++t) {
                const double* row = across.data() + (static_cast<size_t>(y) * n + t) * s.width + firstX;
                const double weight = tapAt[t];
                for (size_t x = 0; x < width; ++x)
                    out[x] += weight * row[x];
            }
        }
    });
    return signal;
}

// A tile's values digested to tell it quickly from most others.
template <typename Values> uint64_t fingerprintOf(const Values& values)
{
    return std::hash<std::string_view> {}(
        std::string_view(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(values[0])));
}

// What the screens a camera has seen may keep of their signals (a 1080p frame's whole chroma plane is 4 MB).
constexpr size_t kSeenScreensBudget = 160u << 20;

}

NoiseEngine::NoiseEngine(uint64_t seed)
{
    m_state[0] = seed;
    for (size_t i = 1; i < kWords; ++i)
        m_state[i] = 6364136223846793005ull * (m_state[i - 1] ^ (m_state[i - 1] >> 62)) + i;
}

void NoiseEngine::generate(uint64_t* out, size_t count)
{
    while (count > 0) {
        if (m_index >= kWords)
            twist();
        const size_t run = std::min(count, kWords - m_index);
        size_t done = 0;
#if VYRA_CAMERA_AVX2
        if (cameraVectorFormSupported()) {
            done = run & ~size_t(3);
            noiseTemperAvx2(m_state.data() + m_index, out, done);
        }
#endif
        for (size_t i = done; i < run; ++i)
            out[i] = temper(m_state[m_index + i]);
        m_index += run;
        out += run;
        count -= run;
    }
}

void NoiseEngine::twist()
{
    auto next = [](uint64_t word, uint64_t following, uint64_t far) {
        const uint64_t y = (word & kUpper) | (following & ~kUpper);
        // The matrix by a mask, not a branch: the low bits are random, and so would its predictions be.
        return far ^ (y >> 1) ^ ((0 - (y & 1)) & kMatrix);
    };
    size_t k = 0;
#if VYRA_CAMERA_AVX2
    if (cameraVectorFormSupported())
        k = noiseTwistAvx2(m_state.data());
#endif
    for (; k < kWords - kMiddle; ++k)
        m_state[k] = next(m_state[k], m_state[k + 1], m_state[k + kMiddle]);
    for (; k < kWords - 1; ++k)
        m_state[k] = next(m_state[k], m_state[k + 1], m_state[k + kMiddle - kWords]);
    m_state[kWords - 1] = next(m_state[kWords - 1], m_state[0], m_state[kMiddle - 1]);
    m_index = 0;
}

Matrix CameraModel::compose(const Matrix& outer, const Matrix& inner)
{
    return multiply(outer, inner);
}

CameraModel::CameraModel(const CameraSettings& settings)
    : m_settings(settings)
    , m_noise(settings.seed)
    , m_drawn { {}, m_noise, {}, {}, {} }
{
    if (m_settings.focal <= 0)
        m_settings.focal = m_settings.width / 1296.0 * 1800;
    m_settings.supersampling = std::max(1, m_settings.supersampling);
}

int CameraModel::bytesPerRow() const
{
    return m_settings.bytesPerRow ? m_settings.bytesPerRow : 2 * m_settings.width;
}

Matrix CameraModel::codeToImage() const
{
    const CameraSettings& s = m_settings;
    Matrix similarity
        = multiply(rotation(radians(s.rotationDegrees)), Matrix { s.chipScale, 0, 0, 0, s.chipScale, 0, 0, 0, 1 });
    // A screen turned by tau about the image's x axis, seen by a pinhole camera of focal f, scaled to 1 at its centre.
    double tau = radians(s.tiltDegrees);
    Matrix tilt { 1, 0, 0, 0, std::cos(tau), 0, 0, std::sin(tau) / s.focal, 1 };
    double axis = radians(s.tiltAxisDegrees);
    Matrix tilted = multiply(multiply(rotation(axis), multiply(tilt, rotation(-axis))), similarity);
    Matrix place { 1, 0, s.width / 2.0 + s.translateX, 0, 1, s.height / 2.0 + s.translateY, 0, 0, 1 };
    return multiply(place, tilted);
}

Matrix CameraModel::imageToCode() const
{
    return invert(codeToImage());
}

std::vector<uint8_t> CameraModel::captureFrame(PairingCodeRenderer& renderer, int index)
{
    return capture(renderer, index / m_settings.framesPerSecond);
}

std::vector<uint8_t> CameraModel::capture(PairingCodeRenderer& renderer, double seconds)
{
    std::vector<uint8_t> plane(static_cast<size_t>(bytesPerRow()) * m_settings.height, 128);
    captureInto(renderer, seconds, plane.data());
    return plane;
}

void CameraModel::captureInto(PairingCodeRenderer& renderer, double seconds, uint8_t* plane)
{
    const CameraSettings& s = m_settings;
    // A few renderers' cycles of chip values; past that they start again (never while a screen is being summed),
    // and so do the screens made of them.
    constexpr size_t kMostChipGrids = 96;
    if (m_chipGrids.size() >= kMostChipGrids) {
        m_chipGrids.clear();
        m_seenScreens.clear();
        m_seenBytes = 0;
    }
    std::vector<std::pair<const float*, double>> shown;
    ScreenKey key;
    for (const auto& [frame, weight] : renderer.codeFramesDuring(seconds, s.exposureTime)) {
        const ChipGrid& grid = chipGridOf(renderer.tile(frame));
        shown.emplace_back(grid.values.data(), weight);
        key.emplace_back(grid.id, std::bit_cast<uint64_t>(weight));
    }
    // The same screen gives the same signal: a camera at 30 fps sees each code frame of a 10 fps code three times,
    // and a camera held still the code's whole cycle again and again.
    const auto signal = signalOf(key, shown.size() == 1, [&] {
        if (!m_footprints)
            m_footprints = sampleFootprints(s, imageToCode(), codeToImage());
        return pixelSignal(s, *m_footprints, ScreenIntegral(shown), m_sampleRows, m_acrossRows);
    });

    const size_t pixels = static_cast<size_t>(s.width) * s.height;
    const bool noisy = s.noiseSigma > 0;
    if (noisy) {
        if (m_nextNoise.valid()) {
            m_drawn = m_nextNoise.get();
        } else {
            m_drawn.engine = m_noise;
            drawNoise(m_drawn, pixels, s.noiseSigma);
        }
        m_noise = m_drawn.engine;
    }
    const Noise& noise = m_drawn.noise;
    auto axis = PairingCodeRenderer::chromaAxis();
    double swing = s.amplitude * s.exposure;
    // One pass on this thread: a pixel costs a few operations, less than handing bands to threads on a busy core.
    const std::array<double, 2> base { 128 + s.whiteBalanceCb, 128 + s.whiteBalanceCr };
    for (int y = 0; y < s.height; ++y) {
        uint8_t* row = plane + static_cast<size_t>(y) * bytesPerRow();
        const double* signalRow = signal->row(y);
        const double* noiseRow = noisy ? noise.data() + 2 * static_cast<size_t>(y) * s.width : nullptr;
        auto run = [&](int from, int to, const double* values) {
            if (to <= from)
                return;
            composeChroma(values ? values + (from - signal->firstX) : nullptr, noiseRow ? noiseRow + 2 * from : nullptr,
                to - from, swing, base, axis, row + 2 * from);
        };
        if (!signalRow) {
            run(0, s.width, nullptr);
            continue;
        }
        run(0, std::min(signal->firstX, s.width), nullptr);
        run(std::max(0, signal->firstX), std::min(signal->endX, s.width), signalRow);
        run(std::max(0, signal->endX), s.width, nullptr);
    }
    // The next frame's noise reuses this one's storage.
    if (noisy && ++m_framesCaptured > 1)
        m_nextNoise
            = std::async(std::launch::async, [drawn = std::move(m_drawn), pixels, sigma = s.noiseSigma]() mutable {
                  drawNoise(drawn, pixels, sigma);
                  return std::move(drawn);
              });
}

const CameraModel::ChipGrid& CameraModel::chipGridOf(const std::array<float, PairingCodeTile::kChips>& tile)
{
    const uint64_t fingerprint = fingerprintOf(tile);
    for (const auto& grid : m_chipGrids) {
        if (grid->fingerprint == fingerprint && grid->tile == tile)
            return *grid;
    }
    m_chipGrids.push_back(std::make_unique<ChipGrid>(
        ChipGrid { m_nextChipGridId++, fingerprint, tile, ScreenIntegral::chipValues(tile) }));
    return *m_chipGrids.back();
}

std::shared_ptr<const CameraModel::PixelSignal> CameraModel::signalOf(
    const ScreenKey& key, bool keep, const std::function<PixelSignal()>& work)
{
    if (m_lastScreen.signal && m_lastScreen.key == key)
        return m_lastScreen.signal;
    for (const auto& seen : m_seenScreens) {
        if (seen.key == key)
            return seen.signal;
    }
    m_lastScreen = { key, std::make_shared<const PixelSignal>(work()) };
    const size_t bytes = m_lastScreen.signal->bytes();
    if (keep && m_seenBytes + bytes <= kSeenScreensBudget) {
        m_seenScreens.push_back(m_lastScreen);
        m_seenBytes += bytes;
    }
    return m_lastScreen.signal;
}

void CameraModel::drawNoise(DrawnNoise& drawn, size_t count, double sigma)
{
    drawn.noise.resize(2 * count);
    // Room for the vector form's whole lanes past the last kept point.
    drawn.x.resize(count + 4);
    drawn.y.resize(count + 4);
    drawn.r2.resize(count + 4);
    // Never more tries than points still missing, so the engine stops at the try that keeps the last one.
    constexpr size_t kBatch = 2048;
    std::vector<uint64_t> draws(2 * kBatch);
    for (size_t kept = 0; kept < count;) {
        const size_t batch = std::min(count - kept, kBatch);
        drawn.engine.generate(draws.data(), 2 * batch);
        kept = keepPolarTries(draws.data(), batch, drawn.x.data(), drawn.y.data(), drawn.r2.data(), kept);
    }
    // Two independent normal samples of deviation `sigma` from each point.
    inBands(0, static_cast<int>(count), kLeastPointsPerBand, [&](int from, int to) {
        for (auto i = static_cast<size_t>(from); i < static_cast<size_t>(to); ++i) {
            const double mult = std::sqrt(-2 * std::log(drawn.r2[i]) / drawn.r2[i]);
            drawn.noise[2 * i] = drawn.y[i] * mult * sigma + 0.0;
            drawn.noise[2 * i + 1] = drawn.x[i] * mult * sigma + 0.0;
        }
    });
}

CameraModel::Pose CameraModel::oracle(const Matrix& windowToImage, double atX, double atY) const
{
    // Local linear map from window pixels to chips; the window's frequencies are its transpose applied to the
    // template's, and the reader fits a rotation and scale to that.
    Matrix windowToCode = multiply(imageToCode(), windowToImage);
    const double d = 1e-3;
    auto p = apply(windowToCode, atX, atY);
    auto px = apply(windowToCode, atX + d, atY);
    auto py = apply(windowToCode, atX, atY + d);
    double j00 = (px[0] - p[0]) / d, j01 = (py[0] - p[0]) / d;
    double j10 = (px[1] - p[1]) / d, j11 = (py[1] - p[1]) / d;
    // M = J^T.
    double m00 = j00, m01 = j10, m10 = j01, m11 = j11;
    double a = (m00 + m11) / 2;
    double b = (m10 - m01) / 2;
    double frequencyScale = std::hypot(a, b);
    double angle = std::atan2(b, a);
    const double pi = std::numbers::pi;
    while (angle >= pi / 2)
        angle -= pi;
    while (angle < -pi / 2)
        angle += pi;
    // Singular values give the anisotropy of the local map.
    double e = (m00 + m11) / 2, f = (m00 - m11) / 2, g = (m10 + m01) / 2, h = (m10 - m01) / 2;
    double q = std::hypot(e, h), r = std::hypot(f, g);
    Pose pose {};
    pose.chipScale = 1 / frequencyScale;
    pose.scaleQ13 = static_cast<int32_t>(std::lround(8192 / frequencyScale));
    pose.angleRadians = angle;
    pose.angle = static_cast<int32_t>(std::lround(angle / (2 * pi) * 32768));
    pose.anisotropy = (q + r) / std::max(q - r, 1e-12);
    return pose;
}

}
