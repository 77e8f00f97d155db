/*
 * Simulates the interleaved chroma plane a camera would record of a pairing code on a screen, and
 * computes the pose that a reader of that picture should find. A capture maps each image pixel
 * back into code coordinates, averages the tiles shown during the exposure, then blurs, colours
 * and adds noise. The oracle uses the same inverse map, so its answer matches the picture. The
 * noise generator carries on from one capture to the next, so repeating a picture takes the same
 * seed and the same sequence of captures.
 */
#include "platform/watch/CameraModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vyra {

namespace {

using Matrix = std::array<double, 9>;

// Matrices are stored row by row, and the product applies b to a point first and a second.
Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix r {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    return r;
}

// Divides the adjugate by the determinant, reusing the first row's cofactors A, B and C for both.
// The matrix must have a nonzero determinant, which for the camera map requires a nonzero chip
// scale.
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

// The division by w produces the perspective. Without tilt w is 1 and the map is plain affine.
std::array<double, 2> apply(const Matrix& m, double x, double y)
{
    double w = m[6] * x + m[7] * y + m[8];
    return { (m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w };
}

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

std::vector<float> gaussianKernel(double sigma)
{
    // The kernel reaches three sigmas to each side and at least one sample: sigma 1.5 gives radius
    // 5 and 11 weights.
    int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
    std::vector<float> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)));
    // Scaling the weights to a sum of 1 keeps flat areas at their level despite the cut-off tails.
    for (auto& k : kernel)
        k = static_cast<float>(k / sum);
    return kernel;
}

// A Gaussian separates into a pass along rows and a pass along columns, which costs two short
// kernels for each pixel instead of a square one. Coordinates beyond an edge repeat the edge
// pixel, so borders do not darken.
void blur(std::vector<float>& plane, int width, int height, double sigma)
{
    if (sigma <= 0)
        return;
    auto kernel = gaussianKernel(sigma);
    int radius = static_cast<int>(kernel.size() / 2);
    // The row pass needs its own output, because writing into the plane would feed filtered pixels
    // to their neighbours.
    std::vector<float> temp(plane.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float acc = 0;
            for (int k = -radius; k <= radius; ++k)
                acc += kernel[k + radius] * plane[y * width + std::clamp(x + k, 0, width - 1)];
            temp[y * width + x] = acc;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float acc = 0;
            for (int k = -radius; k <= radius; ++k)
                acc += kernel[k + radius] * temp[std::clamp(y + k, 0, height - 1) * width + x];
            plane[y * width + x] = acc;
        }
}

}

CameraModel::CameraModel(const CameraSettings& settings)
    : m_settings(settings)
    , m_noise(settings.seed)
{
    // A focal length of zero or less selects a default proportional to the width: 1296 pixels give
    // 1800, 648 give 900.
    if (m_settings.focal <= 0)
        m_settings.focal = m_settings.width / 1296.0 * 1800;
    m_settings.supersampling = std::max(1, m_settings.supersampling);
}

// Each pixel takes two bytes, Cb then Cr; a zero setting means rows without padding.
int CameraModel::bytesPerRow() const { return m_settings.bytesPerRow ? m_settings.bytesPerRow : 2 * m_settings.width; }

Matrix CameraModel::codeToImage() const
{
    const CameraSettings& s = m_settings;
    Matrix similarity = multiply(rotation(radians(s.rotationDegrees)), Matrix { s.chipScale, 0, 0, 0, s.chipScale, 0, 0, 0, 1 });
    // A screen turned by tau about the image's x axis, seen by a pinhole camera of focal f, scaled to 1 at its centre.
    double tau = radians(s.tiltDegrees);
    // With tau at 30 degrees and focal 1800, a point at y = 180 gets w = 1 + 180 * 0.5 / 1800 =
    // 1.05 and lands near y = 148.
    Matrix tilt { 1, 0, 0, 0, std::cos(tau), 0, 0, std::sin(tau) / s.focal, 1 };
    double axis = radians(s.tiltAxisDegrees);
    // Turning by -axis, tilting about x and turning back tilts about the chosen axis. The
    // similarity acts before that, so the tilt works on lengths already in image pixels.
    Matrix tilted = multiply(multiply(rotation(axis), multiply(tilt, rotation(-axis))), similarity);
    // The shift comes last because the tilt and both rotations work about the origin, which here
    // becomes the image centre plus the translation.
    Matrix place { 1, 0, s.width / 2.0 + s.translateX, 0, 1, s.height / 2.0 + s.translateY, 0, 0, 1 };
    return multiply(place, tilted);
}

Matrix CameraModel::imageToCode() const { return invert(codeToImage()); }

std::vector<uint8_t> CameraModel::captureFrame(PairingCodeRenderer& renderer, int index)
{
    return capture(renderer, index / m_settings.framesPerSecond);
}

std::vector<uint8_t> CameraModel::capture(PairingCodeRenderer& renderer, double seconds)
{
    const CameraSettings& s = m_settings;
    const int n = s.supersampling;
    Matrix toCode = imageToCode();
    // These pointers refer to the renderer's tiles, so each must stay valid while the others are
    // fetched and until the pixel loop ends.
    std::vector<std::pair<const std::array<float, PairingCodeTile::kChips>*, double>> shown;
    for (const auto& [frame, weight] : renderer.codeFramesDuring(seconds, s.exposureTime))
        shown.emplace_back(&renderer.tile(frame), weight);
    std::vector<float> signal(static_cast<size_t>(s.width) * s.height, 0);
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            double acc = 0;
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    // Samples sit at the centres of an n by n grid inside the pixel: n = 2 uses
                    // offsets 0.25 and 0.75.
                    auto p = apply(toCode, x + (i + 0.5) / n, y + (j + 0.5) / n);
                    for (const auto& [tile, weight] : shown)
                        acc += weight * PairingCodeRenderer::valueIn(*tile, p[0], p[1]);
                }
            }
            signal[y * s.width + x] = static_cast<float>(acc / (n * n));
        }
    }
    // Blurring comes before the noise, which therefore stays independent from pixel to pixel.
    blur(signal, s.width, s.height, s.blurSigma);

    auto axis = PairingCodeRenderer::chromaAxis();
    double swing = s.amplitude * s.exposure;
    // The distribution requires a positive sigma, so 1 stands in when noise is off; no sample is
    // drawn then.
    std::normal_distribution<double> noise(0, s.noiseSigma > 0 ? s.noiseSigma : 1);
    // 128 is neutral chroma, and any padding after the pixels of a row keeps it.
    std::vector<uint8_t> plane(static_cast<size_t>(bytesPerRow()) * s.height, 128);
    for (int y = 0; y < s.height; ++y) {
        uint8_t* row = plane.data() + static_cast<size_t>(y) * bytesPerRow();
        for (int x = 0; x < s.width; ++x) {
            double v = signal[y * s.width + x] * swing;
            double cb = 128 + s.whiteBalanceCb + v * axis[0];
            double cr = 128 + s.whiteBalanceCr + v * axis[1];
            if (s.noiseSigma > 0) {
                cb += noise(m_noise);
                cr += noise(m_noise);
            }
            // Clamping before the cast stops wrapping: 260 becomes 255 rather than 4.
            row[2 * x] = static_cast<uint8_t>(std::clamp(std::lround(cb), 0L, 255L));
            row[2 * x + 1] = static_cast<uint8_t>(std::clamp(std::lround(cr), 0L, 255L));
        }
    }
    return plane;
}

CameraModel::Pose CameraModel::oracle(const Matrix& windowToImage, double atX, double atY) const
{
    // Local linear map from window pixels to chips; the window's frequencies are its transpose applied to the
    // template's, and the reader fits a rotation and scale to that.
    Matrix windowToCode = multiply(imageToCode(), windowToImage);
    // Forward differences over a thousandth of a pixel approximate the derivatives. Under tilt
    // they vary across the image, so the result holds for the given point only.
    const double d = 1e-3;
    auto p = apply(windowToCode, atX, atY);
    auto px = apply(windowToCode, atX + d, atY);
    auto py = apply(windowToCode, atX, atY + d);
    double j00 = (px[0] - p[0]) / d, j01 = (py[0] - p[0]) / d;
    double j10 = (px[1] - p[1]) / d, j11 = (py[1] - p[1]) / d;
    // M = J^T.
    double m00 = j00, m01 = j10, m10 = j01, m11 = j11;
    // a and b are the rotation-and-scale part of M. If one window pixel spans 0.25 chips without
    // rotation, a = 0.25 and b = 0, giving a chip scale of 4 and a scaleQ13 of 32768.
    double a = (m00 + m11) / 2;
    double b = (m10 - m01) / 2;
    double frequencyScale = std::hypot(a, b);
    double angle = std::atan2(b, a);
    const double pi = std::numbers::pi;
    // Angles half a turn apart count as the same, so the result is folded into -90 up to but
    // excluding 90 degrees: 135 becomes -45.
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
    // A full turn is 32768 units, so 45 degrees gives 4096.
    pose.angle = static_cast<int32_t>(std::lround(angle / (2 * pi) * 32768));
    // q + r and q - r are the larger and smaller stretch, and an undistorted map gives 1. The
    // floor keeps the divisor positive when the map collapses or mirrors.
    pose.anisotropy = (q + r) / std::max(q - r, 1e-12);
    return pose;
}

}
