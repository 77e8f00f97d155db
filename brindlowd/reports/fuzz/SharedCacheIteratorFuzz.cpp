// Shared-cache files as a report finds them on the device: whatever the bytes, the iterator reads nothing
// outside the mapping (an exact-size copy, so ASan sees any stray read) and every text it hands out lies inside.
#include "brindlowd/reports/SharedCacheIterator.h"
#include "brindlowd/reports/tests/SyntheticSharedCache.h"
#include "platform/foundation/fuzz/FuzzTarget.h"

#include <cstring>
#include <memory>

// Hands one input to iterateSharedCache and checks, in the callback, that the path, segment name,
// UUID and header it reports lie inside the copied buffer. The seeds are whole synthetic caches
// for two architectures, laid out around the same base address.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A zero-length input still gets one byte, so start is a real pointer; end then equals start,
    // because it is computed from size.
    auto copy = std::make_unique<uint8_t[]>(size ? size : 1);
    if (size)
        std::memcpy(copy.get(), data, size);
    const uint8_t* start = copy.get();
    const uint8_t* end = start + size;
    auto inside = [&](const void* pointer, size_t length) {
        const auto* at = static_cast<const uint8_t*>(pointer);
        // The order matters: at is known not to pass end before the subtraction, which could
        // otherwise turn into a huge size_t. A pointer equal to end passes with length 0 alone.
        return at >= start && at <= end && length <= static_cast<size_t>(end - at);
    };
    if (size >= 32) {
        brindlowd::iterateSharedCache(copy.get(), size,
            [&](const brindlowd::SharedCacheImageInfo& image, const brindlowd::SharedCacheSegmentInfo& segment) {
                VYRA_FUZZ_CHECK(inside(image.path.data(), image.path.size()));
                VYRA_FUZZ_CHECK(inside(segment.name.data(), segment.name.size()));
                // A null UUID is accepted as absent; a present one needs its full 16 bytes.
                VYRA_FUZZ_CHECK(!image.uuid || inside(image.uuid, 16));
                VYRA_FUZZ_CHECK(inside(image.header, 1));
            });
    }
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    using brindlowd::testing::SyntheticSharedCache;
    const uint64_t base = SyntheticSharedCache::kBase;
    std::vector<std::string> seeds;
    for (const char* architecture : { "x86_64", "i386" }) {
        SyntheticSharedCache cache(architecture);
        auto bytes = cache.build({
            { "/usr/lib/libvyra.so", 0x1000, { { "__TEXT", base + 0x1000, 0x2000, 0 } } },
            { "/usr/lib/libtools.so", 0x4000,
                { { "__TEXT", base + 0x4000, 0x1000, 0x4000 }, { "__LINKEDIT", base + 0x5000, 0x10000, 0x5000 } } },
            { "/usr/lib/alias.so", 0x1000, {}, true, 0x200 },
        });
        seeds.emplace_back(bytes.begin(), bytes.end());
    }
    return seeds;
}
