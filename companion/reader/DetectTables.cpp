/*
 * Computes the detect stage's lookup tables from formulas, beside a few literal constants.
 * DetectTables::get runs the four builders on first use and returns the same object from then on.
 * The builders write separate fields, so their order is free, but those that deal with pose, map
 * and taps must agree on one grid: log-radius row k lies at 12 * 5.25^(k / 104) bins, and column a
 * at a / 160 of a half turn.
 */
#include "companion/reader/DetectTables.h"

#include "companion/reader/CodeTemplate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const int16_t ConstABC[8] = { 6270, -6270, 11585, -11585, 15137, -15137, 0, 0 };
const int16_t ConstB[4] = { 11585, -11585, 0, 0 };
const int16_t ConstMag[4] = { 31084, 12876, 0, 0 };
const int16_t ConstA_FFM = 512;
// contrastRatio halves its m from this value up. The largest m left whole is 685, which keeps the
// weight 4096 - 4 m at 1356 or more.
const int16_t ConstUpper_FFM = 686;
const int16_t ConstA_FMC = 512;
const int16_t ConstUpper_FMC = 686;
const uint8_t BilinMaskFFF0[8] = { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00 };
const uint8_t BilinMaskF0F0[8] = { 0xff, 0xff, 0x00, 0x00, 0xff, 0xff, 0x00, 0x00 };
const uint8_t ConstZeros160[160] = {};

namespace {

constexpr double kPi = std::numbers::pi;
// Growth of the log-polar radius over the 104 steps from 12 to 63 bins.
constexpr double kRadiusRatio = 63.0 / 12.0;

int32_t roundToInt(double v)
{
    return static_cast<int32_t>(std::lround(v));
}

void buildTwiddles(DetectTables& t)
{
    for (int32_t k = 0; k < 128; ++k) {
        double angle = 2 * kPi * k / 128;
        t.twiddleCol[2 * k] = static_cast<int16_t>(roundToInt(16384 * std::cos(angle)));
        t.twiddleCol[2 * k + 1] = static_cast<int16_t>(roundToInt(-16384 * std::sin(angle)));
    }
    t.twiddleRow = t.twiddleCol;
}

void buildPoseTables(DetectTables& t)
{
    // Q13 scale, centred so that k = 52 gives 8192 (1.0); k = 0 and k = 104 give 3575 and 18770.
    for (int32_t k = -1; k <= 104; ++k)
        t.scaleTable[k + 1] = static_cast<int16_t>(roundToInt(8192 * std::pow(kRadiusRatio, (k - 52) / 104.0)));
    for (int32_t j = 0; j < 8; ++j) {
        // j counts eighths of a row or column: 832 = 8 * 104 and 1280 = 8 * 160.
        t.scaleFraction[j] = static_cast<uint16_t>(roundToInt(65536 * (std::pow(kRadiusRatio, j / 832.0) - 1)));
        t.fineSin[j] = static_cast<uint16_t>(roundToInt(65536 * std::sin(kPi * j / 1280)));
        // Stored as 1 - cos because the cosine itself would be 65536 at j = 0, too large for
        // uint16_t.
        t.fineCosDrop[j] = static_cast<uint16_t>(roundToInt(65536 * (1 - std::cos(kPi * j / 1280))));
    }
    for (int32_t k = 0; k < 160; ++k) {
        t.angleSin[k] = static_cast<int16_t>(roundToInt(16384 * std::sin(kPi * k / 160)));
        t.angleCos[k] = static_cast<int16_t>(roundToInt(16384 * std::cos(kPi * k / 160)));
    }
}

uint8_t weight(double w)
{
    // A sample exactly on a grid point would need 256; it keeps 255/256 of that bin.
    return static_cast<uint8_t>(std::min(255, roundToInt(256 * w)));
}

void buildLogPolar(DetectTables& t)
{
    for (int32_t k = 0; k < kLogPolarRows; ++k) {
        double r = 12 * std::pow(kRadiusRatio, k / 104.0);
        for (int32_t a = 0; a < kLogPolarAngles; ++a) {
            // Half a turn is enough: a real image's spectrum has equal magnitudes at opposite
            // frequencies.
            double phi = kPi * a / 160;
            double x = 64 + r * std::cos(phi);
            double y = r * std::sin(phi);
            double fx = x - std::floor(x);
            double fy = y - std::floor(y);
            int32_t e = k * kLogPolarAngles + a;
            // The top left of the four bins blended. y stays at or below 63, so the row beneath is
            // still one of the spectrum's 65. Entry k = 0, a = 80 has x = 64, y = 12 and index
            // 1600.
            t.logPolarIndex[e] = static_cast<uint16_t>(
                static_cast<int32_t>(std::floor(y)) * 128 + static_cast<int32_t>(std::floor(x)));
            t.logPolarWeightTop[2 * e] = weight((1 - fx) * (1 - fy));
            t.logPolarWeightTop[2 * e + 1] = weight(fx * (1 - fy));
            t.logPolarWeightBottom[2 * e] = weight((1 - fx) * fy);
            t.logPolarWeightBottom[2 * e + 1] = weight(fx * fy);
        }
    }
}

void buildImpulse(DetectTables& t)
{
    const double delta = std::log(kRadiusRatio) / 104;
    struct Tap {
        int32_t row;
        int32_t col;
    };
    std::array<Tap, kTemplateComponents> taps {};
    for (int32_t c = 0; c < kTemplateComponents; ++c) {
        double fx = TemplateFx[c];
        double fy = TemplateFy[c];
        double rho = std::hypot(fx, fy);
        double psi = std::atan2(fy, fx);
        // Relative to the map row under test: rho = 12 gives -52 and rho = 63 gives 52, so at row
        // 52 a component falls on its own radius.
        int32_t row = roundToInt(std::log(rho / 12) / delta) - 52;
        // The remainder keeps the sign of a negative value, hence the second wrap: psi = pi gives
        // -80, then 80, the same column as psi = 0.
        int32_t col = ((roundToInt(80 - 160 * psi / kPi) % 160) + 160) % 160;
        taps[c] = { row, col };
    }
    // Sorting by row makes the taps that land inside the map a contiguous run for each i, which a
    // first and last index can describe.
    std::stable_sort(taps.begin(), taps.end(), [](const Tap& a, const Tap& b) { return a.row < b.row; });
    // Map rows are 320 bytes, the 160 angles stored twice, so a tap column plus an angle needs no
    // wrapping.
    for (int32_t c = 0; c < kTemplateComponents; ++c)
        t.impulseTaps[c] = static_cast<int16_t>(taps[c].row * 320 + taps[c].col);

    for (int32_t i = 0; i < kLogPolarRows; ++i) {
        int32_t first = -1;
        int32_t last = -1;
        for (int32_t c = 0; c < kTemplateComponents; ++c) {
            int32_t row = i + taps[c].row;
            if (row < 0 || row > 104)
                continue;
            if (first < 0)
                first = c;
            last = c;
        }
        t.impulseRowRanges[2 * i] = static_cast<uint8_t>(first);
        t.impulseRowRanges[2 * i + 1] = static_cast<uint8_t>(last);
        int32_t n = last - first + 1;
        // With n taps inside the map, gain and offset bring a sum of average samples m to 64 m
        // whatever n is. For n = 16 the entries are 1024 (a factor of 2) and 32768 (32): 2 * 16 m
        // + 32 m = 64 m. For n = 64 they are 512 and 0, which the filter takes as no change.
        t.impulseRowGains[2 * i] = static_cast<uint16_t>(roundToInt(512 * std::sqrt(64.0 / n)));
        t.impulseRowGains[2 * i + 1] = static_cast<uint16_t>(roundToInt(1024 * (64 - std::sqrt(64.0 * n))));
    }
}

}

const DetectTables& DetectTables::get()
{
    // Initialisation of a local static is thread-safe, so concurrent first callers wait for one
    // build.
    static const DetectTables tables = [] {
        DetectTables t {};
        buildTwiddles(t);
        buildPoseTables(t);
        buildLogPolar(t);
        buildImpulse(t);
        return t;
    }();
    return tables;
}
