/*
 * Checks how friends and blocked addresses are spelled, stored and sent to the watch. Both lists
 * compare addresses by canonical form, so the spelling a caller uses does not matter. They differ
 * in when they write: the friend list waits for save(), while the block list stores and sends with
 * each accepted change. The last test combines the two lists to decide whether a person can still
 * be added.
 */
#include "platform/watch/TouchFriendsDirectory.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchScript.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Gives each test an active paired watch, since the lists send their contents to the active
// pairing and onWatch() reads them back from there.
class TouchFriendsDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The centre is a shared object that outlives a test, so watches left by an earlier one
        // are dropped before this test adds its own.
        SimulatedWatchCenter::shared().reset();
        ASSERT_TRUE(SimulatedWatchCenter::shared().addWatch(SimulatedWatchIdentity {}).ok());
        ASSERT_TRUE(SimulatedWatchScript::execute("watch pair").ok());
        // The script only starts the pairing; it completes as the test clock moves. The assertion
        // after it stops the test here if no device was paired, because a fatal failure in SetUp
        // skips the test body.
        environment.advance(10);
        ASSERT_FALSE(PairedWatchRegistry::sharedInstance()->pairedDevices().empty());
    }
    void TearDown() override
    {
        SimulatedWatchCenter::shared().reset();
        environment.runUntilIdle();
    }
    // Reads one key of the friends domain on the watch's side of the active pairing. A null Value
    // means that no watch is active or that the key has not reached the watch yet.
    Value onWatch(const char* key)
    {
        auto pairing = WatchPrefsSync::activeWatch();
        return pairing ? WatchPrefsSync::watchSideValue(pairing->pairingID, TouchFriendsDirectory::kWatchDomain, key)
                       : Value();
    }

    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
};

TEST_F(TouchFriendsDirectoryTest, AddressesHaveOneCanonicalSpellingAndAType)
{
    struct Case {
        const char* address;
        TouchFriendsDirectory::DestinationType type;
        const char* canonical;
        const char* formatted;
    };
    // Ten digits get +1 in front, and eleven digits that start with 1 get only the plus, so the
    // first three rows share one canonical form. A number with another country code keeps its
    // digits. Mail addresses are trimmed and put in lower case. Formatting changes phone numbers
    // only: the mail row comes back with its blanks and capitals.
    const Case cases[] = {
        { "(555) 123-4567", TouchFriendsDirectory::kDestinationPhoneNumber, "+15551234567", "+1 (555) 123-4567" },
        { "+1 555 123 4567", TouchFriendsDirectory::kDestinationPhoneNumber, "+15551234567", "+1 (555) 123-4567" },
        { "1-555-123-4567", TouchFriendsDirectory::kDestinationPhoneNumber, "+15551234567", "+1 (555) 123-4567" },
        { "+44 20 7946 0958", TouchFriendsDirectory::kDestinationPhoneNumber, "+442079460958", "+44 20 7946 0958" },
        { " Ada@Example.COM ", TouchFriendsDirectory::kDestinationEmailAddress, "ada@example.com",
            " Ada@Example.COM " },
        { "not an address", TouchFriendsDirectory::kDestinationUnknown, "not an address", "not an address" },
        { "", TouchFriendsDirectory::kDestinationUnknown, "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(TouchFriendsDirectory::destinationType(c.address), c.type);
        EXPECT_EQ(TouchFriendsDirectory::canonicalRawForm(c.address), c.canonical);
        EXPECT_EQ(TouchFriendsDirectory::formattedPhoneNumber(c.address), c.formatted);
    }
}

TEST_F(TouchFriendsDirectoryTest, TwelveSlotsTakeSetMoveAndRemoveAndEachChangeIsAnnounced)
{
    auto friends = TouchFriendListManager::create();
    int changes = 0;
    // Passing friends.get() limits the observer to changes posted by this manager.
    auto token = EventCenter::defaultCenter().observe(
        TouchFriendListManager::kFriendListChangedNotification, [&](const Notification&) { ++changes; }, friends.get());
    EXPECT_EQ(friends->slotCount(), 12u);
    EXPECT_EQ(friends->friendCount(), 0u);
    // Positions run from 0 to 11, so 12 is the first one refused.
    EXPECT_FALSE(friends->setFriendAtPosition({ "Past", 1, "+15550000000" }, 12)) << "no thirteenth slot";

    ASSERT_TRUE(friends->setFriendAtPosition({ "Ada", 7, "+15551234567" }, 0));
    ASSERT_TRUE(friends->setFriendAtPosition({ "Bo", 8, "bo@example.com" }, 5));
    // Ada goes from 0 to 5 and Bo from 5 to 0. Moving onto a taken slot swaps the two friends, so
    // neither is lost.
    ASSERT_TRUE(friends->moveFriend(0, 5));
    EXPECT_EQ(friends->friendAtPosition(5)->displayName, "Ada");
    EXPECT_EQ(friends->friendAtPosition(0)->displayName, "Bo") << "the friend in the way takes the old place";
    EXPECT_FALSE(friends->moveFriend(0, 12));
    ASSERT_TRUE(friends->removeFriendAtPosition(0));
    EXPECT_FALSE(friends->friendAtPosition(0));
    // Two sets, one move and one removal make 4. The refused set and the refused move to slot 12
    // are not announced.
    EXPECT_EQ(changes, 4);
    // The callback holds a reference to the local counter, so it is taken off once the count has
    // been checked.
    token->remove();

    for (size_t i = 0; i < 12; ++i)
        ASSERT_TRUE(friends->setFriendAtPosition(
            { "F" + std::to_string(i), int64_t(i), "f" + std::to_string(i) + "@x.org" }, i));
    EXPECT_TRUE(friends->isFull());
}

TEST_F(TouchFriendsDirectoryTest, SavingKeepsTheListAndSendsItToTheWatch)
{
    auto friends = TouchFriendListManager::create();
    ASSERT_TRUE(friends->setFriendAtPosition({ "Ada", 7, "+15551234567" }, 3));
    EXPECT_TRUE(onWatch(TouchFriendsDirectory::kWatchFriendsKey).isNull()) << "the watch hears on save";
    ASSERT_TRUE(friends->save().ok());

    // A new manager has to read the stored list, which shows that the friend was saved and not
    // merely held in memory by the first one.
    auto again = TouchFriendListManager::create();
    ASSERT_TRUE(again->friendAtPosition(3));
    EXPECT_EQ(*again->friendAtPosition(3), (TouchFriend { "Ada", 7, "+15551234567" }));
    Value watchList = onWatch(TouchFriendsDirectory::kWatchFriendsKey);
    ASSERT_TRUE(watchList.isArray());
    ASSERT_EQ(watchList.array().size(), 1u);
    // The watch gets an array of the taken slots only, so each entry carries its position: one
    // friend in slot 3 gives one entry with position 3.
    EXPECT_EQ(watchList.array()[0].dictionary().at("position"), Value(int64_t(3)));
}

// "Already blocked" compares canonical forms: another spelling of a blocked number is not added twice.
TEST_F(TouchFriendsDirectoryTest, TheBlockListHoldsEachAddressOnceWhateverItsSpelling)
{
    auto blocked = TouchBlockListManager::create();
    int changes = 0;
    auto token = EventCenter::defaultCenter().observe(
        TouchBlockListManager::kBlockListChangedNotification, [&](const Notification&) { ++changes; }, blocked.get());
    EXPECT_TRUE(blocked->addEntry("(555) 123-4567"));
    EXPECT_TRUE(blocked->isBlocked("+1 555-123-4567"));
    EXPECT_FALSE(blocked->addEntry("+1 555 123 4567"));
    EXPECT_TRUE(blocked->addEntry("Bo@Example.com"));
    EXPECT_FALSE(blocked->addEntry("bo@example.com "));
    // Blanks alone leave nothing after trimming and are refused.
    EXPECT_FALSE(blocked->addEntry("  "));
    EXPECT_EQ(blocked->entries(), (std::vector<std::string> { "+15551234567", "bo@example.com" }));
    // Only the two accepted entries are announced; the three refused ones are not.
    EXPECT_EQ(changes, 2);
    // There is no save() here: adding an entry has already sent the list to the watch, in
    // canonical form and in the order added.
    EXPECT_EQ(onWatch(TouchFriendsDirectory::kWatchBlockListKey),
        Value(Array { Value("+15551234567"), Value("bo@example.com") }));

    EXPECT_TRUE(blocked->removeEntry("555.123.4567"));
    // The first removal found the entry through its canonical form, +15551234567. The same call
    // now finds nothing and reports that.
    EXPECT_FALSE(blocked->removeEntry("555.123.4567"));
    EXPECT_EQ(TouchBlockListManager::create()->entries(), (std::vector<std::string> { "bo@example.com" }));
    token->remove();
}

TEST_F(TouchFriendsDirectoryTest, APersonCanBeAddedOnlyWithAFreeAddressAndRoom)
{
    auto friends = TouchFriendListManager::create();
    auto blocked = TouchBlockListManager::create();
    ASSERT_TRUE(friends->setFriendAtPosition({ "Ada", 7, "+15551234567" }, 0));
    ASSERT_TRUE(blocked->addEntry("bo@example.com"));
    struct Case {
        const char* name;
        std::vector<std::string> destinations;
        bool eligible;
    };
    // A person is eligible when at least one destination is a phone number or mail address that is
    // neither a friend's nor blocked. In the fourth row the number belongs to Ada but the mail
    // address is free, which is enough. The word in the last row is no address of either type, so
    // it does not count as a free one.
    const Case cases[] = {
        { "no addresses", {}, false },
        { "already a friend, in another spelling", { "555-123-4567" }, false },
        { "blocked", { "BO@example.com" }, false },
        { "one free address among taken ones", { "555-123-4567", "cy@example.com" }, true },
        { "no address at all", { "hello" }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(touchFriendCanBeAdded(*friends, blocked.get(), c.destinations), c.eligible);
    }
}

}
