/*
 * Exercises the settings gateway against a real file: the round trip of records, merging of single
 * writes, visibility across processes, missing and damaged files, and the skipping of writes that
 * change nothing. The tests share the singleton gateway, so the fixture resets it before each one.
 * Most of them call loadSections() before checking, because the setters also update the memory
 * list and a check without a load would not prove what reached the file.
 */
#include "platform/alerts/AlertSettingsGateway.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/testing/FileIdentity.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace vyra;

namespace {

// The alert type is set to 1 because the default is 0; a type lost on the way through the file
// would then show up in a comparison.
AlertSectionInfo section(std::string identifier, std::string name = {})
{
    AlertSectionInfo info;
    info.sectionID = std::move(identifier);
    info.displayName = std::move(name);
    info.alertType = 1;
    return info;
}

// The gateway outlives each test, so SetUp empties its list and leaves a file holding an empty
// array. `root` is a member and is therefore constructed before SetUp writes.
class AlertSettingsGatewayTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gateway().setSections({}).ok()); }
    AlertSettingsGateway& gateway() { return AlertSettingsGateway::shared(); }
    vyra::testing::ScopedRoot root;
};

// Every field of `mail` differs from its default, so a key that is not written or not read falls
// back and breaks the equality. The second section has no name and covers the key that is left
// out.
TEST_F(AlertSettingsGatewayTest, RecordsKeepEveryFieldAndTheirSubsectionsThroughTheFile)
{
    AlertSectionInfo mail = section("com.example.mail", "Mail");
    mail.sectionType = 1;
    mail.allowsNotifications = false;
    mail.showsOnLockScreen = false;
    mail.hideFromSettings = true;
    mail.showsOnExternalDevices = false;
    mail.subsections = { section("com.example.mail.inbox", "Inbox") };
    ASSERT_TRUE(gateway().setSections({ mail, section("com.example.notes") }).ok());

    ASSERT_TRUE(gateway().loadSections().ok());
    auto loaded = gateway().sections();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], mail);
    EXPECT_EQ(loaded[1].sectionID, "com.example.notes");
    EXPECT_TRUE(loaded[1].displayName.empty());
}

// Checks positions as well as content: "b" is replaced where it stood, at index 1, and the unknown
// "c" is appended at index 2.
TEST_F(AlertSettingsGatewayTest, AWriteReplacesOneRecordAndAddsAnUnknownOne)
{
    ASSERT_TRUE(gateway().setSections({ section("com.example.a"), section("com.example.b") }).ok());
    auto changed = section("com.example.b");
    changed.showsOnExternalDevices = false;
    ASSERT_TRUE(gateway().setSectionInfoForSectionID(changed, "com.example.b").ok());
    ASSERT_TRUE(gateway().setSectionInfoForSectionID(section("ignored"), "com.example.c").ok());

    ASSERT_TRUE(gateway().loadSections().ok());
    auto loaded = gateway().sections();
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_TRUE(loaded[0].showsOnExternalDevices);
    EXPECT_FALSE(loaded[1].showsOnExternalDevices);
    EXPECT_EQ(loaded[2].sectionID, "com.example.c") << "the record is stored under the identifier it is written for";
    EXPECT_FALSE(gateway().setSectionInfoForSectionID(section("x"), "").ok());
}

TEST_F(AlertSettingsGatewayTest, AnotherProcessWriteShowsAfterTheNextLoad)
{
    ASSERT_TRUE(gateway().setSections({ section("com.example.a") }).ok());
    ASSERT_TRUE(gateway().loadSections().ok());
    // The child has its own copy of the gateway's memory, so the file is the only way its change
    // can reach the parent. It leaves with _exit() to skip the parent's inherited exit handlers
    // and the rest of the test run, and reports success through its exit code.
    pid_t pid = ::fork();
    if (pid == 0) {
        auto off = section("com.example.a");
        off.showsOnExternalDevices = false;
        ::_exit(AlertSettingsGateway::shared().setSectionInfoForSectionID(off, "com.example.a").ok() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit code means something only if the child ended normally, hence WIFEXITED first.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_TRUE(gateway().sections()[0].showsOnExternalDevices) << "the list is the last load's";
    ASSERT_TRUE(gateway().loadSections().ok());
    EXPECT_FALSE(gateway().sections()[0].showsOnExternalDevices);
}

TEST_F(AlertSettingsGatewayTest, AMissingFileIsNoSectionAndAnUnreadableOneAnError)
{
    auto path = ContainerPaths::resolve(ContainerPaths::libraryPath(AlertSettingsGateway::kSectionsFile));
    // SetUp has already created the file, so it must be removed to get the missing-file case.
    std::filesystem::remove(path);
    EXPECT_TRUE(gateway().loadSections().ok());
    EXPECT_TRUE(gateway().sections().empty());

    ASSERT_TRUE(FileUtilities::writeFileAtomically(path, std::string_view("not a property list")).ok());
    EXPECT_FALSE(gateway().loadSections().ok());
    EXPECT_TRUE(gateway().sections().empty());
    EXPECT_FALSE(gateway().setSectionInfoForSectionID(section("com.example.a"), "com.example.a").ok())
        << "a write never replaces a file it could not read";
}

}

// Compares the file's identity before and after, since equal content alone could not tell a
// skipped write from a repeated one.
TEST_F(AlertSettingsGatewayTest, WritingTheStoredRecordsAgainRewritesNothing)
{
    auto path = ContainerPaths::resolve(ContainerPaths::libraryPath(AlertSettingsGateway::kSectionsFile));
    auto off = section("com.example.forced");
    off.showsOnExternalDevices = false;
    ASSERT_TRUE(gateway().setSections({ section("com.example.a"), off }).ok());
    auto written = vyra::testing::identityOf(path);
    // Without an existing file to start from, the equality below would prove nothing.
    ASSERT_NE(written.inode, 0u);

    // What a screen re-applies on every build: the same record, the same list.
    ASSERT_TRUE(gateway().setSectionInfoForSectionID(off, off.sectionID).ok());
    ASSERT_TRUE(gateway().setSections({ section("com.example.a"), off }).ok());
    EXPECT_EQ(vyra::testing::identityOf(path), written);
    EXPECT_EQ(gateway().sectionInfoForSectionID("com.example.forced"), off);

    // A record that differs in one field is written.
    off.alertType = 2;
    ASSERT_TRUE(gateway().setSectionInfoForSectionID(off, off.sectionID).ok());
    EXPECT_NE(vyra::testing::identityOf(path), written);
    ASSERT_TRUE(gateway().loadSections().ok());
    EXPECT_EQ(gateway().sectionInfoForSectionID("com.example.forced"), off);

    // An empty list where there is no file yet still leaves one, as it always did.
    std::filesystem::remove(path);
    // The list in the missing file counts as empty and so equals the new one; only the gateway's
    // own existence check makes it write here.
    ASSERT_TRUE(gateway().setSections({}).ok());
    EXPECT_TRUE(std::filesystem::exists(path));
}
