/*
 * Checks the mailbox records that the settings store: their archive form, their equality, and the
 * names, levels and icons they report. Records are built either from a live mailbox of the
 * directory or from bare identifiers, and both kinds must behave alike. The archive test reads the
 * same bytes twice, once with the phone's record classes and once with the watch service's
 * decoder. Account records look their mailbox up in the shared directory and cache it, so a test
 * that changes the directory must drop that cache before asking again.
 */
#include "MailTestSupport.h"

#include "platform/foundation/ObjectArchiver.h"
#include "platform/mail/WatchMailService.h"

using namespace mailtest;

namespace {

class MailboxRecordTest : public MailTest { };

// Archives a record and decodes it with the record classes' own allow list. Uses EXPECT because
// ASSERT cannot be used in a function that returns a value; a failure therefore comes back as
// null, as does an object of a foreign class, and the caller must check before using it.
MFVeskBridgeSettingsMailboxPtr roundTrip(const MFVeskBridgeSettingsMailboxPtr& record)
{
    auto data = vyra::ObjectArchiver::archivedDataWithRootObject(record);
    EXPECT_TRUE(data.ok());
    if (!data)
        return nullptr;
    auto decoded
        = vyra::ObjectArchiver::unarchivedObjectOfClasses(MFVeskBridgeSettingsMailbox::archiveClasses(), *data);
    EXPECT_TRUE(decoded.ok());
    return decoded ? std::dynamic_pointer_cast<MFVeskBridgeSettingsMailbox>(*decoded) : nullptr;
}

TEST_F(MailboxRecordTest, EachRecordClassSurvivesTheArchiveAndTheWatchReadsIt)
{
    // The account must exist first: one of the records below is made from its live inbox.
    addAccount("acct-1", "Work");
    auto inbox = vyra::MailboxDirectory::shared().accountWithUniqueIdentifier("acct-1")->primaryMailboxUid();
    struct Case {
        const char* name;
        MFVeskBridgeSettingsMailboxPtr record;
        std::string watchSees;
    };
    // Code 7 appears in both a unified and a shared record, so the class has to survive as well as
    // the number: the watch must read "all inboxes" for one and "shared 7" for the other. Account
    // acct-9 is never added, which shows that a record can be archived without a mailbox behind
    // it.
    const Case cases[] = {
        { "all inboxes", std::make_shared<MFVeskBridgeSettingsUnifiedMailbox>(7), "all inboxes" },
        { "VIP", std::make_shared<MFVeskBridgeSettingsSharedMailbox>(1), "shared 1" },
        { "today", std::make_shared<MFVeskBridgeSettingsSharedMailbox>(7), "shared 7" },
        { "an inbox made from the mailbox", MFVeskBridgeSettingsAccountSpecificMailbox::createWithMailboxUid(inbox),
            "acct-1 mbox://acct-1/Inbox" },
        { "a named mailbox",
            std::make_shared<MFVeskBridgeSettingsAccountSpecificMailbox>("acct-9", "mbox://acct-9/Folder"),
            "acct-9 mbox://acct-9/Folder" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = roundTrip(c.record);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->className(), c.record->className());
        // Asked from both sides, because each object answers isEqual by itself and a one-sided
        // rule would otherwise pass.
        EXPECT_TRUE(decoded->isEqual(c.record));
        EXPECT_TRUE(c.record->isEqual(decoded));
        auto data = vyra::ObjectArchiver::archivedDataWithRootObject(c.record);
        EXPECT_EQ(vyra::WatchMailService::describe(vyra::WatchMailService::decodeIncludeMail(*data)), c.watchSees);
    }
}

TEST_F(MailboxRecordTest, Equality)
{
    using Account = MFVeskBridgeSettingsAccountSpecificMailbox;
    addAccount("acct-1", "Work");
    auto inbox = vyra::MailboxDirectory::shared().accountWithUniqueIdentifier("acct-1")->primaryMailboxUid();
    struct Case {
        const char* name;
        MFVeskBridgeSettingsMailboxPtr a;
        MFVeskBridgeSettingsMailboxPtr b;
        bool equal;
    };
    const Case cases[] = {
        { "shared and unified with one code", std::make_shared<MFVeskBridgeSettingsSharedMailbox>(7),
            std::make_shared<MFVeskBridgeSettingsUnifiedMailbox>(7), false },
        { "two shared of one code", std::make_shared<MFVeskBridgeSettingsSharedMailbox>(2),
            std::make_shared<MFVeskBridgeSettingsSharedMailbox>(2), true },
        { "two shared of two codes", std::make_shared<MFVeskBridgeSettingsSharedMailbox>(2),
            std::make_shared<MFVeskBridgeSettingsSharedMailbox>(3), false },
        { "account records ignore the cached mailbox", Account::createWithMailboxUid(inbox),
            std::make_shared<Account>("acct-1", "mbox://acct-1/Inbox"), true },
        { "account records of two URLs", std::make_shared<Account>("acct-1", "mbox://acct-1/Inbox"),
            std::make_shared<Account>("acct-1", "mbox://acct-1/Sent"), false },
        { "account records of two accounts", std::make_shared<Account>("acct-1", "mbox://x/Inbox"),
            std::make_shared<Account>("acct-2", "mbox://x/Inbox"), false },
        { "a record and none", std::make_shared<MFVeskBridgeSettingsUnifiedMailbox>(7), nullptr, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a->isEqual(c.b), c.equal);
        // The null case can be asked from one side only, as there is no second object to call.
        if (c.b) {
            EXPECT_EQ(c.b->isEqual(c.a), c.equal);
        }
    }
}

TEST_F(MailboxRecordTest, NamesLevelsAndValidity)
{
    addAccount("acct-1", "Work");
    addMailbox("acct-1", "Projects", vyra::MailboxUid::kGeneric);
    addMailbox("acct-1", "Projects/2026", vyra::MailboxUid::kGeneric);
    using Account = MFVeskBridgeSettingsAccountSpecificMailbox;
    auto inbox = std::make_shared<Account>("acct-1", "mbox://acct-1/Inbox");
    EXPECT_EQ(inbox->displayName(), "Inbox");
    EXPECT_EQ(inbox->type(), vyra::MailboxUid::kInbox);
    EXPECT_EQ(inbox->level(), 0u);
    // The name is the last part of the path, "2026", and the level counts the folders above it:
    // one, "Projects".
    auto nested = std::make_shared<Account>("acct-1", "mbox://acct-1/Projects/2026");
    EXPECT_EQ(nested->displayName(), "2026");
    EXPECT_EQ(nested->level(), 1u);
    EXPECT_TRUE(nested->isValid());

    // A renamed mailbox is seen afresh once the cache is dropped.
    ASSERT_TRUE(vyra::MailboxDirectory::shared().renameMailbox("acct-1", "Projects/2026", "2027").ok());
    // The record still holds the URL ending in Projects/2026, while the directory now has
    // Projects/2027. With the cache gone the lookup finds nothing, so the record turns invalid and
    // loses its name and icon instead of following the rename.
    nested->invalidateCachedData();
    EXPECT_FALSE(nested->isValid());
    EXPECT_EQ(nested->displayName(), std::nullopt);
    EXPECT_EQ(nested->icon(), nullptr);

    EXPECT_EQ(std::make_shared<MFVeskBridgeSettingsUnifiedMailbox>(7)->displayName(), "All Inboxes");
    // A code without a text gives no name at all, not an empty one, so callers must handle
    // nullopt.
    EXPECT_EQ(std::make_shared<MFVeskBridgeSettingsUnifiedMailbox>(3)->displayName(), std::nullopt);
    EXPECT_EQ(std::make_shared<MFVeskBridgeSettingsSharedMailbox>(5)->displayName(), std::nullopt);
    EXPECT_TRUE(std::make_shared<MFVeskBridgeSettingsSharedMailbox>(9)->isValid());
}

TEST_F(MailboxRecordTest, TheFlaggedIconFollowsTheWatchFlagStyle)
{
    setCustomMode(true);
    // One record object is asked for its icon under both styles, so an icon kept from the first
    // call would fail the test. The widths are compared because two separate image objects could
    // still show the same picture.
    auto flagged = std::make_shared<MFVeskBridgeSettingsSharedMailbox>(2);
    store()->setFlagStyle(0);
    auto dot = flagged->icon();
    store()->setFlagStyle(1);
    auto shape = flagged->icon();
    ASSERT_NE(dot, nullptr);
    ASSERT_NE(shape, nullptr);
    EXPECT_NE(dot->size().width, shape->size().width);
}

}
