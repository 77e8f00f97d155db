/*
 * Scalar kernels that take a 128 x 128 window to its spectrum and on to match scores. The sign
 * filter feeds two column passes and two row passes of the transform, and the last row pass also
 * writes magnitudes. These are scored against the template directly, or turned into contrast
 * bytes, remapped to log-polar rows and summed by the matched filter, whose map findMaxBlock8x16_N
 * can search. Where a step rounds, saturates or wraps is part of the result, so merging or
 * reordering steps breaks equality with the vector forms that forPath hands out.
 */
#include "companion/reader/DetectKernels.h"

#include "companion/reader/DetectTables.h"
#include "companion/reader/FixedPoint.h"
#include "companion/reader/VectorTarget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kSize = 128;
constexpr int32_t kSpectrumRows = 65;

// Adds +1 for each darker neighbour and -1 for each brighter one, so only the order of the pixels
// counts, not their contrast: a 10 among eight 9s gives 8, as does a 200 among them.
template <int32_t bytesPerPixel> void signFilter(const uint8_t* source, int32_t stride, int8_t* destination)
{
    constexpr int32_t offset = bytesPerPixel - 1;
    auto at
        = [&](int32_t y, int32_t x) { return static_cast<int32_t>(source[y * stride + x * bytesPerPixel + offset]); };
    for (int32_t y = 0; y < kSize; ++y) {
        for (int32_t x = 0; x < kSize; ++x) {
            int32_t p = at(y, x);
            int32_t sum = 0;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    int32_t ny = y + dy;
                    int32_t nx = x + dx;
                    // Skipping these positions also keeps the reads inside the window, so it may
                    // touch the edge of its image. A corner pixel has three neighbours left and
                    // stays within -3..3.
                    if ((!dx && !dy) || ny < 0 || ny >= kSize || nx < 0 || nx >= kSize)
                        continue;
                    int32_t n = at(ny, nx);
                    sum += (p > n) - (p < n);
                }
            }
            destination[y * kSize + x] = static_cast<int8_t>(sum);
        }
    }
}

struct Complex {
    int16_t re;
    int16_t im;
};

// Q14 products rounded to nearest; the first column pass folds the factor 4 into the same product.
int16_t mulQ14(int32_t a, int32_t t)
{
    // Doubling and then shifting by 15 is the Q14 product with ties rounded up: 3 * 0.5 (t = 8192)
    // gives 2, and -3 * 0.5 gives -1.
    return Sat16((2 * a * t + (1 << 14)) >> 15);
}
int16_t mulQ14Times4(int32_t a, int32_t t)
{
    // Scaling before rounding keeps two more bits. For a = 1 and t = 6144 (0.375) this gives 1.5
    // rounded to 2, where rounding first would give 0 * 4.
    return Sat16((2 * a * t + (1 << 12)) >> 13);
}

// The table holds (re, im) pairs for 128 steps per turn, and shorter transforms stride through it.
// The mask wraps k; the largest index used here is 15 * 7 = 105.
Complex twiddle(int32_t k)
{
    const auto& table = DetectTables::get().twiddleCol;
    k &= 127;
    return { table[2 * k], table[2 * k + 1] };
}

// Each of the four products is rounded on its own before the saturating sum. Rounding the sum once
// instead could change the lowest bit.
Complex rotate(Complex a, Complex w)
{
    return { Sat16(mulQ14(a.re, w.re) - mulQ14(a.im, w.im)), Sat16(mulQ14(a.re, w.im) + mulQ14(a.im, w.re)) };
}

Complex rotateTimes4(int32_t re, int32_t im, Complex w)
{
    return { Sat16(mulQ14Times4(re, w.re) - mulQ14Times4(im, w.im)),
        Sat16(mulQ14Times4(re, w.im) + mulQ14Times4(im, w.re)) };
}

// Radix-2 decimation in frequency over x[0..n), starting at the butterfly span `span`, saturating every addition
// and rounding every twiddle product. Leaves the outputs in bit-reversed order.
void dif(Complex* x, int32_t n, int32_t span)
{
    // No stage scales down, so a value can double at each one, and the saturation is what bounds
    // it. Starting at a span below n / 2 continues a transform whose earlier stages are already
    // done.
    for (; span >= 1; span /= 2) {
        // Converts butterfly index k to steps of the 128-entry turn: span 8 strides by 8, span 4
        // by 16 and span 1 by 64.
        int32_t step = kSize / (2 * span);
        for (int32_t g = 0; g < n; g += 2 * span) {
            for (int32_t k = 0; k < span; ++k) {
                Complex a = x[g + k];
                Complex b = x[g + k + span];
                x[g + k] = { Sat16(a.re + b.re), Sat16(a.im + b.im) };
                Complex d = { Sat16(a.re - b.re), Sat16(a.im - b.im) };
                x[g + k + span] = k ? rotate(d, twiddle(k * step)) : d;
            }
        }
    }
}

void dft16(const Complex* in, Complex* out)
{
    Complex x[16];
    std::copy(in, in + 16, x);
    dif(x, 16, 8);
    // Undoes the bit-reversed order that dif leaves, so callers get out[v] at frequency v: x[1]
    // goes to out[8] and x[3] to out[12].
    for (int32_t i = 0; i < 16; ++i)
        out[BitReverse4(i)] = x[i];
}

void dft8(const Complex* in, Complex* out)
{
    Complex x[8];
    std::copy(in, in + 8, x);
    dif(x, 8, 4);
    for (int32_t i = 0; i < 8; ++i)
        out[BitReverse3(i)] = x[i];
}

// The first butterfly stage of the column transform adds the int8 signs with 8-bit saturation and widens by 4.
void dft8FromSigns(const int8_t (&re)[8], const int8_t (&im)[8], Complex* out)
{
    Complex x[8];
    for (int32_t k = 0; k < 4; ++k) {
        // Filter outputs lie within -8..8, so these sums stay within -16..16 and, times 4, within
        // -64..64. The 8-bit limit matters only for other input.
        int32_t ar = Sat8(re[k] + re[k + 4]);
        int32_t ai = Sat8(im[k] + im[k + 4]);
        int32_t br = Sat8(re[k] - re[k + 4]);
        int32_t bi = Sat8(im[k] - im[k + 4]);
        x[k] = { static_cast<int16_t>(ar * 4), static_cast<int16_t>(ai * 4) };
        x[k + 4] = k ? rotateTimes4(br, bi, twiddle(k * 16))
                     : Complex { static_cast<int16_t>(br * 4), static_cast<int16_t>(bi * 4) };
    }
    // The loop above was the span 4 stage, so the remaining stages start at span 2.
    dif(x, 8, 2);
    for (int32_t i = 0; i < 8; ++i)
        out[BitReverse3(i)] = x[i];
}

Complex load(const int16_t* p)
{
    return { p[0], p[1] };
}
void store(int16_t* p, Complex c)
{
    p[0] = c.re;
    p[1] = c.im;
}

constexpr int32_t kScratchColumns = 8;

}

void octaxis_128x128_N(const uint8_t* source, int32_t sourceStride, int8_t* destination)
{
    signFilter<1>(source, sourceStride, destination);
}

void octaxis_128x128_YUV422_N(const uint8_t* source, int32_t sourceStride, int8_t* destination)
{
    signFilter<2>(source, sourceStride, destination);
}

// First half of a 128-point column transform split as 8 x 16. Row r + 16k and frequency v1 + 8 *
// v2 separate into an 8-point transform over k, done here for each r, and a 16-point one over r,
// done by fft16_i16_col8_N. Result v1 of group r goes to scratch row v1 * 16 + r.
void fft8_i16_col16_N(const int8_t* strip, int16_t* scratch)
{
    for (int32_t j = 0; j < kScratchColumns; ++j) {
        for (int32_t r = 0; r < 16; ++r) {
            int8_t re[8];
            int8_t im[8];
            for (int32_t k = 0; k < 8; ++k) {
                // Two neighbouring real columns travel as the real and imaginary part of one
                // complex column, which halves the number of transforms. The next pass separates
                // them.
                re[k] = strip[(r + 16 * k) * kSize + 2 * j];
                im[k] = strip[(r + 16 * k) * kSize + 2 * j + 1];
            }
            Complex y[8];
            dft8FromSigns(re, im, y);
            for (int32_t v1 = 0; v1 < 8; ++v1)
                store(scratch + ((v1 * 16 + r) * kScratchColumns + j) * 2, y[v1]);
        }
    }
}

// Second half of the column transform. It handles four of the eight complex scratch columns and so
// completes eight real ones; a 16-column strip takes two calls.
void fft16_i16_col8_N(const int16_t* scratch, int16_t* spectrum)
{
    for (int32_t j = 0; j < 4; ++j) {
        Complex z[kSize];
        for (int32_t v1 = 0; v1 < 8; ++v1) {
            Complex in[16];
            for (int32_t r = 0; r < 16; ++r) {
                Complex y = load(scratch + ((v1 * 16 + r) * kScratchColumns + j) * 2);
                // The twiddle by r * v1 joins the two halves of the split. It is a factor of one
                // when either index is 0, so those values pass through.
                in[r] = (r && v1) ? rotate(y, twiddle(r * v1)) : y;
            }
            Complex out[16];
            dft16(in, out);
            for (int32_t v2 = 0; v2 < 16; ++v2)
                z[v1 + 8 * v2] = out[v2];
        }
        // Two real columns travelled as one complex one: separate them, halving sums and differences.
        for (int32_t v = 0; v < kSpectrumRows; ++v) {
            Complex a = z[v];
            // The mirror frequency -v modulo 128. Rows 0 and 64 are their own mirrors; there a
            // equals b, so both results are real, as the transform of a real column must be.
            Complex b = z[(kSize - v) & (kSize - 1)];
            // The sums are formed in 32 bits and cannot overflow, and the halved result fits int16
            // again. The shift rounds down, so -3 becomes -2. Halving cancels the doubling by the
            // separation and leaves the factor 4 from the first stage.
            Complex even = { static_cast<int16_t>((a.re + b.re) >> 1), static_cast<int16_t>((a.im - b.im) >> 1) };
            Complex odd = { static_cast<int16_t>((a.im + b.im) >> 1), static_cast<int16_t>((b.re - a.re) >> 1) };
            store(spectrum + (v * kSize + 2 * j) * 2, even);
            store(spectrum + (v * kSize + 2 * j + 1) * 2, odd);
        }
    }
}

// The same 8 x 16 split along a row, now on complex input. It copies the whole row into scratch,
// so fft16_i16_row_N can then overwrite that row; the two must run in this order for each row.
void fft8_i16_row_N(const int16_t* spectrumRow, int16_t* scratch)
{
    for (int32_t c = 0; c < 16; ++c) {
        Complex in[8];
        for (int32_t k = 0; k < 8; ++k)
            in[k] = load(spectrumRow + (c + 16 * k) * 2);
        Complex y[8];
        dft8(in, y);
        for (int32_t v1 = 0; v1 < 8; ++v1)
            store(scratch + (v1 * 16 + c) * 2, y[v1]);
    }
}

void fft16_i16_row_N(const int16_t* scratch, int16_t* spectrumRow, uint16_t* magnitudeRow)
{
    for (int32_t v1 = 0; v1 < 8; ++v1) {
        Complex in[16];
        for (int32_t c = 0; c < 16; ++c) {
            Complex y = load(scratch + (v1 * 16 + c) * 2);
            in[c] = (c && v1) ? rotate(y, twiddle(c * v1)) : y;
        }
        Complex out[16];
        dft16(in, out);
        for (int32_t v2 = 0; v2 < 16; ++v2) {
            // Moves frequency 0 to column 64: frequency 63 lands in column 127, 64 wraps to column
            // 0, and 127, which is -1, lands in column 63.
            int32_t column = (v1 + 8 * v2 + 64) & (kSize - 1);
            store(spectrumRow + column * 2, out[v2]);
            magnitudeRow[column] = SpectrumMagnitude(out[v2].re, out[v2].im);
        }
    }
}

uint16_t SpectrumMagnitude(int16_t re, int16_t im)
{
    // Taking absolute values and sorting them makes the result independent of signs and of
    // swapping re and im.
    int32_t a = std::abs(static_cast<int32_t>(re));
    int32_t b = std::abs(static_cast<int32_t>(im));
    int32_t high = std::max(a, b);
    int32_t low = std::min(a, b);
    // |-32768| does not fit a signed lane; it saturates as the vector absolute value does.
    high = std::min(high, 32767);
    low = std::min(low, 32767);
    return Sat16u(static_cast<int32_t>(Rdmulh(high, ConstMag[0])) + Rdmulh(low, ConstMag[1]));
}

uint8_t ContrastRatio(uint16_t v, uint16_t s)
{
    // Approximates the division by s with a straight line. s is shifted up until its top bit is
    // set and rounded to a mantissa m of 512..1024: s = 800 has six leading zeros, becomes 51200
    // and gives m = 800.
    int32_t n = LeadingZeros16(s);
    int32_t m = ((static_cast<uint32_t>(s) << n & 0xFFFF) + 32) >> 6;
    // Large mantissas are halved so that the line covers a range around ConstA_FFM. The shift n
    // drops by one to match and can reach -1 when s is 32768 or more, hence the right shift below.
    if (m >= ConstUpper_FFM) {
        m = (m + 1) >> 1;
        n -= 1;
    }
    int32_t t = Sat16(m - ConstA_FFM);
    int32_t w = Sat16(2048 - 4 * t);
    // The shifted centre saturates to the top of the signed range, so a peak far above its neighbours reads 255.
    int64_t shifted = n >= 0 ? static_cast<int64_t>(v) << n : static_cast<int64_t>(v) >> -n;
    int32_t centre = Sat16(shifted);
    return Sat8u(Dmulh(centre, w) >> 1);
}

void FilterFMag_65x128_N(const uint16_t* magnitude, uint8_t* destination)
{
    auto bin = [&](int32_t r, int32_t c) -> int32_t {
        // Columns do not wrap: past either edge the edge column counts again, and likewise row 64
        // stands in for the row below it.
        c = std::clamp(c, 0, kSize - 1);
        if (r < 0) {
            // Above row 0 lies row 1 mirrored, by the conjugate symmetry of a real image's spectrum.
            return magnitude[kSize + (c ? kSize - c : kSize - 1)];
        }
        r = std::min(r, kSpectrumRows - 1);
        return magnitude[r * kSize + c];
    };
    for (int32_t r = 0; r < kSpectrumRows; ++r) {
        for (int32_t c = 0; c < kSize; ++c) {
            int32_t sum = 0;
            for (int32_t dr = -1; dr <= 1; ++dr)
                sum += Sat16u(bin(r + dr, c - 1) + bin(r + dr, c) + bin(r + dr, c + 1));
            int32_t centre = magnitude[r * kSize + c];
            uint16_t neighbours = static_cast<uint16_t>((sum - centre) & 0xFFFF);
            destination[r * kSize + c] = ContrastRatio(static_cast<uint16_t>(centre), neighbours);
        }
    }
}

void FMagCorrelation_N(int32_t* scores, const uint16_t* magnitude, int32_t candidateCount, const int32_t* candidates,
    const int8_t* fx, const int8_t* fy, int32_t componentCount)
{
    // Points two bins away from the centre whose mean the centre is compared with.
    static constexpr int32_t ring[8][2]
        = { { -2, -2 }, { -2, 0 }, { -2, 2 }, { 0, -2 }, { 0, 2 }, { 2, -2 }, { 2, 0 }, { 2, 2 } };
    for (int32_t n = 0; n < candidateCount; ++n) {
        // Only K and C are read, from places 0 and 2 of the four matrix entries; the other two
        // repeat them up to sign.
        const int32_t* m = candidates + 4 * n;
        int32_t k = m[0];
        int32_t c = m[2];
        int32_t total = 0;
        for (int32_t i = 0; i < componentCount; ++i) {
            int32_t row = 0;
            int32_t col = 0;
            int32_t w[2][2];
            // A component outside the map adds nothing, so it neither helps nor hurts the
            // candidate.
            if (!CandidateComponentCell(k, c, fx[i], fy[i], row, col, w))
                continue;
            // Accepted cells start in rows 2..61 and columns 2..125, so the ring's offsets of two
            // bins reach no further than row 64 and column 128. The weights add up to slightly
            // less than one: on a bin centre 1000 reads as 984. Centre and ring shrink alike, so
            // the ratio hardly changes.
            auto sample = [&](int32_t dr, int32_t dc) {
                int64_t acc = 0;
                for (int32_t a = 0; a < 2; ++a)
                    for (int32_t b = 0; b < 2; ++b)
                        acc += static_cast<int64_t>(magnitude[(row + dr + a) * kSize + col + dc + b]) * w[a][b];
                return static_cast<int32_t>(Sat16u(acc >> 15));
            };
            int32_t centre = sample(0, 0);
            int32_t around = 0;
            for (const auto& p : ring)
                around += sample(p[0], p[1]);
            around = std::min(around, 65535);
            // An empty surround gives no ratio and is skipped. Otherwise a component adds between
            // -127 and 128, with 1 for a centre equal to the ring's mean.
            if (around > 0)
                total += ContrastRatio(static_cast<uint16_t>(centre), static_cast<uint16_t>(around)) - 127;
        }
        // 64 components total at most 64 * 128 = 8192, which fits 16 bits; the score is then 512.
        scores[n] = static_cast<int16_t>(total) >> 4;
    }
}

void LogPolarRemap_N(const uint8_t* source, const uint16_t* index, const uint8_t* weightsTop,
    const uint8_t* weightsBottom, int32_t sourceStride, uint8_t* destination, int32_t rows, int32_t columns,
    uint32_t* sum)
{
    uint32_t total = 0;
    for (int32_t r = 0; r < rows; ++r)
        total += LogPolarRemapRow(source, index, weightsTop, weightsBottom, sourceStride, destination, r, columns, 0);
    if (sum)
        *sum = total;
}

uint32_t LogPolarRemapRow(const uint8_t* source, const uint16_t* index, const uint8_t* weightsTop,
    const uint8_t* weightsBottom, int32_t sourceStride, uint8_t* destination, int32_t r, int32_t columns, int32_t first)
{
    // A destination row is 2 * columns bytes, while the index and weight tables advance by columns
    // entries per row.
    uint8_t* out = destination + r * 2 * columns;
    uint32_t total = 0;
    for (int32_t e = first; e < columns; ++e) {
        int32_t entry = r * columns + e;
        int32_t i = index[entry];
        uint32_t acc = source[i] * weightsTop[2 * entry] + source[i + 1] * weightsTop[2 * entry + 1]
            + source[i + sourceStride] * weightsBottom[2 * entry]
            + source[i + sourceStride + 1] * weightsBottom[2 * entry + 1];
        // Weights are in 1/256 and the result is cut, not rounded: pixels 100 and 50 with weights
        // 128 and 128 give 19200 >> 8 = 75.
        auto value = static_cast<uint8_t>((acc & 0xFFFF) >> 8);
        out[e] = value;
        // The second copy lets the matched filter read on past the last angle without wrapping.
        out[e + columns] = value;
        total += value;
    }
    // Counts only the entries from `first` on, so a caller that wrote the earlier ones must add
    // their sum itself.
    return total;
}

void ImpulseMatchedFilter_160_N(const uint8_t* logPolar, int32_t rows, const int16_t* taps, const uint8_t* rowRanges,
    uint16_t* destination, const uint16_t* rowGains, uint16_t norm)
{
    constexpr int32_t angles = 160;
    constexpr int32_t rowBytes = 320;
    std::memset(destination, 0, static_cast<size_t>(rows) * rowBytes);
    for (int32_t i = 0; i < rows; ++i) {
        const uint8_t* row = logPolar + i * rowBytes;
        uint16_t* out = destination + i * angles;
        // Both ends of the range are included, and a first tap above the last leaves the row at
        // zero. A tap is a signed byte offset from the start of the row, so it can combine a shift
        // in angle with one in radius.
        for (int32_t t = rowRanges[2 * i]; t <= rowRanges[2 * i + 1]; ++t) {
            const uint8_t* tap = row + taps[t];
            for (int32_t a = 0; a < angles; ++a)
                out[a] = static_cast<uint16_t>(out[a] + tap[a]);
        }
        int32_t g0 = rowGains[2 * i];
        int32_t g1 = rowGains[2 * i + 1];
        // A gain of 512 is the identity, 2 * v * 512 >> 10 = v. Such a row keeps its sums and
        // takes no bias either, whatever g1 holds.
        if (g0 == 512)
            continue;
        ImpulseRowGain(out, angles, g0, (static_cast<int64_t>(norm) * g1 + 2) >> 2);
    }
}

void ImpulseRowGain(uint16_t* sums, int32_t count, int32_t g0, int64_t bias)
{
    // g0 counts in 1/512 and bias in 1/1024, so g0 = 256 halves and a bias of 512 rounds: 101
    // gives (51712 + 512) >> 10 = 51. The result keeps its low 16 bits.
    for (int32_t a = 0; a < count; ++a)
        sums[a] = static_cast<uint16_t>((Sat32(2 * static_cast<int64_t>(sums[a]) * g0) + bias) >> 10);
}

uint16_t findMaxBlock8x16_N(const uint16_t* map, int32_t firstRow, int32_t firstColumn, int32_t rowLength)
{
    // The block may straddle the seam: from column 150 of 160 it covers 150..159 and then 0..5.
    firstColumn = WrapBlockColumn(firstColumn, rowLength);
    uint16_t best = 0;
    for (int32_t r = firstRow; r < firstRow + 8; ++r) {
        for (int32_t i = 0; i < 16; ++i) {
            int32_t c = (firstColumn + i) % rowLength;
            int32_t right = map[r * rowLength + (c + 1) % rowLength];
            // For the last block row this reads row firstRow + 8, so the map needs nine rows from
            // firstRow. The right neighbour may likewise lie one column outside the block.
            int32_t down = map[(r + 1) * rowLength + c];
            auto pair = static_cast<uint16_t>(map[r * rowLength + c] + std::max(right, down));
            best = std::max(best, pair);
        }
    }
    return best;
}

const DetectKernelSet& DetectKernelSet::forPath(KernelPath path)
{
// Fills the set by position, with ns as the namespace prefix. The order must follow the fields of
// DetectKernelSet: several of them share a type, such as the two sign filters, and a swap of those
// would still compile.
#define READER_DETECT_SET(ns)                                                                                          \
    {                                                                                                                  \
        ns octaxis_128x128_N, ns octaxis_128x128_YUV422_N, ns fft8_i16_col16_N, ns fft16_i16_col8_N,                   \
            ns fft8_i16_row_N, ns fft16_i16_row_N, ns FilterFMag_65x128_N, ns FMagCorrelation_N, ns LogPolarRemap_N,   \
            ns ImpulseMatchedFilter_160_N, ns findMaxBlock8x16_N                                                       \
    }
    // The sets are static, so the returned reference stays valid and can be kept.
    static const DetectKernelSet scalar READER_DETECT_SET(::);
#if READER_X86
    static const DetectKernelSet sse2 READER_DETECT_SET(sse2::);
    static const DetectKernelSet avx2 READER_DETECT_SET(avx2::);
    return FormForPath(path, scalar, sse2, avx2);
#else
    // Without x86 support the scalar set stands in for the vector ones, so any path still gets
    // working kernels.
    return FormForPath(path, scalar, scalar, scalar);
#endif
#undef READER_DETECT_SET
}
