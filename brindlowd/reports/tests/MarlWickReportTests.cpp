// The stack-snapshot report: its texts, the growing snapshot buffer against a kernel that keeps saying "no
// space", file-name times, the global binary images of a synthetic shared cache, a real snapshot of this machine,
// and the support library's writer opened by path as the diagnostic extensions open it.
#include "brindlowd/reports/MarlWickReport.h"
#include "brindlowd/reports/tests/SyntheticSharedCache.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/system/CrashLogSupport.h"
#include "platform/system/KernelStackSnapshot.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>

using brindlowd::MarlWickReport;

namespace {

// The snapshot call and the list of global binary images are static, so both are reset around each
// test. A list kept from one test would hide the shared caches another test writes under its own
// root.
class MarlWickReportTest : public ::testing::Test {
protected:
    void SetUp() override { MarlWickReport::forgetGlobalBinaryImages(); }
    void TearDown() override
    {
        // Drops a fake call set by the test. The real snapshot test sets none and depends on no
        // fake being left.
        MarlWickReport::setSnapshotCall(nullptr);
        MarlWickReport::forgetGlobalBinaryImages();
    }

    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
};

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}

TEST_F(MarlWickReportTest, ReasonAndExceptionCodes)
{
    // A run of newlines collapses to one, and a null code pointer is fine together with a count of
    // 0, which gives an empty description.
    MarlWickReport none("first\n\n\nsecond", nullptr, 0);
    EXPECT_EQ(none.reason(), "first\nsecond");
    EXPECT_EQ(none.exceptionCodesDescription(), "");
    EXPECT_EQ(none.logType(), vyra::CrashLogSupport::kProblemTypeStackSnapshot);
    // The first code is wider than 32 bits and prints as its low 32 bits, 0xfeed3333; the 7 is
    // padded to eight digits.
    int64_t codes[] = { 0x1feed3333, 7 };
    MarlWickReport two("reason", codes, 2);
    EXPECT_EQ(two.exceptionCodesDescription(), "0xfeed3333, 0x00000007");
    two.setIncidentID("FIXED");
    EXPECT_EQ(two.incidentID(), "FIXED");
}

TEST_F(MarlWickReportTest, AKernelShortOfSpaceUpToTwoMebibytesGivesTheDoublingAndGiveUpLines)
{
    std::vector<size_t> sizes;
    // The fake never succeeds and notes each size it is offered. `sizes` is captured by reference
    // and ends with the test body, so TearDown has to remove the call before another report can
    // run it.
    MarlWickReport::setSnapshotCall([&sizes](void*, size_t size, uint32_t flags) -> vyra::Result<size_t> {
        EXPECT_EQ(flags, 0x2006u);
        sizes.push_back(size);
        return vyra::Error::withDescription(
            vyra::KernelStackSnapshot::kErrorDomain, vyra::KernelStackSnapshot::kErrorNoSpace, "no space");
    });
    MarlWickReport report("Testing", nullptr, 0);
    report.setIncludeSyslog(false);
    std::string text = report.systemReport();
    // The buffer starts at 256 KiB and doubles up to 2 MiB. Four attempts therefore give three
    // "trying again" lines, the last naming 2097152, and then the give-up line.
    EXPECT_EQ(sizes, (std::vector<size_t> { 262144, 524288, 1048576, 2097152 }));
    EXPECT_NE(text.find("Marlwick trace buffer size too small, trying again with 524288 bytes.\n"), std::string::npos);
    EXPECT_NE(text.find("trying again with 2097152 bytes.\n"), std::string::npos);
    EXPECT_NE(text.find("Max marlwick trace buffer size (2097152 bytes) reached, giving up.\n"), std::string::npos);
    EXPECT_EQ(text.find("Free Pages:"), std::string::npos) << "no snapshot section";
    // Fields stay in the report when they have no value: without codes the line keeps its label
    // and padding.
    EXPECT_NE(text.find("Exception Code:      \n"), std::string::npos);
    EXPECT_NE(text.find("Reason:              Testing\n"), std::string::npos);
    // The closing marker is 9 characters with its two newlines. A failed snapshot must still give
    // a complete report that ends with it.
    EXPECT_EQ(text.substr(text.size() - 9), "\n**End**\n");
    EXPECT_EQ(count(text, "Syslog:"), 0u);
}

TEST_F(MarlWickReportTest, TwoCapturesInOneSecondGetDifferentFileTimes)
{
    // A successful snapshot of zero bytes is enough here, since the acquire time is what matters.
    MarlWickReport::setSnapshotCall([](void*, size_t, uint32_t) -> vyra::Result<size_t> { return size_t { 0 }; });
    MarlWickReport first("one", nullptr, 0);
    MarlWickReport second("two", nullptr, 0);
    first.acquireMarlwickWithoutKTrace();
    // A quarter of a second is too short to rely on whole seconds to tell the captures apart, so
    // the second time must carry a fraction, seen as the dot. Equal times would give both reports
    // the same file name.
    environment.advance(0.25);
    second.acquireMarlwickWithoutKTrace();
    EXPECT_NE(first.acquireTimeFileFormat(), second.acquireTimeFileFormat());
    EXPECT_NE(second.acquireTimeFileFormat().find('.'), std::string::npos) << second.acquireTimeFileFormat();
}

TEST_F(MarlWickReportTest, TheGlobalBinaryImagesListEveryTextSegmentOfTheSharedCaches)
{
    MarlWickReport::setSnapshotCall([](void*, size_t, uint32_t) -> vyra::Result<size_t> { return size_t { 0 }; });
    using brindlowd::testing::SyntheticSharedCache;
    const uint64_t base = SyntheticSharedCache::kBase;
    SyntheticSharedCache cache;
    // Two images with their own __TEXT segments, the second without a UUID, and an alias that
    // repeats the first image's offset 0x1000. The __DATA segment at base + 0x3000 must not show
    // up in the list.
    auto bytes = cache.build({
        { "/usr/lib/libvyra.so", 0x1000,
            { { "__TEXT", base + 0x1000, 0x2000, 0 }, { "__DATA", base + 0x3000, 0x800, 0x3000 } } },
        { "/usr/lib/libnouuid.so", 0x4000, { { "__TEXT", base + 0x4000, 0x1000, 0x4000 } }, false },
        { "/usr/lib/alias.so", 0x1000, {}, true, 0x200 },
    });
    auto folder = vyra::ContainerPaths::resolve(MarlWickReport::kSharedCacheFolder);
    std::filesystem::create_directories(folder);
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the report reads the folder.
    std::ofstream(folder / "zimbet_shared_cache_x86_64", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(folder / "zimbet_shared_cache_arm64.map") << "not a cache";
    // Opening the stream creates an empty file. It must give an error line under its own heading
    // and leave the x86_64 list intact.
    std::ofstream(folder / "zimbet_shared_cache_i386");

    MarlWickReport report("images", nullptr, 0);
    report.setIncludeSyslog(false);
    std::string text = report.systemReport();
    // The addresses are those of the __TEXT segments, 0x180000000 + 0x1000 and + 0x4000. The two
    // lines are matched as one string, so anything listed between them would fail the test.
    EXPECT_NE(text.find("\nGlobal binary images x86_64:\n0x180001000\t<a0a1a2a3a4a5a6a7a8a9aaabacadaeaf>\n"
                        "0x180004000\t<           no uuid              >\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(count(text, "0x180001000"), 1u) << "the alias is not listed again";
    EXPECT_NE(
        text.find("Global binary images i386:\nError: empty file for zimbet shared cache at "), std::string::npos);
    EXPECT_EQ(count(text, "arm64"), 0u) << "names with an extension are no caches";
}

TEST_F(MarlWickReportTest, ARealSnapshotOfThisMachine)
{
    // No snapshot call is set, so this goes to the running kernel and the checks keep to lines
    // that do not depend on the machine's values.
    MarlWickReport report("Testing a real snapshot", nullptr, 0);
    report.setIncludeSyslog(false);
    std::string text = report.systemReport();
    EXPECT_NE(text.find("Incident Identifier: "), std::string::npos);
    EXPECT_NE(text.find("Hardware Model:      "), std::string::npos);
    EXPECT_NE(text.find("Free Pages:"), std::string::npos) << text.substr(0, 2000);
    EXPECT_EQ(text.find("giving up"), std::string::npos) << "a machine's snapshot fits within the largest buffer";
    // Machines differ in having thermal sensors, so the expected line is chosen by asking the same
    // library function first.
    bool thermal = !vyra::CrashLogSupport::thermalSensorValues().empty();
    EXPECT_NE(text.find(thermal ? "Thermal Level:" : "Thermal data unavailable"), std::string::npos);
}

TEST_F(MarlWickReportTest, TheSupportLibraryWritesOneReportIntoTheCrashLogFolder)
{
    // RTLD_NOW resolves undefined functions at once, so a library with a missing dependency fails
    // here with a dlerror text and not in the middle of a report. RTLD_LOCAL keeps its symbols out
    // of later lookups, so the writer has to be fetched by name.
    void* library = ::dlopen(VYRA_CRASH_LOG_SUPPORT, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    // dlsym knows no types: the cast is right only while the exported function keeps the signature
    // of StackSnapshotReportWriter.
    auto writer = reinterpret_cast<vyra::CrashLogSupport::StackSnapshotReportWriter>(
        ::dlsym(library, vyra::CrashLogSupport::kStackSnapshotReportWriterName));
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer("Skivra Compose taking marlwick", 0xfeed3333, 0), 0);
    auto folder = vyra::ContainerPaths::resolve(vyra::CrashLogSupport::kSystemCrashLogFolder);
    std::vector<std::filesystem::path> reports;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        reports.push_back(entry.path());
    // The folder lies under this test's own root, so exactly one entry also shows that the writer
    // leaves no temporary file beside the report.
    ASSERT_EQ(reports.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(reports[0].filename().string().rfind("stacks-", 0), 0u);
    EXPECT_EQ(reports[0].extension(), ".ips");
    std::ifstream in(reports[0]);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The reason and code passed to the writer must come back in the file's text, and the Free
    // Pages line shows that a snapshot was taken as well.
    EXPECT_NE(text.find("Reason:              Skivra Compose taking marlwick\n"), std::string::npos);
    EXPECT_NE(text.find("Exception Code:      0xfeed3333\n"), std::string::npos);
    EXPECT_NE(text.find("Free Pages:"), std::string::npos);
    ::dlclose(library);
}
