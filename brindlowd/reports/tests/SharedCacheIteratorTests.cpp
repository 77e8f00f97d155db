// The shared-cache iterator on synthetic caches: what each segment's callback carries, and every check that
// stops a bad cache before anything is read past its data (ASan watches the reads).
#include "brindlowd/reports/SharedCacheIterator.h"
#include "brindlowd/reports/tests/SyntheticSharedCache.h"

#include <gtest/gtest.h>

#include <memory>

using namespace brindlowd;
using brindlowd::testing::SyntheticSharedCache;

namespace {

// A copy of what one callback received. The texts are copied and the UUID is reduced to its
// presence, because the cache bytes are freed when iterate() returns and pointers into them would
// dangle.
struct Seen {
    std::string path;
    bool alias;
    bool hasUuid;
    std::string segment;
    uint64_t fileOffset;
    uint64_t size;
    uint64_t address;
};

// Runs the iterator over an exact-size heap copy, so a read past the end is caught.
int32_t iterate(const std::vector<uint8_t>& bytes, std::vector<Seen>& seen, bool giveSize = true)
{
    // Results are appended to seen, so callers pass an empty vector. When giveSize is false the
    // iterator gets 0 and has to work out the extent from the cache itself.
    auto copy = std::make_unique<uint8_t[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    return iterateSharedCache(copy.get(), giveSize ? bytes.size() : 0,
        [&](const SharedCacheImageInfo& image, const SharedCacheSegmentInfo& segment) {
            EXPECT_EQ(image.version, 2u);
            EXPECT_EQ(segment.version, 1u);
            seen.push_back({ std::string(image.path), image.isAlias, image.uuid != nullptr, std::string(segment.name),
                segment.fileOffset, segment.size, segment.address });
        });
}

const uint64_t kBase = SyntheticSharedCache::kBase;

// Two images that fit the default 0x8000-byte file. The first __TEXT states file offset 0 although
// its header lies at 0x1000, and __LINKEDIT claims 0x10000 bytes from 0x5000, which runs past the
// end; the first test checks how both are reported.
std::vector<SyntheticSharedCache::Image> twoImages()
{
    return {
        { "/usr/lib/libvyra.so", 0x1000,
            { { "__TEXT", kBase + 0x1000, 0x2000, 0 }, { "__DATA", kBase + 0x3000, 0x800, 0x3000 } } },
        { "/usr/lib/libtools.so", 0x4000,
            { { "__TEXT", kBase + 0x4000, 0x1000, 0x4000 }, { "__LINKEDIT", kBase + 0x5000, 0x10000, 0x5000 } } },
    };
}

}

TEST(SharedCacheIterator, ReportsEverySegmentOfEveryImage)
{
    SyntheticSharedCache cache;
    std::vector<Seen> seen;
    ASSERT_EQ(iterate(cache.build(twoImages()), seen), 0);
    ASSERT_EQ(seen.size(), 4u);
    // Callbacks come in table order and, within an image, in command order, so indexes 0 and 1
    // belong to the first image and 2 and 3 to the second.
    EXPECT_EQ(seen[0].path, "/usr/lib/libvyra.so");
    EXPECT_FALSE(seen[0].alias);
    EXPECT_TRUE(seen[0].hasUuid);
    EXPECT_EQ(seen[0].segment, "__TEXT");
    EXPECT_EQ(seen[0].fileOffset, 0x1000u) << "file offset 0 is the header's own place";
    EXPECT_EQ(seen[0].size, 0x2000u);
    EXPECT_EQ(seen[0].address, kBase + 0x1000);
    EXPECT_EQ(seen[1].fileOffset, 0x3000u);
    EXPECT_EQ(seen[3].segment, "__LINKEDIT");
    // Only 0x8000 - 0x5000 = 0x3000 bytes of the claimed 0x10000 exist in the file.
    EXPECT_EQ(seen[3].size, 0x8000u - 0x5000u) << "cut at the end of the file";
}

TEST(SharedCacheIterator, TheWalkerFollowsTheMagic)
{
    struct Case {
        const char* architecture;
        int32_t result;
    };
    // Names containing "64" make the builder write the wide layout and the others the narrow one,
    // so both walkers run. The last two are names the iterator must refuse before its first
    // callback.
    const Case cases[] = { { "x86_64", 0 }, { "x86_64h", 0 }, { "arm64", 0 }, { "i386", 0 }, { "armv7", 0 },
        { "armv7s", 0 }, { "armv7k", 0 }, { "armv8", -1 }, { "ppc", -1 } };
    for (const auto& c : cases) {
        SyntheticSharedCache cache(c.architecture);
        std::vector<Seen> seen;
        auto images = twoImages();
        EXPECT_EQ(iterate(cache.build(images), seen), c.result) << c.architecture;
        EXPECT_EQ(seen.size(), c.result == 0 ? 4u : 0u) << c.architecture;
    }
}

TEST(SharedCacheIterator, AnImageListedUnderASecondPathIsAnAlias)
{
    SyntheticSharedCache cache;
    auto images = twoImages();
    // The path text at 0x200 lies behind the three table entries, which end at 0x60 + 3 * 32 =
    // 0xc0, and before the first header at 0x1000. The entry has no segments of its own because it
    // shares the header of the first image.
    images.push_back({ "/usr/lib/libvyra.alias.so", 0x1000, {}, true, 0x200 });
    std::vector<Seen> seen;
    ASSERT_EQ(iterate(cache.build(images), seen), 0);
    // The alias repeats the two segments of the header it shares, so 4 + 2 = 6 callbacks arrive
    // and the alias starts at index 4.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[4].path, "/usr/lib/libvyra.alias.so");
    EXPECT_TRUE(seen[4].alias);
    EXPECT_FALSE(seen[0].alias);
}

TEST(SharedCacheIterator, WithoutASizeTheLargestMappingGivesTheExtent)
{
    SyntheticSharedCache cache;
    std::vector<Seen> seen;
    // The single mapping covers the whole file, so its size of 0x8000 stands in for the one not
    // given.
    EXPECT_EQ(iterate(cache.build(twoImages()), seen, false), 0);
    EXPECT_EQ(seen.size(), 4u);
}

TEST(SharedCacheIterator, ABadCacheStopsAtItsFirstInconsistency)
{
    struct Case {
        const char* what;
        std::function<void(SyntheticSharedCache&, std::vector<uint8_t>&)> spoil;
        // Callbacks made before the fault is met: 0 for a fault in the tables or the first image,
        // 2 when the first image is sound and the second is not.
        size_t callbacksBefore;
    };
    const Case cases[] = {
        { "one byte under the smallest size", [](SyntheticSharedCache&, std::vector<uint8_t>& b) { b.resize(0x6fff); },
            0 },
        { "a mapping past the size",
            [](SyntheticSharedCache&, std::vector<uint8_t>& b) {
                uint64_t size = b.size() + 1;
                std::memcpy(b.data() + 0x48, &size, 8);
            },
            0 },
        { "a mapping table past the size",
            [](SyntheticSharedCache&, std::vector<uint8_t>& b) {
                // At 32 bytes an entry this count needs 0x200000000 bytes. The product wraps to 0
                // in 32 bits, so the check only works with wider arithmetic.
                uint32_t count = 0x10000000;
                std::memcpy(b.data() + 20, &count, 4);
            },
            0 },
        { "an image table past the size",
            [](SyntheticSharedCache&, std::vector<uint8_t>& b) {
                // 5000 entries of 32 bytes need 160000 bytes, far more than the 32768 in the file.
                uint32_t count = 5000;
                std::memcpy(b.data() + 28, &count, 4);
            },
            0 },
        { "the second header in no mapping",
            [](SyntheticSharedCache&, std::vector<uint8_t>& b) {
                // The address lies below kBase, where the only mapping starts, so it can't be
                // turned into a file offset.
                uint64_t address = 0x1000;
                std::memcpy(b.data() + 0x60 + 32, &address, 8);
            },
            2 },
        { "commands past the data",
            [](SyntheticSharedCache&, std::vector<uint8_t>& b) {
                uint32_t size = 0x7fffffff;
                std::memcpy(b.data() + 0x4000 + 20, &size, 4);
            },
            2 },
        { "a command shorter than its own header",
            [](SyntheticSharedCache&, std::vector<uint8_t>& b) {
                // A command's type and size fields alone take 8 bytes, so a stated size of 4 can't
                // be stepped over sensibly.
                uint32_t size = 4;
                std::memcpy(b.data() + 0x4000 + 32 + 4, &size, 4);
            },
            2 },
        { "a command past the commands",
            [](SyntheticSharedCache&, std::vector<uint8_t>& b) {
                // The image really has three commands. Its two segments come before the fourth,
                // faulty one, yet only the first image's 2 callbacks are expected: an image's
                // commands must all hold before any of its segments is reported.
                uint32_t count = 40;
                std::memcpy(b.data() + 0x4000 + 16, &count, 4);
            },
            2 },
        { "a path without its end",
            [](SyntheticSharedCache&, std::vector<uint8_t>& b) {
                // The path starts at 0x7ffd and its three bytes run to the last byte of the file,
                // so a search for the closing NUL has to stop there.
                uint32_t at = static_cast<uint32_t>(b.size() - 3);
                std::memset(b.data() + at, 'x', 3);
                std::memcpy(b.data() + 0x60 + 32 + 24, &at, 4);
            },
            2 },
        { "a path offset past the size",
            [](SyntheticSharedCache&, std::vector<uint8_t>& b) {
                // An offset equal to the size is already outside, since the last readable byte is
                // at size - 1.
                uint32_t at = static_cast<uint32_t>(b.size());
                std::memcpy(b.data() + 0x60 + 24, &at, 4);
            },
            0 },
    };
    for (const auto& c : cases) {
        SyntheticSharedCache cache;
        auto bytes = cache.build(twoImages());
        c.spoil(cache, bytes);
        std::vector<Seen> seen;
        EXPECT_EQ(iterate(bytes, seen), -1) << c.what;
        EXPECT_EQ(seen.size(), c.callbacksBefore) << c.what;
    }
}
