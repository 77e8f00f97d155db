#pragma once

#include <array>
#include <cstdint>

// Constant tables of the detect stage and its kernels. The literal ones are exported under their own names; the
// ones made by rule are built once, on first use.

extern const int16_t ConstABC[8];
extern const int16_t ConstB[4];
extern const int16_t ConstMag[4];
extern const int16_t ConstA_FFM;
extern const int16_t ConstUpper_FFM;
extern const int16_t ConstA_FMC;
extern const int16_t ConstUpper_FMC;
extern const uint8_t BilinMaskFFF0[8];
extern const uint8_t BilinMaskF0F0[8];
extern const uint8_t ConstZeros160[160];

inline constexpr int32_t kLogPolarRows = 105;
inline constexpr int32_t kLogPolarAngles = 160;
inline constexpr int32_t kLogPolarEntries = kLogPolarRows * kLogPolarAngles;

struct DetectTables {
    // (cos, -sin) of e^(-j 2 pi k / 128), Q14, k = 0..127; the row passes read them in the same order.
    std::array<int16_t, 256> twiddleCol;
    std::array<int16_t, 256> twiddleRow;

    // Index k + 1 holds the value for k = -1..104.
    std::array<int16_t, 106> scaleTable;
    std::array<uint16_t, 8> scaleFraction;
    std::array<int16_t, 160> angleSin;
    std::array<int16_t, 160> angleCos;
    std::array<uint16_t, 8> fineSin;
    std::array<uint16_t, 8> fineCosDrop;

    std::array<uint16_t, kLogPolarEntries> logPolarIndex;
    std::array<uint8_t, 2 * kLogPolarEntries> logPolarWeightTop;
    std::array<uint8_t, 2 * kLogPolarEntries> logPolarWeightBottom;

    std::array<int16_t, 64> impulseTaps;
    std::array<uint8_t, 2 * kLogPolarRows> impulseRowRanges;
    std::array<uint16_t, 2 * kLogPolarRows> impulseRowGains;

    static const DetectTables& get();
};

// The scale table by k (-1..104).
inline int16_t ScaleTableAt(int32_t k)
{
    return DetectTables::get().scaleTable[k + 1];
}
