/*
 * Builds a window-to-level perspective map as a product of 3 x 3 matrices, then rounds it to Q20
 * integers. Matrices act on column vectors, so the rightmost factor, the window offset, applies
 * first.
 */
#include "companion/reader/PredistortionHypothesis.h"

#include <cmath>

namespace {

struct Matrix3 {
    float m[3][3];
};

Matrix3 multiply(const Matrix3& a, const Matrix3& b)
{
    Matrix3 r {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

Matrix3 translation(float a, float b)
{
    return { { { 1, 0, a }, { 0, 1, b }, { 0, 0, 1 } } };
}
Matrix3 rotation(float c, float s)
{
    return { { { c, -s, 0 }, { s, c, 0 }, { 0, 0, 1 } } };
}

// The int32 range as floats that convert back exactly (2^31 itself does not fit).
constexpr float kLowestQ20 = -2147483648.0f;
// Floats just below 2^31 are 128 apart, so this is 2^31 - 128.
constexpr float kHighestQ20 = 2147483520.0f;

}

std::optional<HomographyQ20> ComputePredistortionHomography(const BlockGeometry& geometry,
    const PredistortionHypothesis& hypothesis, int32_t windowSize, int32_t levelWidth, int32_t levelHeight)
{
    HomographyQ20 result;
    // In Q20, 1 << 20 is 1.0. Leaving here also keeps a zero focal length out of the division
    // below.
    if (hypothesis.tiltDegrees == 0 || hypothesis.focal == 0) {
        result.h[0] = result.h[4] = 1 << 20;
        return result;
    }
    const float pi = 3.1415f;
    float phi = hypothesis.rotationDegrees * pi / 180.0f;
    float cosPhi = std::cos(phi);
    float sinPhi = std::sin(phi);
    float theta = hypothesis.tiltDegrees * pi / 180.0f;
    float cosTheta = std::cos(theta);
    float tanTheta = std::sin(theta) / cosTheta;
    auto scale = static_cast<float>(geometry.scale);
    float cx = geometry.centreX;
    float cy = geometry.centreY;

    // The origin maps to itself, which keeps the geometry's centre fixed once the translations
    // surround this matrix. At 45 degrees, scale 4 and focal 1000, the middle term is about 1.414
    // and the bottom one about -0.004.
    Matrix3 tilt { { { 1, 0, 0 }, { 0, 1 / cosTheta, 0 }, { 0, -tanTheta * scale / hypothesis.focal, 1 } } };
    Matrix3 h = multiply(translation(cx, cy), rotation(cosPhi, sinPhi));
    h = multiply(h, tilt);
    h = multiply(h, rotation(cosPhi, -sinPhi));
    h = multiply(h, translation(-cx, -cy));
    h = multiply(h,
        translation(static_cast<float>(levelWidth - windowSize) / 2, static_cast<float>(levelHeight - windowSize) / 2));

    // Dividing by the last term makes it 1, so only eight coefficients are stored, row by row: i =
    // 5 is row 1, column 2. A quotient of 1.5 becomes 1572864.
    float bottom = h.m[2][2];
    for (int i = 0; i < 8; ++i) {
        float value = std::floor(h.m[i / 3][i % 3] / bottom * 1048576.0f + 0.5f);
        // Also false for the infinities and NaNs of a vanishing bottom term.
        if (!(value >= kLowestQ20 && value <= kHighestQ20))
            return std::nullopt;
        result.h[i] = static_cast<int32_t>(value);
    }
    return result;
}
