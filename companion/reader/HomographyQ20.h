#pragma once

#include <cstdint>

// Projective map from window pixel (x, y) to level pixel (u, v), coefficients Q20:
// u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1), v = (h3 x + h4 y + h5) / (h6 x + h7 y + 1).
struct HomographyQ20 {
    int32_t h[8] {};
};
