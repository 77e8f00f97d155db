#pragma once

#include "companion/reader/KernelPath.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vyra::testing {

// The vector paths this machine runs (the scalar path is the reference, so it is not among them).
std::vector<KernelPath> vectorPaths();

// Names the parameterised instances after their path.
std::string pathName(const ::testing::TestParamInfo<KernelPath>&);

std::vector<uint8_t> randomBytes(size_t count, uint32_t seed);

}
