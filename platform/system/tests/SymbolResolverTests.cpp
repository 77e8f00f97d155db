/*
 * Checks that an object file can be found by its UUID and that a runtime address inside it leads
 * back to a function name. The test binary is its own specimen: its path comes from
 * /proc/self/exe, its load address from /proc/self/maps, and a marker function gives a known name.
 * Registrations are shared state, so the cache test empties the list before and after its work.
 */
#include "platform/system/SymbolResolver.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>

using namespace vyra;

// C linkage keeps the symbol name unmangled, so it can be compared as plain text, and noinline
// keeps calls from being folded into their callers.
extern "C" __attribute__((noinline)) int SymbolResolverTestsMarker(int value)
{
    return value * 3 + 1;
}

namespace {

std::filesystem::path selfPath()
{
    return std::filesystem::read_symlink("/proc/self/exe");
}

// Where this test binary's mapping at file offset 0 starts.
uint64_t selfLoadAddress()
{
    auto self = selfPath().string();
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // A maps line ends in the file's path, so the ends are compared. The length test comes
        // first because the subtraction would wrap on a shorter line.
        if (line.size() < self.size() || line.compare(line.size() - self.size(), self.size(), self) != 0)
            continue;
        // The line opens with the range in hexadecimal without a prefix, so parsing stops at the
        // dash after the start address.
        uint64_t start = 0;
        std::from_chars(line.data(), line.data() + line.find('-'), start, 16);
        return start;
    }
    return 0;
}

}

TEST(SymbolResolver, AnObjectsUuidIsTheStartOfItsBuildId)
{
    auto uuid = SymbolResolver::objectUuid(selfPath());
    ASSERT_TRUE(uuid.has_value());
    EXPECT_NE(*uuid, SymbolResolver::Uuid {});
    EXPECT_EQ(SymbolResolver::objectUuid(selfPath()), uuid);

    vyra::testing::ScopedRoot root;
    auto text = root.path() / "plain.txt";
    ASSERT_TRUE(FileUtilities::writeFileAtomically(text, std::string_view("not an object")).ok());
    EXPECT_FALSE(SymbolResolver::objectUuid(text).has_value());
    EXPECT_FALSE(SymbolResolver::objectUuid(root.path() / "missing").has_value());
}

TEST(SymbolResolver, AnAddressResolvesToItsFunctionAndOffsetThroughTheObjectsUuid)
{
    auto uuid = SymbolResolver::objectUuid(selfPath());
    ASSERT_TRUE(uuid);
    ASSERT_TRUE(SymbolResolver::registerObjectFile(selfPath()));
    EXPECT_EQ(SymbolResolver::objectFileForUuid(*uuid), selfPath());
    uint64_t load = selfLoadAddress();
    ASSERT_NE(load, 0u);
    // Two bytes past the entry, so the lookup has to find the enclosing function rather than match
    // an exact address.
    auto address = reinterpret_cast<uint64_t>(&SymbolResolverTestsMarker) + 2;
    auto symbol = SymbolResolver::symbolForAddress(*uuid, load, address);
    ASSERT_TRUE(symbol.has_value());
    EXPECT_EQ(symbol->name, "SymbolResolverTestsMarker");
    EXPECT_EQ(symbol->offset, 2u);
    EXPECT_FALSE(SymbolResolver::symbolForAddress(SymbolResolver::Uuid { 1 }, load, address).has_value());
}

TEST(SymbolResolver, SharedCachesAreThoseRegistered)
{
    SymbolResolver::removeAllSharedCaches();
    EXPECT_TRUE(SymbolResolver::sharedCaches().empty());
    SymbolResolver::registerSharedCache({ "x86_64", { 0xAB }, { { 0x1000, std::nullopt } } });
    ASSERT_EQ(SymbolResolver::sharedCaches().size(), 1u);
    EXPECT_EQ(SymbolResolver::sharedCaches()[0].architecture, "x86_64");
    SymbolResolver::removeAllSharedCaches();
    EXPECT_TRUE(SymbolResolver::sharedCaches().empty());
}

TEST(SymbolResolver, UuidTexts)
{
    SymbolResolver::Uuid uuid { 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA,
        0xDC, 0xFE };
    EXPECT_EQ(SymbolResolver::hexText(uuid), "0123456789abcdef1032547698badcfe");
    EXPECT_EQ(SymbolResolver::uuidText(uuid), "01234567-89AB-CDEF-1032-547698BADCFE");
}
