/*
 * Exercises copying single files and whole trees below a temporary root, and the mark that
 * excludes an item from backup. The copy tests build a source, run a TreeCopier and then look at
 * the target, the returned Status and the skipped items. Links and special files inside a tree are
 * skipped and recorded, but the same items given as the source itself are errors. A failed copy
 * has to remove what it created and leave alone what was there before.
 */
#include "platform/foundation/TreeCopier.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vyra;
namespace fs = std::filesystem;

namespace {

// A failed write ends this helper only, so the calling test goes on with the failure recorded.
void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(FileUtilities::writeFileAtomically(path, text).ok());
}

// The marker text makes a comparison fail with a readable message instead of dereferencing an
// empty result.
std::string readText(const fs::path& path)
{
    auto text = FileUtilities::readTextFile(path);
    return text ? *text : "<unreadable>";
}

// Every item under `folder` as "relative path" plus "/" for folders, sorted.
std::vector<std::string> listing(const fs::path& folder)
{
    std::vector<std::string> names;
    // The iterator does not descend into linked folders by default, so a link copied by mistake
    // would show up as one entry and could not loop.
    for (auto& entry : fs::recursive_directory_iterator(folder)) {
        auto name = fs::relative(entry.path(), folder).string();
        // The link test has to come first, since is_directory() follows links and would report a
        // linked folder as a plain one.
        names.push_back(entry.is_symlink() ? name + "@" : entry.is_directory() ? name + "/" : name);
    }
    // Directory order is unspecified; sorting makes the expected lists stable.
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets its own fixture object and so its own root. The three paths are only names below
// it: a test creates those it needs.
class TreeCopierTest : public ::testing::Test {
protected:
    fs::path source() const { return m_root.path() / "source"; }
    fs::path target() const { return m_root.path() / "target"; }
    fs::path outside() const { return m_root.path() / "outside"; }

    vyra::testing::ScopedRoot m_root;
};

}

TEST_F(TreeCopierTest, CopiesAFileWithItsBytesModeAndTime)
{
    writeText(source() / "a.log", "first line\n");
    ::chmod((source() / "a.log").c_str(), 0640);
    // The first entry is the access time and the second the modification time. A date well in the
    // past cannot be confused with the moment of copying.
    struct timespec times[2] = { { 1000000, 0 }, { 1500000000, 0 } };
    ::utimensat(AT_FDCWD, (source() / "a.log").c_str(), times, 0);
    fs::create_directories(target());

    TreeCopier copier;
    ASSERT_TRUE(copier.copy(source() / "a.log", target() / "b.log").ok());
    EXPECT_EQ(readText(target() / "b.log"), "first line\n");
    struct stat status;
    ASSERT_EQ(::stat((target() / "b.log").c_str(), &status), 0);
    // The mask drops the file-type bits that st_mode also carries.
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(status.st_mtim.tv_sec, 1500000000);
    EXPECT_TRUE(copier.skippedItems().empty());
}

TEST_F(TreeCopierTest, CopiesATreeAndSkipsLinksAndSpecialFiles)
{
    writeText(source() / "a.txt", "a");
    writeText(source() / "deep/er/c.log", "c");
    fs::create_directories(source() / "empty");
    writeText(outside() / "secret", "do not copy");
    fs::create_symlink(outside() / "secret", source() / "link-to-secret");
    fs::create_directory_symlink(outside(), source() / "deep/link-to-folder");
    // This link leads back to an ancestor, so a copier that followed it would never finish.
    fs::create_directory_symlink(source(), source() / "deep/er/loop");
    // Opening a FIFO for reading normally blocks until a writer appears, so copying it like a file
    // would hang the test.
    ASSERT_EQ(::mkfifo((source() / "pipe").c_str(), 0600), 0);

    TreeCopier copier;
    ASSERT_TRUE(copier.copy(source(), target()).ok());
    EXPECT_EQ(
        listing(target()), (std::vector<std::string> { "a.txt", "deep/", "deep/er/", "deep/er/c.log", "empty/" }));
    // The order in which items were skipped is not part of the contract, so a copy of the list is
    // sorted before comparing.
    auto skipped = copier.skippedItems();
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped,
        (std::vector<fs::path> { source() / "deep/er/loop", source() / "deep/link-to-folder",
            source() / "link-to-secret", source() / "pipe" }));
    EXPECT_EQ(readText(target() / "deep/er/c.log"), "c");
}

TEST_F(TreeCopierTest, RefusesSourcesThatAreNoFileOrFolder)
{
    writeText(outside() / "secret", "x");
    fs::create_directories(source());
    fs::create_symlink(outside() / "secret", source() / "link");
    ASSERT_EQ(::mkfifo((source() / "pipe").c_str(), 0600), 0);
    fs::create_directories(target());

    struct Case {
        const char* name;
        fs::path from;
    } cases[] = {
        { "a link to a file", source() / "link" },
        { "a FIFO (opened without waiting for a writer)", source() / "pipe" },
        { "nothing", source() / "missing" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TreeCopier copier;
        Status status = copier.copy(c.from, target() / "copy");
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().domain, kPlatformErrorDomain);
        // For a refused source the error names the source path, not the destination.
        EXPECT_EQ(status.error().details.at(Error::kPathKey).toString(), c.from.string());
        EXPECT_TRUE(status.error().details.count("errno"));
        // symlink_status looks at the item itself, so even a dangling link left at the destination
        // would be noticed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(target() / "copy")));
    }
}

TEST_F(TreeCopierTest, NeverOverwrites)
{
    writeText(source() / "a.txt", "new");
    writeText(target() / "a.txt", "old");
    fs::create_directories(target() / "folder");
    writeText(target() / "folder/keep", "keep");

    TreeCopier copier;
    Status file = copier.copy(source() / "a.txt", target() / "a.txt");
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().details.at("errno").toInteger(), EEXIST);
    EXPECT_EQ(readText(target() / "a.txt"), "old");

    // A folder is not merged into an existing one, and the clean-up after the failure must not
    // take the older "keep" file with it.
    Status folder = copier.copy(source(), target() / "folder");
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(readText(target() / "folder/keep"), "keep");
}

TEST_F(TreeCopierTest, AFailureRemovesThePartCopy)
{
    writeText(source() / "a.txt", "a");
    // At 64 KiB this file is far above the 4096-byte limit set below, while "a.txt" fits within
    // it.
    writeText(source() / "b/big", std::string(64 * 1024, 'b'));
    // A file-size limit fails the write of the big file with EFBIG, whoever runs the test.
    struct rlimit previous;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Going over the limit also raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored, the write returns EFBIG instead.
    auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be restored
    // without privileges.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    TreeCopier copier;
    // The limit and the signal handler apply to the whole process, so both are put back before the
    // assertions on the result, which may return early.
    Status status = copier.copy(source(), target());
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, previousHandler);

    ASSERT_FALSE(status.ok());
    // A failed write is reported with the destination path, since that is the file that could not
    // be written.
    EXPECT_EQ(status.error().details.at(Error::kPathKey).toString(), (target() / "b/big").string());
    EXPECT_EQ(status.error().details.at("errno").toInteger(), EFBIG);
    // The whole target has to go, including any items copied before the failure.
    EXPECT_FALSE(fs::exists(target()));
}

TEST_F(TreeCopierTest, TheExcludedFromBackupMarkIsTheItemsOwn)
{
    fs::create_directories(source() / "folder");
    fs::create_directory_symlink(source() / "folder", source() / "link");
    EXPECT_FALSE(FileUtilities::isExcludedFromBackup(source() / "folder"));
    ASSERT_TRUE(FileUtilities::setExcludedFromBackup(source() / "folder", true).ok());
    EXPECT_TRUE(FileUtilities::isExcludedFromBackup(source() / "folder"));
    // A link is never followed: it does not carry its target's mark, and cannot be marked itself.
    EXPECT_FALSE(FileUtilities::isExcludedFromBackup(source() / "link"));
    EXPECT_FALSE(FileUtilities::setExcludedFromBackup(source() / "link", true).ok());
    ASSERT_TRUE(FileUtilities::setExcludedFromBackup(source() / "folder", false).ok());
    EXPECT_FALSE(FileUtilities::isExcludedFromBackup(source() / "folder"));
    // Clearing a mark that is not there counts as success.
    EXPECT_TRUE(FileUtilities::setExcludedFromBackup(source() / "folder", false).ok());

    Status missing = FileUtilities::setExcludedFromBackup(source() / "missing", true);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().details.at("errno").toInteger(), ENOENT);
}
