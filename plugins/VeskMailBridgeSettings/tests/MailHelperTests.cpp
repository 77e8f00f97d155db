/*
 * Checks the mail helpers that remember what they have read: the preference readers with a force
 * flag, the account image and the message-to-mailbox cache. The tests read once, then change the
 * source or count the lookups, and read again to see whether the remembered answer is used.
 */
#include "MailTestSupport.h"

#include "MFMailHelpers.h"
#include "MFMailPlugInBundle.h"
#include "MessageToMailboxUidCache.h"

using namespace mailtest;

namespace {

class MailHelperTest : public MailTest {
protected:
    void setPhone(const char* key, const vyra::Value& value)
    {
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(vyra::MailboxDirectory::phoneMailPreferences()->setObjectForKey(value, key).ok());
    }
};

TEST_F(MailHelperTest, CachedReadersAnswerTheFirstReadingUntilForced)
{
    // These first readings put the defaults in the caches, so the unforced readings after the
    // writes must still give them.
    EXPECT_FALSE(usesFlagShapeStyle(false));
    EXPECT_FALSE(showToCCIndicators(false));
    EXPECT_EQ(rightSwipeSetting(false), "SwipeActionRead");
    EXPECT_EQ(leftSwipeSetting(false), "SwipeActionFlag");
    setPhone("FlagStyle", vyra::Value("shape"));
    setPhone("ShowToCCIndicators", vyra::Value(true));
    // The right-swipe action lives under the left-edge key.
    setPhone("LeftEdgeSwipeAction", vyra::Value("SwipeActionArchive"));
    setPhone("RightEdgeSwipeAction", vyra::Value("SwipeActionTrash"));
    EXPECT_FALSE(usesFlagShapeStyle(false));
    EXPECT_FALSE(showToCCIndicators(false));
    EXPECT_EQ(rightSwipeSetting(false), "SwipeActionRead");
    EXPECT_TRUE(usesFlagShapeStyle(true));
    EXPECT_TRUE(showToCCIndicators(true));
    EXPECT_EQ(rightSwipeSetting(true), "SwipeActionArchive");
    EXPECT_EQ(leftSwipeSetting(true), "SwipeActionTrash");
    // The forced reading replaced the remembered value, so an unforced one now gives the new
    // style.
    EXPECT_TRUE(usesFlagShapeStyle(false));
    EXPECT_EQ(PhoneMailPreferenceValue("Missing", vyra::Value(3)), vyra::Value(3));
}

TEST_F(MailHelperTest, AccountImagesForOneAccountOnly)
{
    addAccount("acct-1", "Work");
    addAccount("acct-2", "Home");
    auto accounts = vyra::MailboxDirectory::shared().activeAccounts();
    auto bundle = MFMailPlugInBundle::bundle();
    auto one = accountImageForAccounts({ accounts[0] }, bundle);
    ASSERT_NE(one, nullptr);
    // Kept per icon string.
    EXPECT_EQ(accountImageForAccounts({ accounts[1] }, bundle), one);
    // Two accounts have no single image to show, and neither has an empty list, so both give null.
    EXPECT_EQ(accountImageForAccounts(accounts, bundle), nullptr);
    EXPECT_EQ(accountImageForAccounts({}, bundle), nullptr);
}

}

namespace {

TEST(MessageToMailboxUidCache, StoredMessagesAreLookedUpOnceAndMissingMailboxesNotKept)
{
    auto inbox = std::make_shared<vyra::MailboxUid>("Inbox", vyra::MailboxUid::kInbox);
    int asked = 0;
    auto answering = [&](vyra::MailboxUidPtr mailbox) {
        return [&asked, mailbox] {
            ++asked;
            return mailbox;
        };
    };
    MessageToMailboxUidCache cache;
    MessageToMailboxUidCache::Message stored { "box-1", answering(inbox) };
    EXPECT_EQ(cache.mailboxForMessage(stored), inbox);
    EXPECT_EQ(cache.mailboxForMessage(stored), inbox);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(cache.count(), 1u);
    MessageToMailboxUidCache::Message lost { "box-2", answering(nullptr) };
    EXPECT_EQ(cache.mailboxForMessage(lost), nullptr);
    EXPECT_EQ(cache.mailboxForMessage(lost), nullptr);
    // One lookup for box-1 and two for box-2: the null answer was not kept, so the second call
    // asked again.
    EXPECT_EQ(asked, 3);
    MessageToMailboxUidCache::Message plain { std::nullopt, answering(inbox) };
    EXPECT_EQ(cache.mailboxForMessage(plain), inbox);
    // A message without an identifier has no key to be kept under, so it is answered but the count
    // stays at 1.
    EXPECT_EQ(cache.count(), 1u);
    cache.removeAllObjects();
    EXPECT_EQ(cache.count(), 0u);
}

}
