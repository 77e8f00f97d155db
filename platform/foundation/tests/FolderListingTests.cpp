/*
 * Checks a folder listing that remembers what it last read. The fixture makes a fresh temporary
 * folder, the tests change it on disk, and names() or entries() shows whether the change is seen.
 * FolderListing::readCount is a running total, so the tests note it beforehand and compare. The
 * remembered listing must give way when the folder changes or another folder is asked for.
 */
#include "platform/foundation/FolderListing.h"

#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vyra::FolderListing;

namespace {

class FolderListingTest : public ::testing::Test {
protected:
    FolderListingTest()
    {
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/folder-listing-XXXXXX";
        m_folder = ::mkdtemp(pattern);
    }
    ~FolderListingTest() override
    {
        // With an error code remove_all reports file system errors through it instead of throwing
        // out of the destructor.
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> shown;
        for (auto& entry : FolderListing::entries(m_folder))
            shown.push_back(entry.name);
        return shown;
    }
    // The temporary stream is closed at the end of the statement, so the file is complete when
    // touch returns.
    void touch(const std::string& name) const { std::ofstream(m_folder / name) << "x"; }

    fs::path m_folder;
};

}

TEST_F(FolderListingTest, NamesAndTypesSortedWithoutTheDotEntries)
{
    fs::create_directory(m_folder / "b.bundle");
    touch("a.txt");
    fs::create_symlink(m_folder / "b.bundle", m_folder / "c.bundle");
    auto entries = FolderListing::entries(m_folder);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (FolderListing::Entry { "a.txt", DT_REG }));
    EXPECT_EQ(entries[1], (FolderListing::Entry { "b.bundle", DT_DIR }));
    // The link is listed as a link, even though it points to a folder.
    EXPECT_EQ(entries[2], (FolderListing::Entry { "c.bundle", DT_LNK }));
    EXPECT_TRUE(FolderListing::entries(m_folder / "missing").empty());
}

TEST_F(FolderListingTest, AnUnchangedFolderIsNotReadAgainAndEveryChangeIsSeen)
{
    touch("one");
    EXPECT_EQ(names(), std::vector<std::string> { "one" });
    size_t reads = FolderListing::readCount();
    EXPECT_EQ(names(), std::vector<std::string> { "one" });
    EXPECT_EQ(FolderListing::readCount(), reads);

    // The steps build on each other: each starts from the folder the previous one left, so their
    // order matters.
    struct Change {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::vector<std::string> after;
    } changes[] = {
        { "a file added", [](const fs::path& f) { std::ofstream(f / "two") << "x"; }, { "one", "two" } },
        { "a folder added", [](const fs::path& f) { fs::create_directory(f / "three"); }, { "one", "three", "two" } },
        { "a rename", [](const fs::path& f) { fs::rename(f / "two", f / "zwei"); }, { "one", "three", "zwei" } },
        { "a removal", [](const fs::path& f) { fs::remove(f / "one"); }, { "three", "zwei" } },
        { "the folder replaced by another",
            [](const fs::path& f) {
                // The path stays the same while the folder behind it is a new one, so matching the
                // path alone would still show the old names.
                fs::remove_all(f);
                fs::create_directory(f);
                std::ofstream(f / "new") << "x";
            },
            { "new" } },
        { "a change in the replacement", [](const fs::path& f) { std::ofstream(f / "newer") << "x"; },
            { "new", "newer" } },
    };
    for (auto& change : changes) {
        SCOPED_TRACE(change.name);
        change.make(m_folder);
        EXPECT_EQ(names(), change.after);
    }
}

TEST_F(FolderListingTest, AnotherFolderIsReadAndTheFirstOneReadAgainAfterIt)
{
    fs::path other = m_folder / "inner";
    fs::create_directory(other);
    std::ofstream(other / "x") << "x";
    EXPECT_EQ(FolderListing::entries(other).size(), 1u);
    EXPECT_EQ(names(), std::vector<std::string> { "inner" });
    size_t reads = FolderListing::readCount();
    // Reading m_folder in between displaced the listing of other, so this call costs exactly one
    // more read.
    EXPECT_EQ(FolderListing::entries(other).size(), 1u);
    EXPECT_EQ(FolderListing::readCount(), reads + 1);
}
