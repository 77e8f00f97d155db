// The quick-reply store on a paired watch: the effective reply list per language, writes of one slot whatever
// the stored array's length, the pushes they make, the change notification and a log free of the user's texts.
#include "plugins/Tallisk/QYVeskCannedRepliesStore.h"

#include "platform/runtime/ChatLocalization.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "plugins/Tallisk/tests/TalliskTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace vyra;
using Strings = std::vector<std::string>;

namespace {

// Doubles as the expected fallback, because the tests run with English as the current language.
const Strings kEnglish = { "Hello", "What's up?", "OK", "Thank you", "Can't talk now", "On my way" };
// Ten entries from six slots: slots 0, 1, 2 and 4 have a differing formal form right after the
// default, while "Merci" and "J'arrive" stand alone.
const Strings kFrenchWithFormal = { "Salut", "Bonjour", "Quoi de neuf ?", "Comment allez-vous ?", "OK", "D'accord",
    "Merci", "Je ne peux pas parler", "Je ne peux pas vous parler", "J'arrive" };

Array strings(const Strings& texts)
{
    Array array;
    for (auto& text : texts)
        array.emplace_back(text);
    return array;
}

class CannedRepliesStoreTest : public TalliskTest {
protected:
    // Stores through the store's own accessor and so bypasses setCustomReply, which allows arrays
    // of lengths that method would not produce. The push log is emptied so that later checks see
    // just what the test itself causes.
    void storeArray(const Strings& texts)
    {
        ASSERT_TRUE(store->domainAccessor()->setObjectForKey(Value(strings(texts)), "QYVeskCannedRepliesArray").ok());
        WatchPrefsSync::clearPushLog();
    }

    // The raw value without padding, so that a test can tell a short stored array from a full one.
    Value stored() const { return store->domainAccessor()->objectForKey("QYVeskCannedRepliesArray"); }

    // Compares the whole key set, so a push that carries an additional key fails too. The fatal
    // size check keeps an empty log from being indexed.
    static void expectOnePushOfTheArray()
    {
        auto pushes = WatchPrefsSync::pushLog();
        ASSERT_EQ(pushes.size(), 1u);
        EXPECT_EQ(pushes[0].domain, "com.quelm.TeshSMS");
        EXPECT_EQ(pushes[0].keys, (std::set<std::string> { "QYVeskCannedRepliesArray" }));
    }
};

TEST_F(CannedRepliesStoreTest, NothingStoredGivesTheDefaultsWithDifferingFormalForms)
{
    EXPECT_EQ(store->count(), 6u);
    EXPECT_EQ(store->customReplies(), Strings(6, ""));
    EXPECT_EQ(store->cannedRepliesForLanguage("en"), kEnglish) << "no formal form differs";
    EXPECT_EQ(store->cannedRepliesForLanguage(std::nullopt), kEnglish) << "the current language";
    EXPECT_EQ(store->cannedRepliesForLanguage("fr"), kFrenchWithFormal);
    EXPECT_EQ(store->cannedRepliesForLanguage("ja"), kEnglish) << "a language without replies: the current one";
    // Building the lists must not push anything, whichever language was asked for.
    EXPECT_TRUE(WatchPrefsSync::pushLog().empty());
}

TEST_F(CannedRepliesStoreTest, ACustomSlotReplacesItsDefaultAndFormalForm)
{
    // Slot 2 loses both "OK" and "D'accord" to the one custom text, so the French list shrinks
    // from ten entries to nine.
    storeArray({ "", "", "Running late", "", "", "" });
    EXPECT_EQ(store->cannedRepliesForLanguage("fr"),
        (Strings { "Salut", "Bonjour", "Quoi de neuf ?", "Comment allez-vous ?", "Running late", "Merci",
            "Je ne peux pas parler", "Je ne peux pas vous parler", "J'arrive" }));
    EXPECT_EQ(store->cannedRepliesForLanguage("en"),
        (Strings { "Hello", "What's up?", "Running late", "Thank you", "Can't talk now", "On my way" }));
}

TEST_F(CannedRepliesStoreTest, WritingOneSlotKeepsTheRestOfTheStoredArray)
{
    // No value in "before" means that the key is absent, and "after" is the complete array
    // expected in the domain, not just the changed slot.
    struct Case {
        const char* name;
        std::optional<Strings> before;
        size_t slot;
        std::optional<std::string> text;
        Strings after;
    };
    const Case cases[] = {
        { "absent", std::nullopt, 1, "Yes", { "", "Yes", "", "", "", "" } },
        { "three entries, slot 5", Strings { "a", "b", "c" }, 5, "f", { "a", "b", "c", "", "", "f" } },
        { "eight entries kept whole", Strings { "a", "b", "c", "d", "e", "f", "g", "h" }, 0, "z",
            { "z", "b", "c", "d", "e", "f", "g", "h" } },
        { "no text: back to the default", Strings { "a", "b", "c", "d", "e", "f" }, 2, std::nullopt,
            { "a", "b", "", "d", "e", "f" } },
        { "cleared field", Strings { "a", "b", "c", "d", "e", "f" }, 3, "", { "a", "b", "c", "", "e", "f" } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Removes what the previous case left, so that the "absent" case really starts without the
        // key.
        ASSERT_TRUE(store->domainAccessor()->removeObjectForKey("QYVeskCannedRepliesArray").ok());
        if (entry.before)
            storeArray(*entry.before);
        // Needed for the "absent" case, which does not go through storeArray and its clearing of
        // the log.
        WatchPrefsSync::clearPushLog();
        store->setCustomReply(entry.text, entry.slot);
        // The raw array and the padded replies can share one expectation because "after" has at
        // least six entries in each case.
        EXPECT_EQ(stored(), Value(strings(entry.after)));
        EXPECT_EQ(store->customReplies(), entry.after);
        expectOnePushOfTheArray();
    }
}

TEST_F(CannedRepliesStoreTest, AnEightEntryArrayServesOnlyItsFirstSixSlots)
{
    // The custom list keeps all eight entries, yet the effective list ends at slot 5. No formal
    // forms appear even in French, since all six slots hold a text.
    storeArray({ "a", "b", "c", "d", "e", "f", "g", "h" });
    EXPECT_EQ(store->customReplies().size(), 8u);
    EXPECT_EQ(store->cannedRepliesForLanguage("fr"), (Strings { "a", "b", "c", "d", "e", "f" }));
}

TEST_F(CannedRepliesStoreTest, AnIndexPastTheSlotsWritesAndPushesNothing)
{
    // Slot 6 is the first one refused. Slots 6 and 7 lie inside the stored eight entries, so this
    // fails if the limit is taken from the array's length instead of the slot count.
    for (size_t slot : { size_t(6), size_t(7), size_t(1000) }) {
        SCOPED_TRACE(slot);
        storeArray({ "a", "b", "c", "d", "e", "f", "g", "h" });
        store->setCustomReply("x", slot);
        EXPECT_EQ(stored(), Value(strings({ "a", "b", "c", "d", "e", "f", "g", "h" })));
        EXPECT_TRUE(WatchPrefsSync::pushLog().empty());
    }
}

TEST_F(CannedRepliesStoreTest, ThePushReachesTheWatchSide)
{
    // Starting from nothing stored, the watch must receive a full array of six with the text at
    // position 4, not a single string.
    store->setCustomReply("Be right there", 4);
    auto pairing = WatchPrefsSync::activeWatch();
    ASSERT_TRUE(pairing);
    EXPECT_EQ(WatchPrefsSync::watchSideValue(pairing->pairingID, "com.quelm.TeshSMS", "QYVeskCannedRepliesArray"),
        Value(strings({ "", "", "", "", "Be right there", "" })));
}

TEST_F(CannedRepliesStoreTest, TheLogCarriesCountsNeverTheUsersTexts)
{
    // Lines logged while the fixture was set up must not satisfy the checks below.
    SystemConsoleLog::clearRecentLines();
    store->setCustomReply("my secret reply", 0);
    store->cannedRepliesForLanguage("fr");
    auto lines = SystemConsoleLog::recentLines();
    EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr("Custom Replies: 1 of 6 set")));
    // Nine because slot 0 gives one custom text instead of "Salut" and "Bonjour": ten less two
    // plus one.
    EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr("Canned Replies: 9 replies")));
    // Each also holds for an empty log; the two Contains checks before it prove that lines were
    // recorded.
    EXPECT_THAT(lines, ::testing::Each(::testing::Not(::testing::HasSubstr("my secret reply"))));
}

TEST_F(CannedRepliesStoreTest, TheSystemWideChangeRereadsTheDomainAndTellsThisProcess)
{
    // Bare pointers are collected for comparison alone. Shared ones would keep the store alive
    // past the reset at the end of the test.
    std::vector<const Object*> senders;
    auto token = EventCenter::defaultCenter().observe("com.quelm.TeshSMS.QYVeskCannedRepliesArray.changed",
        [&](const Notification& note) { senders.push_back(note.object.get()); });
    // Another process writes the domain, then posts the system-wide change.
    auto other = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.TeshSMS");
    ASSERT_TRUE(other->setObjectForKey(Value(strings({ "from elsewhere" })), "QYVeskCannedRepliesArray").ok());
    ASSERT_TRUE(other->synchronize().ok());
    ASSERT_TRUE(CrossProcessNotify::post("com.quelm.TeshSMS.QYVeskCannedRepliesArray.changed").ok());
    // Runs the loop so that the system-wide notification is delivered before the checks.
    environment.runUntilIdle();
    // Exactly one entry: one system-wide change leads to one post in this process, with the store
    // as its sender.
    EXPECT_EQ(senders, (std::vector<const Object*> { store.get() }));
    EXPECT_EQ(store->customReplies()[0], "from elsewhere");

    // A freed store observes nothing any more.
    const void* gone = store.get();
    // The observation ends in the destructor, so this must drop the last owner. The saved address
    // is used afterwards as a lookup key and is never dereferenced.
    store.reset();
    EXPECT_EQ(CrossProcessNotify::observationCount(gone), 0u);
}

}
