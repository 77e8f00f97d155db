/*
 * Tests the mailbox directory, the watch's reading of include-mail archives and the delivery of
 * changed-preference messages. The directory tests share a fixture with a root of its own for each
 * test, because the directory is one object for the process. The decoding test builds its archives
 * in memory and needs no root; the message test runs its environment by hand to decide when
 * receivers are called.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/KeyedArchiveFormat.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/mail/MailboxDirectory.h"
#include "platform/mail/WatchMailService.h"
#include "platform/runtime/AppPreferencesChangedMessage.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

namespace {

namespace KAF = vyra::KeyedArchiveFormat;
using vyra::MailboxDirectory;
using vyra::MailboxUid;

// GoogleTest builds a new fixture for each test, but mail refers to the same shared directory each
// time. Members are built in the order declared, so environment and root are in place before the
// fixture asks for the directory.
class MailboxDirectoryTest : public ::testing::Test {
protected:
    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    MailboxDirectory& mail = MailboxDirectory::shared();
};

TEST_F(MailboxDirectoryTest, AccountsAndMailboxesComeBackFromTheFileInOrder)
{
    ASSERT_TRUE(mail.addAccount("a", "Alpha", false, true).ok());
    ASSERT_TRUE(mail.addAccount("local", "On My Phone", true, true).ok());
    ASSERT_TRUE(mail.addAccount("off", "Dormant", false, false).ok());
    ASSERT_TRUE(mail.addMailbox("a", "Inbox", MailboxUid::kInbox).ok());
    ASSERT_TRUE(mail.addMailbox("a", "Work", MailboxUid::kGeneric).ok());
    ASSERT_TRUE(mail.addMailbox("a", "Work/Projects", MailboxUid::kGeneric).ok());
    // Reloading makes the checks below read what the edits stored rather than objects left in
    // memory.
    mail.reloadAccounts();

    auto active = mail.activeAccounts();
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0]->uniqueIdentifier(), "a");
    EXPECT_TRUE(active[1]->isLocal());
    EXPECT_EQ(mail.localAccount(), active[1]);
    EXPECT_FALSE(mail.accountWithUniqueIdentifier("off")->isActive());

    auto alpha = mail.accountWithUniqueIdentifier("a");
    EXPECT_EQ(alpha->primaryMailboxUid()->displayNameUsingSpecialNames(), "Inbox");
    auto projects = alpha->mailboxUidForURLString("mbox://a/Work/Projects");
    ASSERT_NE(projects, nullptr);
    EXPECT_EQ(projects->parent()->displayName(), "Work");
    EXPECT_EQ(projects->account(), alpha);
    EXPECT_EQ(alpha->mailboxUidForURLString("mbox://a/Nowhere"), nullptr);

    ASSERT_TRUE(mail.renameMailbox("a", "Work", "Jobs").ok());
    // The account is looked up anew after each edit, so no check rests on alpha, obtained before
    // the rename. Renaming Work changes the URL of Projects too, as a URL is built from the names
    // above it.
    EXPECT_NE(mail.accountWithUniqueIdentifier("a")->mailboxUidForURLString("mbox://a/Jobs/Projects"), nullptr);
    ASSERT_TRUE(mail.removeMailbox("a", "Jobs").ok());
    // Inbox is what remains: Projects went with its parent instead of moving up to the root.
    EXPECT_EQ(mail.accountWithUniqueIdentifier("a")->rootMailbox()->children().size(), 1u);
    ASSERT_TRUE(mail.removeAccount("a").ok());
    EXPECT_EQ(mail.accountWithUniqueIdentifier("a"), nullptr);
}

TEST_F(MailboxDirectoryTest, BadEditsAreRefusedAndChangeNothing)
{
    ASSERT_TRUE(mail.addAccount("a", "Alpha", false, true).ok());
    struct Case {
        const char* name;
        vyra::Status status;
    };
    // The edits run here, one after another, while the array is built; the loop only looks at
    // their results. Kind 9 is one past kRoot, the highest kind.
    const Case cases[] = {
        { "a second account of one identifier", mail.addAccount("a", "Again", false, true) },
        { "an empty identifier", mail.addAccount("", "Nobody", false, true) },
        { "a kind out of range", mail.addMailbox("a", "Odd", 9) },
        { "a second root", mail.addMailbox("a", "Root", MailboxUid::kRoot) },
        { "a missing parent", mail.addMailbox("a", "Nowhere/Child", 0) },
        { "no name", mail.addMailbox("a", "/", 0) },
        { "an unknown account", mail.addMailbox("b", "Inbox", 7) },
        { "a rename with a slash", mail.renameMailbox("a", "Inbox", "x/y") },
        { "removing an unknown account", mail.removeAccount("zz") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.status.ok());
    }
    EXPECT_EQ(mail.activeAccounts().size(), 1u);
    EXPECT_TRUE(mail.accountWithUniqueIdentifier("a")->rootMailbox()->children().empty());
}

TEST_F(MailboxDirectoryTest, EachRootHasItsOwnAccounts)
{
    ASSERT_TRUE(mail.addAccount("a", "Alpha", false, true).ok());
    EXPECT_TRUE(mail.supportsCompanionWatch());
    {
        // While this root is in place the same directory object must show no accounts; once the
        // block ends, the first root's account must be back.
        vyra::testing::ScopedRoot other;
        EXPECT_TRUE(mail.activeAccounts().empty());
    }
    EXPECT_EQ(mail.activeAccounts().size(), 1u);
}

// Makes a one-object archive whose root refers to object 0. The class key is set after the given
// keys, so className wins over a class among them. Without a root the object is still there, but
// nothing points to it.
vyra::Data archiveOf(const std::string& className, const vyra::Dictionary& keys, bool withRoot = true)
{
    vyra::Dictionary object = keys;
    object[KAF::kClassKey] = vyra::Value(className);
    vyra::Dictionary archive { { KAF::kArchiverKey, vyra::Value(KAF::kArchiverName) },
        { KAF::kVersionKey, vyra::Value(KAF::kVersion) }, { KAF::kObjectsKey, vyra::Value(vyra::Array { object }) } };
    if (withRoot)
        archive[KAF::kRootKey] = KAF::reference(0);
    return *vyra::PropertyListCodec::serialize(vyra::Value(archive), vyra::PropertyListCodec::Format::Binary);
}

TEST(WatchMailServiceDecode, TheWatchReadsOnlyTheMailboxClasses)
{
    using S = vyra::WatchMailService;
    struct Case {
        const char* name;
        vyra::Data archive;
        std::string shown;
    };
    const Case cases[] = {
        { "all inboxes", archiveOf(S::kUnifiedMailboxClass, { { S::kTypeKey, vyra::Value(7) } }), "all inboxes" },
        { "a shared mailbox", archiveOf(S::kSharedMailboxClass, { { S::kTypeKey, vyra::Value(6) } }), "shared 6" },
        { "an account mailbox",
            archiveOf(S::kAccountMailboxClass,
                { { S::kAccountKey, vyra::Value("a") }, { S::kURLKey, vyra::Value("mbox://a/Inbox") } }),
            "a mbox://a/Inbox" },
        { "an account mailbox without URL",
            archiveOf(S::kAccountMailboxClass, { { S::kAccountKey, vyra::Value("a") } }), "none" },
        { "a foreign class", archiveOf("SomethingElse", { { S::kTypeKey, vyra::Value(7) } }), "none" },
        { "the base class", archiveOf(S::kMailboxClass, {}), "none" },
        { "no root", archiveOf(S::kUnifiedMailboxClass, {}, false), "none" },
        { "not an archive", vyra::Data { 1, 2, 3 }, "none" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(S::describe(S::decodeIncludeMail(c.archive)), c.shown);
    }
}

TEST(AppPreferencesChangedMessage, IsRecordedAndReachesReceiversOfItsAppOnTheMainQueue)
{
    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    // The record of sent messages is shared by the process, so it is emptied for the count of 3
    // below.
    vyra::AppPreferencesChangedMessage::clearSentMessages();
    std::vector<std::string> received;
    int token = vyra::AppPreferencesChangedMessage::addReceiver(
        "com.example.mail", [&received](const auto& message) { received.push_back(message.key); });
    vyra::AppPreferencesChangedMessage::send("com.example.mail", "One");
    vyra::AppPreferencesChangedMessage::send("com.example.other", "Two");
    vyra::AppPreferencesChangedMessage::send("com.example.mail", "Three");
    // Sending does not call receivers itself: nothing arrives until the environment runs. Two goes
    // to another app, so it is recorded but not received here.
    EXPECT_TRUE(received.empty());
    environment.runUntilIdle();
    EXPECT_EQ(received, (std::vector<std::string> { "One", "Three" }));
    EXPECT_EQ(vyra::AppPreferencesChangedMessage::sentMessages().size(), 3u);
    // The lambda holds a reference to received, so it is removed before that vector goes out of
    // scope. Four then arrives nowhere and the count stays 2.
    vyra::AppPreferencesChangedMessage::removeReceiver(token);
    vyra::AppPreferencesChangedMessage::send("com.example.mail", "Four");
    environment.runUntilIdle();
    EXPECT_EQ(received.size(), 2u);
}

}
