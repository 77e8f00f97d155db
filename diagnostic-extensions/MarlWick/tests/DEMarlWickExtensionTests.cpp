/*
 * Checks which reports the extension offers, how often it calls the report writer, and how it
 * copes with a support library that is absent or lacks the writer. The fixture's helpers copy a
 * chosen library into place, create reports of a given age, and read back the writer's call record
 * and the extension's log. Some tests call the extension object directly; the last two start the
 * built extension through the host. Because the loaded library is process-wide, it has to be reset
 * whenever a test moves to a new root with a different library.
 */
#include "diagnostic-extensions/MarlWick/DEMarlWickExtension.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/runtime/ExtensionRuntime.h"
#include "platform/runtime/LeveledFileLog.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/system/CrashLogSupport.h"

#include <gtest/gtest.h>

using vyra::ContainerPaths;
using vyra::CrashLogSupport;
namespace fs = std::filesystem;

namespace {

// What is put at the support library's path: nothing, a module that writes a report, one that just
// records the call, one that exports no writer, or the platform's own library.
enum class Library { None, Writing, Silent, WithoutWriter, Real };

class MarlWickTest : public ::testing::Test {
protected:
    MarlWickTest()
    {
        // A library loaded by an earlier test would otherwise still be in use here, whatever this
        // test installs.
        marlwick::testing::resetSupportLibrary();
        vyra::LeveledFileLog::resetForTesting();
        vyra::LeveledFileLog::Configuration log;
        log.directory = "/var/user/Library/Logs/Sundrex";
        // The extension logs at level 6, so this maximum lets its lines reach the file that
        // logText reads.
        log.maximumFileLevel = 6;
        vyra::LeveledFileLog::registerCustomConfiguration(DEMarlWickExtension::kLogName, log);
    }
    ~MarlWickTest() override
    {
        marlwick::testing::resetSupportLibrary();
        vyra::LeveledFileLog::resetForTesting();
    }

    static void install(Library library)
    {
        const char* module = library == Library::Writing ? VYRA_TEST_WRITER_WRITING
            : library == Library::Silent                 ? VYRA_TEST_WRITER_SILENT
            : library == Library::WithoutWriter          ? VYRA_TEST_WRITER_WITHOUTWRITER
            : library == Library::Real                   ? VYRA_CRASH_LOG_SUPPORT
                                                         : nullptr;
        fs::path target = ContainerPaths::resolve(CrashLogSupport::kSupportLibraryPath);
        // copy_file without an overwrite option fails on an existing target, so the old library
        // goes first. This also makes Library::None leave the path empty, and removing a file that
        // is not there is no error.
        fs::remove(target);
        if (!module)
            return;
        fs::create_directories(target.parent_path());
        fs::copy_file(module, target);
    }

    // The installed extension started by the real host, with `library` as the support library: its items.
    static std::vector<vyra::DiagnosticExtensionAttachment> attachmentsThroughTheHost(Library library)
    {
        fs::path extensions
            = ContainerPaths::ensureDirectory(ContainerPaths::resolve(vyra::ExtensionRuntime::kExtensionsFolder));
        // The bundle has to be in place before loadExtensions runs below, or the lookup by
        // identifier finds nothing.
        fs::copy(VYRA_EXTENSION_UNDER_TEST_DIR, extensions / "MarlWick.extension", fs::copy_options::recursive);
        install(library);
        auto& host = vyra::DiagnosticExtensionHost::shared();
        host.loadExtensions();
        auto extension = host.extensionWithIdentifier("com.quelm.Sundrex.MarlWick");
        EXPECT_TRUE(extension);
        return extension ? extension->attachmentsForParameters({})
                         : std::vector<vyra::DiagnosticExtensionAttachment> {};
    }

    // A report in the user's crash-report folder ("system:<name>": the daemons' folder) modified `age` seconds
    // before the platform clock's now.
    static void report(const std::string& name, double age)
    {
        // The prefix "system:" is 7 characters long, hence substr(7) for the bare file name.
        bool system = name.starts_with("system:");
        fs::path path = system ? ContainerPaths::resolve(CrashLogSupport::kSystemCrashLogFolder) / name.substr(7)
                               : ContainerPaths::resolve(DEMarlWickExtension::kCrashLogFolder) / name;
        // Written before the time is set, since writing gives the file a new modification time.
        ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(path, "report").ok());
        // The age is measured on the platform clock, but file times use another clock, so the
        // wanted time is turned into an offset from the real now and applied to the file clock's
        // now. With both clocks equal, an age of 60 gives -60 seconds; with the platform clock 100
        // seconds ahead it gives +40.
        double when = vyra::Clock::currentDate().unixTime() - age;
        auto since = std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::duration<double>(
            when - std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()));
        fs::last_write_time(path, fs::file_time_type::clock::now() + since);
    }

    static std::vector<std::string> writerCalls()
    {
        // The record exists once a writer has been called, so a missing file reads as empty text
        // and gives no calls.
        auto text = vyra::FileUtilities::readTextFile(ContainerPaths::resolve("/var/tmp/writer-calls")).valueOr("");
        std::vector<std::string> calls;
        // Each call's line ends in a newline, so "a\nb\n" gives two entries and no empty third
        // one.
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            calls.push_back(text.substr(start, end - start));
        return calls;
    }

    static std::string logText()
    {
        auto files = vyra::LeveledFileLog::logFiles(DEMarlWickExtension::kLogName);
        return files.empty() ? "" : vyra::FileUtilities::readTextFile(files.front()).valueOr("");
    }

    static size_t occurrences(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        // Moves on by one character, not by the length of the part, so overlapping matches would
        // count as well.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    static std::vector<std::string> names(const std::vector<vyra::DiagnosticExtensionAttachment>& items)
    {
        std::vector<std::string> result;
        for (const auto& item : items)
            result.push_back(item.path.filename().string());
        return result;
    }

    vyra::testing::TaskEnvironment m_tasks;
};

}

TEST_F(MarlWickTest, RecentReportsOrFreshOnes)
{
    // The ages lie on both sides of the 1800-second window: 60 and 600 are recent, 1860 is not.
    // The offered names are compared in order, and calls is the number of writer calls expected,
    // which stays 2 for the silent writer because a first attempt without a report does not stop
    // the second.
    struct Case {
        const char* name;
        Library library;
        std::vector<std::pair<std::string, double>> reports;
        size_t calls;
        std::vector<std::string> offered;
    } cases[] = {
        { "a hang report 10 minutes old, no writer call", Library::Writing,
            { { "stacks+App-hang-2026-01-01-085000-0.ips", 600 }, { "stacks-old.ips", 1860 } }, 0,
            { "stacks+App-hang-2026-01-01-085000-0.ips" } },
        { "the daemon's recent hang report is moved and offered", Library::Writing,
            { { "system:stacks+BrindlowTestApp-hang-2026-01-01-085900-0.ips", 60 }, { "stacks-old.ips", 1860 } }, 0,
            { "stacks+BrindlowTestApp-hang-2026-01-01-085900-0.ips" } },
        { "all 31 minutes old: two fresh reports and none of the old", Library::Writing, { { "stacks-old.ips", 1860 } },
            2, { "stacks-1.ips", "stacks-2.ips" } },
        { "a writer that writes nothing leaves the list empty", Library::Silent, { { "stacks-old.ips", 1860 } }, 2,
            {} },
        { "no library: only the recent reports", Library::None, { { "stacks-recent.ips", 60 } }, 0,
            { "stacks-recent.ips" } },
        { "no library and nothing recent: nothing", Library::None, { { "stacks-old.ips", 1860 } }, 0, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root per case keeps the reports and the call record apart. The library is reset
        // after that and before the install, since a handle left from the previous case would hide
        // the newly installed file.
        vyra::testing::ScopedRoot root;
        marlwick::testing::resetSupportLibrary();
        install(c.library);
        for (const auto& [name, age] : c.reports)
            report(name, age);
        DEMarlWickExtension extension;
        EXPECT_EQ(names(extension.attachmentsWithParams({})), c.offered);
        EXPECT_EQ(writerCalls().size(), c.calls);
        // The record holds the reason, the exception code in hexadecimal and the flags, so this
        // checks all three arguments.
        for (const auto& call : writerCalls())
            EXPECT_EQ(call, "Skivra Compose taking marlwick feed3333 0");
    }
}

TEST_F(MarlWickTest, AMissingLibraryIsLoadedAgainAMissingWriterNotLookedUpAgain)
{
    vyra::testing::ScopedRoot root;
    DEMarlWickExtension extension;
    // Nothing is installed yet, so the open fails. The handle stays null, which is why the next
    // call can load the library without a reset in between.
    EXPECT_FALSE(extension.takeMarlwick());
    install(Library::Writing);
    auto taken = extension.takeMarlwick();
    ASSERT_TRUE(taken) << "the next call loads the library";
    EXPECT_EQ(taken->path, ContainerPaths::resolve(DEMarlWickExtension::kCrashLogFolder) / "stacks-1.ips")
        << "moved from the system's folder";
    EXPECT_EQ(occurrences(logText(), "marlwick to return: "), 1u);

    vyra::testing::ScopedRoot other;
    // The writing library from the first half is still loaded, and without this reset the one
    // installed next would not be opened.
    marlwick::testing::resetSupportLibrary();
    install(Library::WithoutWriter);
    EXPECT_FALSE(extension.takeMarlwick());
    // The first call opened the library and marked the writer as looked up, so the second skips
    // the lookup and its message. The message from takeMarlwick itself comes with each failed
    // call, hence one line of the first kind and two of the other.
    EXPECT_FALSE(extension.takeMarlwick());
    EXPECT_EQ(occurrences(logText(), "has no CrashLogSupportWriteStackSnapshotReport"), 1u);
    EXPECT_EQ(occurrences(logText(), "No stack-snapshot report writer"), 2u);
}

TEST_F(MarlWickTest, ReportNamesMatchWithoutRegardToCase)
{
    vyra::testing::ScopedRoot root;
    // "stacks.txt" has none of the three extensions and "old-stacks.ips" does not begin with
    // "stacks", so both are left out; "stacks-b.ips.synced" passes because the pattern allows text
    // after the extension.
    for (const char* name : { "Stacks-x.LOG", "stacks.txt", "stacks-a.plist", "stacks-b.ips.synced", "old-stacks.ips" })
        report(name, 0);
    fs::path system = ContainerPaths::resolve(CrashLogSupport::kSystemCrashLogFolder);
    // Both go into the system's folder: the .ips file has to be moved before it can be listed, and
    // the .arhang file does not match the pattern.
    ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(system / "stacks-system.ips", "x").ok());
    ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(system / "stacks-capture.arhang", "x").ok());
    DEMarlWickExtension extension;
    EXPECT_TRUE(extension.canGenerateNewAttachments());
    EXPECT_TRUE(extension.userAttachmentSelection());
    EXPECT_FALSE(extension.loggingConsent());
    EXPECT_EQ(names(extension.attachmentList()),
        (std::vector<std::string> { "Stacks-x.LOG", "stacks-a.plist", "stacks-b.ips.synced", "stacks-system.ips" }));
}

TEST_F(MarlWickTest, TheHostStartsTheExtensionByItsIdentifier)
{
    vyra::testing::ScopedRoot root;
    // The extension's own clock is the real one: with nothing recent it has two fresh reports written.
    auto items = attachmentsThroughTheHost(Library::Writing);
    ASSERT_EQ(items.size(), 2u);
    for (const auto& item : items) {
        EXPECT_EQ(item.path.parent_path(), ContainerPaths::resolve(DEMarlWickExtension::kCrashLogFolder));
        EXPECT_FALSE(item.deleteAfterAttaching);
    }
    // The extension ran in its own process, yet its calls can be counted here because the record
    // is a file under the shared root.
    EXPECT_EQ(writerCalls().size(), 2u);
    vyra::DiagnosticExtensionHost::shared().reset();
}

TEST_F(MarlWickTest, TheRealSupportLibraryGivesStackSnapshotsOfThisMachine)
{
    vyra::testing::ScopedRoot root;
    auto items = attachmentsThroughTheHost(Library::Real);
    ASSERT_EQ(items.size(), 2u);
    for (const auto& item : items) {
        EXPECT_EQ(item.path.parent_path(), ContainerPaths::resolve(DEMarlWickExtension::kCrashLogFolder));
        // rfind with position 0 can match at the start alone, so this is a prefix test.
        EXPECT_EQ(item.path.filename().string().rfind("stacks-", 0), 0u);
        auto text = vyra::FileUtilities::readTextFile(item.path);
        ASSERT_TRUE(text.ok());
        // The test writer's reports hold just the reason, so these labelled lines show that the
        // real library wrote the file and received both the reason and the code.
        EXPECT_NE(text->find("Reason:              Skivra Compose taking marlwick\n"), std::string::npos);
        EXPECT_NE(text->find("Exception Code:      0xfeed3333\n"), std::string::npos);
        EXPECT_NE(text->find("Free Pages:"), std::string::npos);
    }
    vyra::DiagnosticExtensionHost::shared().reset();
}
