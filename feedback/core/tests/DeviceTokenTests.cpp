// Device tokens per participant in the secret item store.
#include "feedback/core/session/PLXDeviceToken.h"
#include "feedback/core/tests/FeedbackStoreFixture.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/security/SecretItemStore.h"

using vyra::SecretItemStore;

namespace {

// Stores device tokens through PLXDeviceToken's static methods and reads them back, going
// underneath to SecretItemStore or the secrets file to alter what was stored. The steps of a test
// share one store, so each expectation depends on the writes and clears before it. The first test
// follows two participants through replacement and clearing; the second damages the file between
// two writes.
class DeviceTokenTest : public FeedbackStoreTest { };

}

TEST_F(DeviceTokenTest, StoredTwiceForASecondParticipantAndCleared)
{
    EXPECT_FALSE(PLXDeviceToken::fetchDeviceTokenForParticipantID(Value(int64_t(7))));
    PLXDeviceToken::setDeviceTokenForParticipantID("first", Value(int64_t(7)));
    PLXDeviceToken::setDeviceTokenForParticipantID("second", Value(int64_t(7)));
    // The ID goes in as the string "8" and is read back below as the integer 8, so both forms must
    // lead to the same item.
    PLXDeviceToken::setDeviceTokenForParticipantID("other", Value("8"));
    EXPECT_EQ(PLXDeviceToken::fetchDeviceTokenForParticipantID(Value(int64_t(7))).value_or("none"), "second");
    EXPECT_EQ(PLXDeviceToken::fetchDeviceTokenForParticipantID(Value(int64_t(8))).value_or("none"), "other");

    std::vector<vyra::Dictionary> items;
    // basicParameters names no participant, so the search returns the items of both.
    ASSERT_EQ(SecretItemStore::shared().copyMatching(
                  PLXDeviceToken::basicParameters(), { .attributes = true, .all = true }, items),
        SecretItemStore::kSuccess);
    // Three writes leave two items because "second" replaced "first". The assertion also guards
    // the indexing of items[0].
    ASSERT_EQ(items.size(), 2u) << "one item per participant";
    EXPECT_EQ(items[0].at(SecretItemStore::kAccount), Value("7"));
    EXPECT_EQ(items[0].at(SecretItemStore::kLabel), Value("Feedback device token"));
    // The query must leave the label out, since a label in another language would otherwise hide
    // an existing item.
    EXPECT_FALSE(PLXDeviceToken::queryForParticipantID(Value(int64_t(7))).contains(SecretItemStore::kLabel));

    // Written under another language's label: still found, replaced and cleared.
    ASSERT_EQ(SecretItemStore::shared().update(PLXDeviceToken::queryForParticipantID(Value(int64_t(7))),
                  { { SecretItemStore::kLabel, Value("Jeton de l'appareil") } }),
        SecretItemStore::kSuccess);
    EXPECT_EQ(PLXDeviceToken::fetchDeviceTokenForParticipantID(Value(int64_t(7))).value_or("none"), "second");
    PLXDeviceToken::setDeviceTokenForParticipantID("third", Value(int64_t(7)));
    EXPECT_EQ(PLXDeviceToken::fetchDeviceTokenForParticipantID(Value(int64_t(7))).value_or("none"), "third");
    PLXDeviceToken::clearDeviceTokenForParticipantID(Value(int64_t(7)));
    EXPECT_FALSE(PLXDeviceToken::fetchDeviceTokenForParticipantID(Value(int64_t(7))));
    EXPECT_TRUE(PLXDeviceToken::fetchDeviceTokenForParticipantID(Value(int64_t(8))));
    // Participant 7 gets a token again so that clearing everything has two items to remove.
    PLXDeviceToken::setDeviceTokenForParticipantID("again", Value(int64_t(7)));
    PLXDeviceToken::clearAllDeviceTokens();
    EXPECT_FALSE(PLXDeviceToken::fetchDeviceTokenForParticipantID(Value(int64_t(7))));
    EXPECT_FALSE(PLXDeviceToken::fetchDeviceTokenForParticipantID(Value(int64_t(8))));
}

TEST_F(DeviceTokenTest, AnUnreadableSecretsFileNeverStopsTheTokenFromBeingStored)
{
    PLXDeviceToken::setDeviceTokenForParticipantID("first", Value(int64_t(7)));
    auto items = vyra::ContainerPaths::root() / "var/vyra/secrets/items";
    // If this write failed, "first" would still be readable and the next expectation would mean
    // nothing.
    ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(items, std::string_view("damaged beyond reading")).ok());
    EXPECT_FALSE(PLXDeviceToken::fetchDeviceTokenForParticipantID(Value(int64_t(7))));
    // Storing has to succeed over the damaged file, without a separate repair step.
    PLXDeviceToken::setDeviceTokenForParticipantID("second", Value(int64_t(7)));
    EXPECT_EQ(PLXDeviceToken::fetchDeviceTokenForParticipantID(Value(int64_t(7))).value_or("none"), "second");
}
