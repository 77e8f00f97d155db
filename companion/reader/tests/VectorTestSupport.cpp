#include "companion/reader/tests/VectorTestSupport.h"

#include <random>

namespace vyra::testing {

std::vector<KernelPath> vectorPaths()
{
    std::vector<KernelPath> paths;
    for (KernelPath path : { KernelPath::Sse2, KernelPath::Avx2 })
        if (KernelPathSupported(path))
            paths.push_back(path);
    return paths;
}

std::string pathName(const ::testing::TestParamInfo<KernelPath>& info)
{
    return KernelPathName(info.param);
}

std::vector<uint8_t> randomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

}
