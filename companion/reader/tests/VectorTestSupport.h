#pragma once

#include "companion/reader/KernelPath.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vyra::testing {

// The vector paths this machine runs (the scalar path is the reference, so it is not among them).
std::vector<KernelPath> vectorPaths();

// Names the parameterised instances after their path.
std::string pathName(const ::testing::TestParamInfo<KernelPath>&);

std::vector<uint8_t> randomBytes(size_t count, uint32_t seed);

// Values uniform over [low, high].
template <typename T> std::vector<T> randomValues(size_t count, uint32_t seed, int64_t low, int64_t high)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> value(low, high);
    std::vector<T> values(count);
    for (auto& v : values)
        v = static_cast<T>(value(random));
    return values;
}

// Makes the stages take `path` for the scope of a test; without one, only restores the path at its end.
class ScopedKernelPath {
public:
    ScopedKernelPath()
        : m_previous(ActiveKernelPath())
    {
    }
    explicit ScopedKernelPath(KernelPath path)
        : m_previous(ActiveKernelPath())
    {
        EXPECT_TRUE(SetKernelPath(path));
    }
    ~ScopedKernelPath() { SetKernelPath(m_previous); }
    ScopedKernelPath(const ScopedKernelPath&) = delete;
    ScopedKernelPath& operator=(const ScopedKernelPath&) = delete;

private:
    KernelPath m_previous;
};

// The interleaved Cb/Cr plane of a camera frame of the simulated watch's code.
std::vector<uint8_t> renderedPlane(int width, int height, double rotation, double noise);
// The luma-like signal of another such frame: the Cb bytes of its chroma plane.
std::vector<uint8_t> renderedSignal(int width, int height);

}
