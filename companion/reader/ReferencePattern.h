#pragma once

#include <array>
#include <cstdint>

// The code's reference pattern: 128 x 128 chips of -1, 0 or +1, repeating every 128 chips in both directions. Its
// spectrum carries the template's 64 components at their reference phases (tools/MakeReferencePattern.cpp tells
// how it was made). 128 rows of 8 words of 16 two-bit codes, most significant pair first; codes 0, 1, 2 stand
// for -1, 0, +1.
inline constexpr int32_t kReferencePatternSize = 128;
inline constexpr int32_t kReferencePatternWords = 1024;

extern const std::array<uint32_t, kReferencePatternWords> ReferencePattern;

// The chip at (row, column), any integers (the pattern wraps): -1, 0 or +1.
int32_t ReferencePatternValue(int32_t row, int32_t column);
